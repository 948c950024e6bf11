#include "data/wholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

bool read(int fd, std::size_t limit, std::string& bytes, std::string& reason,
          const std::uint64_t* size) {
  std::uint64_t known = 0;
  if (size != nullptr) {
    known = *size;
  } else if (struct stat info{}; ::fstat(fd, &info) == 0 && info.st_size > 0) {
    known = static_cast<std::uint64_t>(info.st_size);
  }
  const std::size_t hint = static_cast<std::size_t>(std::min<std::uint64_t>(known, limit));
  // One byte beyond the limit tells a file at the limit from a larger one.
  bytes.resize(std::min(std::max<std::size_t>(hint + 1, 4096), limit + 1));
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) break;
      bytes.resize(std::min(used * 2, limit + 1));
    }
    const ssize_t n = ::read(fd, &bytes[used], bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > limit) {
    reason = "it is larger than " + std::to_string(limit) + " bytes";
    bytes.clear();
    return false;
  }
  bytes.resize(used);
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
