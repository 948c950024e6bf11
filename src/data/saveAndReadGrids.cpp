#include "data/saveAndReadGrids.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "data/gridLine.h"

// Size of the reader's buffer. The fuzzer builds with a tiny one so that numbers and line ends
// fall across buffer boundaries even in short inputs.
#ifndef QUELLON_GRID_READ_CHUNK
#define QUELLON_GRID_READ_CHUNK 65536
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ReadChunkSize = QUELLON_GRID_READ_CHUNK;
static_assert(ReadChunkSize > 0, "the reader needs a buffer");
constexpr std::size_t WriteChunkSize = 65536;
// Whether a save waits until the new file's bytes are on the disk (fsync) before it replaces
// the target. Without it the rename still keeps the previous file on any failed write or crash
// of the process, but after a power loss the target may name a new file whose bytes never
// reached the disk (an empty level). The wait costs 0.5 to 5 ms per save on the development
// disk; see bench/gridBench.cpp. The folder itself is not synced: after a power loss the save
// may be undone, leaving the previous file, but never a damaged one.
constexpr bool SyncBeforeReplace = true;

// ---------------------------------------------------------------------------------------------
// The messages users see in the log window.

std::runtime_error writerOpenError(const std::string& shownPath) {
  return std::runtime_error("Error: couldn't open '" + shownPath +
                            "' file in order to save a grid of quellon.\n");
}

std::runtime_error writerLineError(const std::string& shownPath, std::uint64_t column,
                                   std::uint64_t row) {
  return std::runtime_error("Error couldn't write '" + shownPath + "' file grid date with width: " +
                            std::to_string(column) + " and height " + std::to_string(row) + " .\n");
}

std::runtime_error readerOpenError(const std::string& shownPath) {
  return std::runtime_error("Error: couldn't open '" + shownPath +
                            "' grid file in order to load matrix brick data.\n");
}

std::runtime_error readerLineError(const std::string& shownPath, std::uint64_t lineNumber) {
  return std::runtime_error("Error: couldn't read line number " + std::to_string(lineNumber) +
                            " of '" + shownPath + "' grid file.\n");
}

// ---------------------------------------------------------------------------------------------
// Shared helpers.

// Closes a descriptor that is still open when the scope ends.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  // Closes now and reports whether close succeeded; the descriptor is gone either way.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The element of (column, row) when that cell lies inside the matrix and its storage; the
// check also guards a matrix whose data does not hold width x height cells.
bool cellIndex(const MatrixTemp2D<BrickData>& matrix, std::uint64_t column, std::uint64_t row,
               std::size_t& index) {
  if (column >= matrix.width || row >= matrix.height) return false;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (row > (max - column) / matrix.width) return false;
  const std::uint64_t element = row * matrix.width + column;
  if (element >= matrix.data.size()) return false;
  index = static_cast<std::size_t>(element);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reader.

void applyLine(const char* begin, const char* end, std::uint64_t lineNumber,
               MatrixTemp2D<BrickData>& matrix, const std::string& shownPath) {
  GridLine line;
  std::size_t index = 0;
  if (!parseGridLine(begin, end, line) || !cellIndex(matrix, line.column, line.row, index)) {
    throw readerLineError(shownPath, lineNumber);
  }
  matrix.data[index].set(line.category, line.subCategory);
}

// ---------------------------------------------------------------------------------------------
// Writer.

// The file a save replaces: the path itself, or the file a chain of symbolic links leads to
// (which need not exist yet). False for a chain that does not end (a loop).
bool resolveLinks(const fs::path& path, fs::path& target) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (error || status.type() != fs::file_type::symlink) return true;
    const fs::path next = fs::read_symlink(target, error);
    if (error) return true;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return false;
}

std::uint64_t mix(std::uint64_t x) {  // splitmix64
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Creates a new, hidden temporary file beside the target. It is made with mode 0666 and
// O_EXCL, so the process umask and the folder's default ACL apply as for any new file,
// without changing the umask. Returns -1 when no file can be created.
int createTempBeside(const fs::path& target, fs::path& tempPath) {
  static std::uint64_t counter = 0;
  std::string stem = target.filename().native();
  if (stem.size() > 200) stem.resize(200);  // keep within the name length limit
  const fs::path folder = target.parent_path();
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t random = mix(static_cast<std::uint64_t>(now.tv_nsec) ^
                               (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                               (static_cast<std::uint64_t>(::getpid()) << 16) ^ ++counter);
    std::string name = "." + stem + ".tmp-";
    for (int i = 0; i < 8; ++i) {
      name += Letters[random % (sizeof(Letters) - 1)];
      random /= sizeof(Letters) - 1;
    }
    tempPath = folder.empty() ? fs::path(name) : folder / name;
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Removes the temporary file unless the save went through.
class TempFileRemover {
 public:
  explicit TempFileRemover(const fs::path& path) : path_(path) {}
  ~TempFileRemover() {
    if (!released_) ::unlink(path_.c_str());
  }
  TempFileRemover(const TempFileRemover&) = delete;
  TempFileRemover& operator=(const TempFileRemover&) = delete;
  void release() { released_ = true; }

 private:
  const fs::path& path_;
  bool released_ = false;
};

// Plain decimal, no sign, no leading zeros: at most 20 digits for 64 bits.
char* appendDecimal(char* p, std::uint64_t value) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) *p++ = digits[--count];
  return p;
}

// 20 + 20 + 10 + 10 digits, three spaces and the line feed.
constexpr std::size_t LineCapacity = 64;

// Writes the grid's lines to a descriptor through a buffer, and knows for every byte of the
// buffer the cell whose line it belongs to, so that a failed write names the right cell.
class GridLineWriter {
 public:
  GridLineWriter(int fd, const std::string& shownPath)
      : fd_(fd), shownPath_(shownPath), buffer_(new char[WriteChunkSize]) {}

  void addLine(std::uint64_t row, std::uint64_t column, const BrickData& brick) {
    char line[LineCapacity];
    char* p = line;
    p = appendDecimal(p, row);
    *p++ = ' ';
    p = appendDecimal(p, column);
    *p++ = ' ';
    p = appendDecimal(p, brick.category);
    *p++ = ' ';
    p = appendDecimal(p, brick.subCategory);
    *p++ = '\n';
    const std::size_t length = static_cast<std::size_t>(p - line);
    if (used_ + length > WriteChunkSize) flush();
    std::memcpy(buffer_.get() + used_, line, length);
    used_ += length;
    lines_.push_back(LineEnd{used_, column, row});
    hasWritten_ = true;
    lastColumn_ = column;
    lastRow_ = row;
  }

  // Sends the buffered lines to the file.
  void flush() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The first byte not written belongs to the line that failed.
        for (const LineEnd& line : lines_) {
          if (line.end > done) throw writerLineError(shownPath_, line.column, line.row);
        }
        throw failureAfterLastLine();
      }
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    lines_.clear();
  }

  // The error for a failure that shows only after every line was handed over (the final
  // flush, sync or close): the write-failure message naming the last cell written, or, for a
  // grid without any brick, the open-failure message, as no cell was written.
  std::runtime_error failureAfterLastLine() const {
    if (hasWritten_) return writerLineError(shownPath_, lastColumn_, lastRow_);
    return writerOpenError(shownPath_);
  }

 private:
  struct LineEnd {
    std::size_t end;  // offset in the buffer just past the line's line feed
    std::uint64_t column;
    std::uint64_t row;
  };

  int fd_;
  const std::string& shownPath_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::vector<LineEnd> lines_;
  bool hasWritten_ = false;
  std::uint64_t lastColumn_ = 0;
  std::uint64_t lastRow_ = 0;
};

}  // namespace

void saveStdGridToFile(const fs::path& path, const MatrixTemp2D<BrickData>& matrix) {
  if (path.empty()) {
    throw std::runtime_error(
        "Error: couldn't open grid file to save matrix because the file path is empty.\n");
  }
  const std::string shownPath = path.u8string();

  fs::path target;
  if (!resolveLinks(path, target)) throw writerOpenError(shownPath);
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") throw writerOpenError(shownPath);

  // Only a regular file is replaced; a directory, a device or a pipe at the path is an open
  // failure.
  struct stat previous {};
  const bool replacing = ::stat(target.c_str(), &previous) == 0;
  if (!replacing && errno != ENOENT) throw writerOpenError(shownPath);
  if (replacing && !S_ISREG(previous.st_mode)) throw writerOpenError(shownPath);
  // Renaming over a file needs no right on the file itself: keep a read-only level read-only.
  if (replacing && ::access(target.c_str(), W_OK) != 0) throw writerOpenError(shownPath);

  fs::path tempPath;
  const int fd = createTempBeside(target, tempPath);
  if (fd < 0) throw writerOpenError(shownPath);
  TempFileRemover remover(tempPath);
  FdCloser closer(fd);

  if (replacing) {
    // Keep the owner where allowed (ignored otherwise) and the permission bits, which a change
    // of owner may clear, so they are set afterwards.
    struct stat fresh {};
    if (::fstat(fd, &fresh) == 0 &&
        (fresh.st_uid != previous.st_uid || fresh.st_gid != previous.st_gid)) {
      if (::fchown(fd, previous.st_uid, previous.st_gid) != 0) {
        // Not allowed to give the file away: it stays the saving user's.
      }
    }
    if (::fchmod(fd, previous.st_mode & 07777) != 0) throw writerOpenError(shownPath);
  }

  GridLineWriter writer(fd, shownPath);
  // width x height cells, or fewer if the data holds fewer.
  std::uint64_t cells = matrix.data.size();
  if (matrix.height == 0) {
    cells = 0;
  } else if (matrix.width <= cells / matrix.height) {
    cells = matrix.width * matrix.height;
  }
  if (matrix.width != 0) {
    for (std::uint64_t element = 0; element < cells; ++element) {
      const BrickData& brick = matrix.data[static_cast<std::size_t>(element)];
      if (brick.category == 0) continue;
      writer.addLine(element / matrix.width, element % matrix.width, brick);
    }
  }
  writer.flush();
  if (SyncBeforeReplace) {
    int synced = 0;
    do {
      synced = ::fsync(fd);
    } while (synced != 0 && errno == EINTR);
    if (synced != 0) throw writer.failureAfterLastLine();
  }
  if (!closer.close()) throw writer.failureAfterLastLine();

  if (::rename(tempPath.c_str(), target.c_str()) != 0) throw writerOpenError(shownPath);
  remover.release();
}

void readStdGridFromFile(const fs::path& path, MatrixTemp2D<BrickData>& matrix) {
  if (path.empty()) {
    throw std::runtime_error("Error: couldn't open grid file, because the path is empty.\n");
  }
  const std::string shownPath = path.u8string();

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw readerOpenError(shownPath);
  FdCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) throw readerOpenError(shownPath);

  // The file is read in chunks; only a line that runs across chunks is copied, so memory
  // grows with the longest line, never with the file.
  std::unique_ptr<char[]> buffer(new char[ReadChunkSize]);
  std::string pending;
  std::uint64_t lineNumber = 1;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), ReadChunkSize);
    if (n < 0 && errno == EINTR) continue;
    // A read error is reported as the line that could not be read.
    if (n < 0) throw readerLineError(shownPath, lineNumber);
    if (n == 0) break;
    const char* p = buffer.get();
    const char* const end = p + n;
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      const char* const lineFeed = static_cast<const char*>(found);
      if (pending.empty()) {
        applyLine(p, lineFeed, lineNumber, matrix, shownPath);
      } else {
        pending.append(p, lineFeed);
        applyLine(pending.data(), pending.data() + pending.size(), lineNumber, matrix, shownPath);
        pending.clear();
      }
      ++lineNumber;
      p = lineFeed + 1;
    }
    pending.append(p, end);
  }
  // A last line without a line feed still counts.
  if (!pending.empty()) {
    applyLine(pending.data(), pending.data() + pending.size(), lineNumber, matrix, shownPath);
  }
}
