#ifndef QUELLON_DATA_FILEDESCRIPTOR_H
#define QUELLON_DATA_FILEDESCRIPTOR_H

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

#endif
