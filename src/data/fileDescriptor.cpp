/*
 * Gives a descriptor a single owner, with -1 meaning none, and loops over read and write so that
 * callers need not handle EINTR or short writes.
 */
#include "data/fileDescriptor.h"

#include <unistd.h>

#include <cerrno>

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Leaves `other` at -1, so its destructor does not close the descriptor taken here.
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileDescriptor::close() {
  // Cleared first, so the destructor cannot close the same number again, even when this close
  // fails.
  const int fd = release();
  return fd < 0 || ::close(fd) == 0;
}

std::size_t writeAll(int fd, const char* bytes, std::size_t size, std::optional<off_t> offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        offset ? ::pwrite(fd, bytes + done, size - done, *offset + static_cast<off_t>(done))
               : ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno, and retrying it could loop forever.
      if (n == 0) errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

int readAll(int fd, char* buffer, std::size_t capacity,
            const std::function<bool(const char*, std::size_t)>& take) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : EIO;
    if (n == 0 || !take(buffer, static_cast<std::size_t>(n))) return 0;
  }
}
