#ifndef QUELLON_DATA_WHOLEFILE_H
#define QUELLON_DATA_WHOLEFILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/confinedOpen.h"
#include "data/fileDescriptor.h"
#include "data/fileRefusal.h"

// Reading files that come from outside: only regular files, opened without anything that could
// block (a FIFO, a device), and never more bytes than the caller allows.
namespace wholefile {

// The rule every open of a file from outside keeps. `info` holds what a look at the file gave
// before anything was opened (stat, fstatat, fstat of an O_PATH descriptor), which must be a
// regular file's, so that a FIFO is never waited on nor a device woken; `open` then opens it
// (open(2)'s result: -1 with errno set on failure), and the descriptor must be a regular file's
// too, as the entry may have changed in between, and with `sameFile` the very file looked at
// (else Replaced). On success `info` holds the descriptor's status; on failure the descriptor is
// invalid and `refusal` says why.
FileDescriptor openLooked(struct stat& info, const std::function<int()>& open, FileRefusal& refusal,
                          bool sameFile = false);

// Opens the file for reading when it is a regular file (the type is checked before the open and
// again on the open descriptor). On failure the descriptor is invalid and `refusal` says why:
// Missing, Folder, NotRegular or System. `size`, when given, receives the file's size at the
// open.
FileDescriptor openRegular(const std::filesystem::path& path, FileRefusal& refusal,
                           std::uint64_t* size = nullptr);

// The same for `relative` beneath the tree: only what the tree holds is opened, and a path that
// leads outside it is refused as OutsideTree.
FileDescriptor openRegular(const confined::Tree& tree, std::string_view relative,
                           FileRefusal& refusal, std::uint64_t* size = nullptr);

// The regular file `name` of the open folder `folder`, never through a symbolic link (the link
// is refused as LinkBelowFolder), looked at before the open and again on the descriptor as
// openRegular does. On failure the descriptor is invalid and `refusal` says why.
FileDescriptor openRegularAt(int folder, const std::string& name, FileRefusal& refusal,
                             std::uint64_t* size = nullptr);

// A folder the user named, opened for listing (a link naming it is followed: it is the user's
// choice). On failure the descriptor is invalid and `refusal` holds the system's error, or
// NotAFolder for a file.
FileDescriptor openFolder(const std::filesystem::path& path, FileRefusal& refusal);

// The sub-folder `name` of the open folder `parent`, opened for listing, never through a link: a
// link put in its place fails (ELOOP or ENOTDIR), as does a FIFO, without blocking. Invalid with
// errno set when it cannot be opened.
FileDescriptor openFolderAt(int parent, const char* name);

// One entry of a folder: its name, and whether it is a folder (a link never is).
struct FolderEntry {
  std::string name;
  bool folder;
};
// The entries of the open folder `fd` but "." and "..", told apart by readdir's types (looked at
// without following links where the file system gives none). False with errno set when it cannot
// be listed; `fd` stays open and usable.
bool listFolder(int fd, std::vector<FolderEntry>& entries);

// Whether the regular file `name` of the open folder `folder`, which a look (lstat) found to be
// `looked`, holds exactly `bytes`: read through a descriptor of that very file, never through a
// link. A file that cannot be read holds other bytes.
bool holdsBytes(int folder, const std::string& name, const struct stat& looked,
                std::string_view bytes);

// The whole file's bytes, from a regular file of at most `limit` bytes. False with `refusal` as
// above, or TooLarge once more than `limit` bytes could be read (a file that grows while it is
// read included), or the system's error for a failed read. The bytes held never exceed `limit`
// plus one byte, beside the 64 KiB (at most) the file is read through.
bool read(const std::filesystem::path& path, std::size_t limit, std::string& bytes,
          FileRefusal& refusal);
// The same from an open descriptor, from its current offset. `size`, when the caller has the
// file's size already, spares asking for it again; it only sizes the first buffer.
bool read(int fd, std::size_t limit, std::string& bytes, FileRefusal& refusal,
          const std::uint64_t* size = nullptr);

}  // namespace wholefile

#endif
