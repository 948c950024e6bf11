#ifndef QUELLON_DATA_WHOLEFILE_H
#define QUELLON_DATA_WHOLEFILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/confinedOpen.h"
#include "data/fileDescriptor.h"

// Reading files that come from outside: only regular files, opened without anything that could
// block (a FIFO, a device), and never more bytes than the caller allows.
namespace wholefile {

// The reason given for a directory.
inline constexpr const char* DirectoryReason = "it is a directory";

// The reason given for an entry of this type (st_mode) that is not a regular file:
// DirectoryReason or "it is not a regular file".
std::string notRegularReason(mode_t mode);

// Opens the file for reading when it is a regular file (the type is checked before the open and
// again on the open descriptor). On failure the descriptor is invalid and `reason` holds a short
// English reason: the system's ("No such file or directory"), "it is a directory" or "it is not a
// regular file".
// `size`, when given, receives the file's size at the open.
FileDescriptor openRegular(const std::filesystem::path& path, std::string& reason,
                           std::uint64_t* size = nullptr);

// The same for `relative` beneath the tree: only what the tree holds is opened, and a path that
// leads outside it gives confined::OutsideReason.
FileDescriptor openRegular(const confined::Tree& tree, std::string_view relative,
                           std::string& reason, std::uint64_t* size = nullptr);

// The reason given for a symbolic link met below a folder the user named.
inline constexpr const char* LinkBelowFolderReason =
    "it is a symbolic link, which is not followed below a folder";

// The regular file `name` of the open folder `folder`, never through a symbolic link (the link
// gets LinkBelowFolderReason), looked at before the open and again on the descriptor as
// openRegular does. On failure the descriptor is invalid and `reason` says why.
FileDescriptor openRegularAt(int folder, const std::string& name, std::string& reason,
                             std::uint64_t* size = nullptr);

// A folder the user named, opened for listing (a link naming it is followed: it is the user's
// choice). On failure the descriptor is invalid and `reason` holds the system's reason, or "it is
// not a folder" for a file.
FileDescriptor openFolder(const std::filesystem::path& path, std::string& reason);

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

// The whole file's bytes, from a regular file of at most `limit` bytes. False with `reason` as
// above, or "it is larger than LIMIT bytes" once more than `limit` bytes could be read (a file
// that grows while it is read included), or the system's reason for a failed read. The bytes
// held never exceed `limit` plus one byte, beside the 64 KiB (at most) the file is read through.
bool read(const std::filesystem::path& path, std::size_t limit, std::string& bytes,
          std::string& reason);
// The same from an open descriptor, from its current offset. `size`, when the caller has the
// file's size already, spares asking for it again; it only sizes the first buffer.
bool read(int fd, std::size_t limit, std::string& bytes, std::string& reason,
          const std::uint64_t* size = nullptr);

}  // namespace wholefile

#endif
