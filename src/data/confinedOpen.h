#ifndef QUELLON_DATA_CONFINEDOPEN_H
#define QUELLON_DATA_CONFINEDOPEN_H

#include <filesystem>
#include <string_view>

#include "data/fileDescriptor.h"

// Files opened beneath a folder that comes from outside (a runtime tree given on the command
// line), so that nothing the folder holds can lead a read out of it: a symbolic link that stays
// inside is followed, one that leaves (absolute, or `..` above the folder) is refused as a `..`
// component of the path itself is.
namespace confined {

enum class Resolver {
  // The kernel's confinement (openat2 with RESOLVE_BENEATH), or the walk where the kernel lacks
  // it (ENOSYS) or a sandbox refuses it (EPERM).
  Kernel,
  // The walk only: each component opened with O_NOFOLLOW relative to its parent's descriptor,
  // each link read and resolved here. For tests of the fallback.
  Walk,
};

// A folder opened once, whose descriptor every path beneath it is resolved against: renaming or
// replacing the folder's own name afterwards changes nothing.
class Tree {
 public:
  // Opens the folder as it is named (a link naming it is followed: the folder itself is the
  // caller's choice). When it cannot, every open below fails with the error of that open, so a
  // missing tree reads as a missing file of the tree.
  explicit Tree(const std::filesystem::path& folder, Resolver resolver = Resolver::Kernel);

  // Opens `relative` beneath the folder with open(2) `flags` (O_CLOEXEC and O_NOCTTY added);
  // O_PATH alone locates the file without opening it for reading. An invalid descriptor with
  // `error` set when it cannot: EXDEV when the path or a link on the way leaves the folder (an
  // absolute path, `..` above it, an absolute link), ELOOP after 40 links, else the system's
  // error (ENOENT for an empty path).
  FileDescriptor open(std::string_view relative, int flags, int& error) const;

  int fd() const { return fd_.get(); }

 private:
  FileDescriptor fd_;
  // Why the folder could not be opened; 0 when it was.
  int openError_ = 0;
  Resolver resolver_;
};

// The walk behind Resolver::Walk, on any folder descriptor; same contract as Tree::open.
FileDescriptor walkBeneath(int folder, std::string_view relative, int flags, int& error);

}  // namespace confined

#endif
