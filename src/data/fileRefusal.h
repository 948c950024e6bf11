#ifndef QUELLON_DATA_FILEREFUSAL_H
#define QUELLON_DATA_FILEREFUSAL_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

// Why a file the program was asked to read or write was not: told apart by its kind, never by
// its words, which words() alone makes, where a message is printed.
enum class Refused {
  // No such file, nor a folder on the way to it (ENOENT).
  Missing,
  // A folder where a file was wanted: a folder's own name ("x/", "."), or a folder at the name.
  Folder,
  // A FIFO, a socket, a device: never opened, so nothing blocks.
  NotRegular,
  // A file where a folder was wanted.
  NotAFolder,
  // More bytes than the reader takes (FileRefusal::limit).
  TooLarge,
  // A path, or a link on the way, that leads outside the tree it is read beneath.
  OutsideTree,
  // A symbolic link met below a folder the user named, which is not followed.
  LinkBelowFolder,
  // A link in a sticky world-writable folder that belongs neither to the user nor to the
  // folder's owner (the kernel's protected_symlinks rule).
  ForeignLink,
  // A symbolic link at a name the program chose, which is never followed.
  ChosenLink,
  // A file with more than one hard link, which a replacement would part from its other names.
  HardLinks,
  // The file at the name changed between the look at it and its open.
  Replaced,
  // Any other error of the system (FileRefusal::error).
  System,
};

struct FileRefusal {
  Refused kind = Refused::System;
  // The errno of the call that failed, when one did (always for Missing and System); 0 when the
  // file was refused for what a look at it showed.
  int error = 0;
  // TooLarge: the most bytes the reader takes.
  std::uint64_t limit = 0;

  // The refusal for a failed call's errno: Missing for ENOENT, else System.
  static FileRefusal ofError(int error);
  // The refusal for a file whose status (st_mode) shows no regular file: Folder or NotRegular.
  static FileRefusal ofMode(mode_t mode);
  static FileRefusal of(Refused kind) { return FileRefusal{kind, 0, 0}; }
  static FileRefusal tooLarge(std::uint64_t limit) {
    return FileRefusal{Refused::TooLarge, 0, limit};
  }

  // The short English reason printed after a file's name: the system's text for Missing and
  // System ("No such file or directory"), else a clause such as "it is a directory" or "it is
  // larger than 1048576 bytes". `tree` names what OutsideTree leads out of.
  std::string words(std::string_view tree = "the runtime tree") const;
};

#endif
