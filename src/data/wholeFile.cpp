#include "data/wholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace wholefile {

namespace {

bool regularType(const struct stat& info, std::string& reason) {
  if (S_ISREG(info.st_mode)) return true;
  reason = notRegularReason(info.st_mode);
  return false;
}

}  // namespace

std::string notRegularReason(mode_t mode) {
  return S_ISDIR(mode) ? DirectoryReason : "it is not a regular file";
}

FileDescriptor openRegular(const std::filesystem::path& path, std::string& reason,
                           std::uint64_t* size) {
  // Checked before the open, which could wait for a writer (a FIFO without O_NONBLOCK) or wake a
  // device, and again on the descriptor, in case the entry changed in between.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    reason = std::strerror(errno);
    return FileDescriptor();
  }
  if (!regularType(info, reason)) return FileDescriptor();
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    reason = std::strerror(errno);
    return fd;
  }
  if (::fstat(fd.get(), &info) != 0) {
    reason = std::strerror(errno);
    return FileDescriptor();
  }
  if (!regularType(info, reason)) return FileDescriptor();
  if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

FileDescriptor openRegular(const confined::Tree& tree, std::string_view relative,
                           std::string& reason, std::uint64_t* size) {
  // Located first without opening it, as above, then opened beneath the tree again.
  int error = 0;
  FileDescriptor fd = tree.open(relative, O_PATH, error);
  struct stat info {};
  for (const int flags : {O_PATH, O_RDONLY | O_NONBLOCK}) {
    if (flags != O_PATH) fd = tree.open(relative, flags, error);
    if (!fd.valid()) {
      reason = error == EXDEV ? confined::OutsideReason : std::strerror(error);
      return FileDescriptor();
    }
    if (::fstat(fd.get(), &info) != 0) {
      reason = std::strerror(errno);
      return FileDescriptor();
    }
    if (!regularType(info, reason)) return FileDescriptor();
  }
  if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

FileDescriptor openRegularAt(int folder, const std::string& name, std::string& reason,
                             std::uint64_t* size) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    reason = std::strerror(errno);
    return FileDescriptor();
  }
  if (S_ISLNK(info.st_mode)) {
    reason = LinkBelowFolderReason;
    return FileDescriptor();
  }
  if (!regularType(info, reason)) return FileDescriptor();
  FileDescriptor fd(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
    reason = std::strerror(errno);
    return FileDescriptor();
  }
  if (!regularType(info, reason)) return FileDescriptor();
  if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

FileDescriptor openFolder(const std::filesystem::path& path, std::string& reason) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (fd.valid()) return fd;
  const int error = errno;
  reason = std::strerror(error);
  // Not a folder itself, rather than a path through a file.
  struct stat info {};
  if (error == ENOTDIR && ::stat(path.c_str(), &info) == 0) reason = "it is not a folder";
  errno = error;
  return fd;
}

FileDescriptor openFolderAt(int parent, const char* name) {
  return FileDescriptor(
      ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

bool listFolder(int fd, std::vector<FolderEntry>& entries) {
  // fdopendir takes the descriptor it is given: a copy, so that `fd` stays for opening below.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* const listing = ::fdopendir(copy);
  if (listing == nullptr) {
    const int error = errno;
    ::close(copy);
    errno = error;
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
      }
    }
    entries.push_back({std::string(name), type == DT_DIR});
  }
  const int error = errno;
  ::closedir(listing);
  errno = error;
  return error == 0;
}

namespace {

// The size of the pieces the file is read in.
constexpr std::size_t PieceSize = 65536;

// Gives `bytes` room for `capacity` bytes, no more (but for a short string's fixed minimum):
// letting the string grow by itself may double its room past what the caller allows.
void makeRoom(std::string& bytes, std::size_t capacity) {
  std::string larger;
  larger.reserve(capacity);
  larger.append(bytes);
  bytes.swap(larger);
}

}  // namespace

bool read(int fd, std::size_t limit, std::string& bytes, std::string& reason,
          const std::uint64_t* size) {
  std::uint64_t known = 0;
  if (size != nullptr) {
    known = *size;
  } else if (struct stat info{}; ::fstat(fd, &info) == 0 && info.st_size > 0) {
    known = static_cast<std::uint64_t>(info.st_size);
  }
  const std::size_t hint = static_cast<std::size_t>(std::min<std::uint64_t>(known, limit));
  // One byte beyond the limit tells a file at the limit from a larger one (no limit is larger
  // than the largest size).
  const std::size_t most = std::max(limit, limit + 1);
  bytes.clear();
  makeRoom(bytes, std::min(std::max<std::size_t>(hint + 1, 4096), most));
  const std::size_t pieceSize = std::min(PieceSize, most);
  std::unique_ptr<char[]> piece(new char[pieceSize]);
  const int error = readAll(fd, piece.get(), pieceSize, [&](const char* p, std::size_t count) {
    const std::size_t kept = std::min(count, most - bytes.size());
    if (bytes.size() + kept > bytes.capacity()) {
      makeRoom(bytes, std::min(std::max(bytes.capacity() * 2, bytes.size() + kept), most));
    }
    bytes.append(p, kept);
    return bytes.size() < most;
  });
  if (error != 0) {
    reason = std::strerror(error);
    bytes.clear();
    return false;
  }
  if (bytes.size() > limit) {
    reason = "it is larger than " + std::to_string(limit) + " bytes";
    bytes.clear();
    return false;
  }
  return true;
}

bool read(const std::filesystem::path& path, std::size_t limit, std::string& bytes,
          std::string& reason) {
  std::uint64_t size = 0;
  const FileDescriptor fd = openRegular(path, reason, &size);
  if (!fd.valid()) return false;
  return read(fd.get(), limit, bytes, reason, &size);
}

}  // namespace wholefile
