#ifndef QUELLON_DATA_FILEDESCRIPTOR_H
#define QUELLON_DATA_FILEDESCRIPTOR_H

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>

// Owns one open file descriptor (or none, -1) and closes it when it goes out of scope.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release();
  // Closes now and reports whether close succeeded; the descriptor is gone either way.
  bool close();

 private:
  int fd_ = -1;
};

// Writes all `size` bytes at the descriptor's offset, or from `offset` on (pwrite) when one is
// given, going on after a signal or a short write. Returns how many bytes were written: `size`,
// or fewer when a write failed, errno then telling why (EIO for a write that wrote nothing).
std::size_t writeAll(int fd, const char* bytes, std::size_t size,
                     std::optional<off_t> offset = std::nullopt);

// Reads from the descriptor's offset to the end of the file in pieces of at most `capacity`
// bytes (above 0), each read into `buffer` and handed to `take(bytes, count)`, which returns
// false to stop the reading. Goes on after a signal. Returns 0 once the end is reached or `take`
// stopped, else the errno of the failed read. Exceptions from `take` pass through.
int readAll(int fd, char* buffer, std::size_t capacity,
            const std::function<bool(const char*, std::size_t)>& take);

#endif
