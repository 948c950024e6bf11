#include "data/saveAndReadGrids.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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
// Whether a save waits until the new bytes are on the disk (fsync) before it counts as done
// (and, on the rename path, before it replaces the target). Without it the rename still keeps
// the previous file on any failed write or crash of the process, but after a power loss the
// target may name a new file whose bytes never reached the disk (an empty level). The wait
// costs 0.5 to 5 ms per save on the development disk; see bench/gridBench.cpp. The folder
// itself is not synced: after a power loss a rename may be undone, leaving the previous file,
// but never a damaged one.
constexpr bool SyncToDisk = true;
// The largest file a save overwrites in place. Its bytes are held in memory to be put back on
// a failure; a level file is a few KiB, so anything near this size is no level.
constexpr std::size_t InPlaceLimit = std::size_t{64} << 20;
// How many random names a temporary file tries before the save gives up.
constexpr int TempNameAttempts = 100;

// ---------------------------------------------------------------------------------------------
// The messages users see in the log window. Their wording ("grid date", the space before
// " .", the missing colon after "Error") is kept byte for byte: stored logs and the tests use
// it, and the command-line tool reports the same text.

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

bool syncFile(int fd) {
  int synced = 0;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  return synced == 0;
}

// ---------------------------------------------------------------------------------------------
// Reader.

void applyLine(GridLineParser& parser, std::uint64_t lineNumber, MatrixTemp2D<BrickData>& matrix,
               const std::string& shownPath) {
  GridLine line;
  std::size_t index = 0;
  if (!parser.finish(line) || !cellIndex(matrix, line.column, line.row, index)) {
    throw readerLineError(shownPath, lineNumber);
  }
  matrix.data[index].set(line.category, line.subCategory);
}

// ---------------------------------------------------------------------------------------------
// Writer: the grid's lines.

// Writes the grid's lines to a descriptor through a buffer, and knows for every byte of the
// buffer the cell whose line it belongs to, so that a failed write names the right cell.
class GridLineWriter {
 public:
  GridLineWriter(int fd, const std::string& shownPath)
      : fd_(fd), shownPath_(shownPath), buffer_(new char[WriteChunkSize]) {}

  void addLine(std::uint64_t row, std::uint64_t column, const BrickData& brick) {
    char line[GridLineCapacity];
    const char* const end =
        formatGridLine(line, GridLine{row, column, brick.category, brick.subCategory});
    const std::size_t length = static_cast<std::size_t>(end - line);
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
      reached_ += static_cast<std::size_t>(n);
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

  // How many bytes reached the file, from where the writing started.
  std::size_t reached() const { return reached_; }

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
  std::size_t reached_ = 0;
  bool hasWritten_ = false;
  std::uint64_t lastColumn_ = 0;
  std::uint64_t lastRow_ = 0;
};

// Writes every line of the grid through the writer, at the descriptor's current offset.
void writeGrid(GridLineWriter& writer, const MatrixTemp2D<BrickData>& matrix) {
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
}

// ---------------------------------------------------------------------------------------------
// Writer: where the file is.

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

// ---------------------------------------------------------------------------------------------
// Writer: temporary files.

std::uint64_t mix(std::uint64_t x) {  // splitmix64
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

constexpr char TempLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t TempLetterCount = sizeof(TempLetters) - 1;
constexpr std::size_t TempRandomLength = 8;

// The start of the names of a file's temporary files: ".NAME.tmp-". Long names are cut so
// that a temporary name stays within the file systems' limit of 255 bytes.
std::string tempPrefix(const std::string& name) {
  return "." + name.substr(0, 200) + ".tmp-";
}

std::string randomTempName(const std::string& prefix) {
  static std::uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t random =
      mix(static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
          (static_cast<std::uint64_t>(::getpid()) << 16) ^ ++counter);
  std::string name = prefix;
  for (std::size_t i = 0; i < TempRandomLength; ++i) {
    name += TempLetters[random % TempLetterCount];
    random /= TempLetterCount;
  }
  return name;
}

bool isTempName(const char* entry, const std::string& prefix) {
  const std::size_t length = std::strlen(entry);
  if (length != prefix.size() + TempRandomLength) return false;
  if (prefix.compare(0, prefix.size(), entry, prefix.size()) != 0) return false;
  for (std::size_t i = prefix.size(); i < length; ++i) {
    if (std::memchr(TempLetters, entry[i], TempLetterCount) == nullptr) return false;
  }
  return true;
}

// Unnamed files can be linked into a folder only through /proc/self/fd.
bool unnamedFilesUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

// Removes the temporary files of `name` that a killed save left in the folder: files of the
// saving user, named by that file's pattern, that no running save holds locked. Best effort:
// anything that cannot be checked is left alone.
void removeStaleTemps(int folderFd, const std::string& name) {
  const std::string prefix = tempPrefix(name);
  std::vector<std::string> found;
  {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* folder = ::fdopendir(listFd);
    if (folder == nullptr) {
      ::close(listFd);
      return;
    }
    while (const dirent* entry = ::readdir(folder)) {
      if (isTempName(entry->d_name, prefix)) found.emplace_back(entry->d_name);
    }
    ::closedir(folder);
  }
  const uid_t user = ::geteuid();
  for (const std::string& temp : found) {
    struct stat info {};
    if (::fstatat(folderFd, temp.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != user) continue;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folderFd, temp.c_str(), O_RDONLY | flags);
    if (fd < 0) fd = ::openat(folderFd, temp.c_str(), O_WRONLY | flags);
    if (fd < 0) continue;
    FdCloser closer(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
      continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(folderFd, temp.c_str(), 0);
  }
}

// A new file in the target's folder that holds the grid until it takes the target's name.
// It is unnamed (O_TMPFILE) where the file system has unnamed files, so that a killed save
// leaves nothing behind, and gets a name ".NAME.tmp-XXXXXXXX" only just before the rename.
// Elsewhere it is named from the start. It is locked (flock) while it lives, so a later save
// tells a live temporary file from one a killed save left (see removeStaleTemps). It is made
// with mode 0666, so the process umask and the folder's default ACL apply as for any new file.
// Removed, if it has a name, unless it took the target's.
class TempFile {
 public:
  explicit TempFile(int folderFd) : folderFd_(folderFd) {}
  ~TempFile() {
    if (!name_.empty()) ::unlinkat(folderFd_, name_.c_str(), 0);
    if (fd_ >= 0) ::close(fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // False when no file can be made.
  bool create(const std::string& targetName) {
    prefix_ = tempPrefix(targetName);
    if (unnamedFilesUsable()) {
      fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd_ >= 0) return lock();
      // Only a file system without unnamed files falls back to a named file.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
      std::string name = randomTempName(prefix_);
      fd_ = ::openat(folderFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
      if (fd_ >= 0) {
        name_ = std::move(name);
        return lock();
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_; }

  // Gives the file the target's name: a new name is linked (failing if the name has come to
  // exist), an existing one replaced by rename. False with errno set on failure.
  bool publish(const std::string& targetName, bool replacing) {
    if (name_.empty()) {
      if (!replacing) return linkUnnamed(targetName);
      for (int attempt = 0;; ++attempt) {
        std::string name = randomTempName(prefix_);
        if (linkUnnamed(name)) {
          name_ = std::move(name);
          break;
        }
        if (errno != EEXIST || attempt + 1 == TempNameAttempts) return false;
      }
    }
    if (::renameat(folderFd_, name_.c_str(), folderFd_, targetName.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  // A lock the file system does not support only means a stale file is never removed.
  bool lock() {
    ::flock(fd_, LOCK_EX | LOCK_NB);
    return true;
  }

  bool linkUnnamed(const std::string& name) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_);
    return ::linkat(AT_FDCWD, procPath, folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  int folderFd_;
  int fd_ = -1;
  std::string name_;  // empty while the file has no name
  std::string prefix_;
};

// Writes the grid into the temporary file and waits for the disk. A second descriptor is
// written and closed, so that a failure that shows only at close is seen while the temporary
// file stays open, locked and, if unnamed, alive.
void writeTemp(const TempFile& temp, const MatrixTemp2D<BrickData>& matrix,
               const std::string& shownPath) {
  const int fd = ::fcntl(temp.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw writerOpenError(shownPath);
  FdCloser closer(fd);
  GridLineWriter writer(fd, shownPath);
  writeGrid(writer, matrix);
  if (SyncToDisk && !syncFile(fd)) throw writer.failureAfterLastLine();
  if (!closer.close()) throw writer.failureAfterLastLine();
}

// ---------------------------------------------------------------------------------------------
// Writer: the identity of a replaced file.

// A file's extended attributes (ACLs included), by name.
using Attributes = std::vector<std::pair<std::string, std::string>>;

bool attributesUnsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

// Reads every attribute the process can see through `list` and `get` (the path or descriptor
// forms of listxattr and getxattr). False when they cannot be read.
template <typename List, typename Get>
bool readAttributes(List list, Get get, Attributes& attributes) {
  attributes.clear();
  std::string names;
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return attributesUnsupported(errno);
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = list(&names[0], names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // the list grew meanwhile: ask again
  }
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = names.find('\0', start);
    if (end == std::string::npos) break;
    std::string name = names.substr(start, end - start);
    start = end + 1;
    std::string value;
    for (;;) {
      const ssize_t size = get(name.c_str(), nullptr, 0);
      if (size < 0 && errno == ENODATA) break;  // removed meanwhile
      if (size < 0) return false;
      value.resize(static_cast<std::size_t>(size));
      const ssize_t got = get(name.c_str(), &value[0], value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        attributes.emplace_back(std::move(name), std::move(value));
        break;
      }
      if (errno != ERANGE) return false;
    }
  }
  std::sort(attributes.begin(), attributes.end());
  return true;
}

bool readPathAttributes(const fs::path& path, Attributes& attributes) {
  const char* const p = path.c_str();
  return readAttributes([p](char* names, std::size_t size) { return ::llistxattr(p, names, size); },
                        [p](const char* name, void* value, std::size_t size) {
                          return ::lgetxattr(p, name, value, size);
                        },
                        attributes);
}

bool readFdAttributes(int fd, Attributes& attributes) {
  return readAttributes(
      [fd](char* names, std::size_t size) { return ::flistxattr(fd, names, size); },
      [fd](const char* name, void* value, std::size_t size) {
        return ::fgetxattr(fd, name, value, size);
      },
      attributes);
}

// Gives the new file (fd) the owner, group, mode and extended attributes of the file it is to
// replace, and checks that it then has exactly them. False when it cannot: the user may not
// give a file away to another owner, nor to a group the user is not in, nor set an attribute
// of a kind that needs a privilege.
bool takeIdentity(int fd, const fs::path& previousPath, const struct stat& previous) {
  struct stat fresh {};
  if (::fstat(fd, &fresh) != 0) return false;
  if ((fresh.st_uid != previous.st_uid || fresh.st_gid != previous.st_gid) &&
      ::fchown(fd, previous.st_uid, previous.st_gid) != 0) {
    return false;
  }
  Attributes wanted;
  Attributes present;
  if (!readPathAttributes(previousPath, wanted) || !readFdAttributes(fd, present)) return false;
  if (present != wanted) {
    // Those the new file got from its folder (a default ACL) but the old file lacks go.
    for (const auto& attribute : present) {
      const bool kept = std::any_of(wanted.begin(), wanted.end(),
                                    [&](const auto& w) { return w.first == attribute.first; });
      if (!kept && ::fremovexattr(fd, attribute.first.c_str()) != 0 && errno != ENODATA) {
        return false;
      }
    }
    for (const auto& attribute : wanted) {
      if (::fsetxattr(fd, attribute.first.c_str(), attribute.second.data(), attribute.second.size(),
                      0) != 0) {
        return false;
      }
    }
  }
  // Last, as a change of owner clears the set-user-ID and set-group-ID bits and an access ACL
  // sets the permission bits; with the ACL in place the mode sets its mask, which the old
  // file's mode and ACL already agree on.
  if (::fchmod(fd, previous.st_mode & 07777) != 0) return false;
  struct stat taken {};
  if (::fstat(fd, &taken) != 0 || taken.st_uid != previous.st_uid ||
      taken.st_gid != previous.st_gid || (taken.st_mode & 07777) != (previous.st_mode & 07777)) {
    return false;
  }
  return (present == wanted && wanted.empty()) ||
         (readFdAttributes(fd, present) && present == wanted);
}

// ---------------------------------------------------------------------------------------------
// Writer: the three ways a save goes.

// A file that does not exist yet: written unnamed (or under a temporary name) and linked
// (renamed) into place.
void saveNew(int folderFd, const std::string& name, const MatrixTemp2D<BrickData>& matrix,
             const std::string& shownPath) {
  TempFile temp(folderFd);
  if (!temp.create(name)) throw writerOpenError(shownPath);
  writeTemp(temp, matrix, shownPath);
  if (!temp.publish(name, false)) throw writerOpenError(shownPath);
}

// Replaces the file by a new one renamed over it. False, having changed nothing, when no new
// file can be made (no free inode, a quota), when it cannot take the old one's identity, or
// when the folder does not allow the rename: the file is then to be written in place.
bool saveByRename(int folderFd, const std::string& name, const fs::path& target,
                  const struct stat& previous, const MatrixTemp2D<BrickData>& matrix,
                  const std::string& shownPath) {
  TempFile temp(folderFd);
  if (!temp.create(name)) return false;
  if (!takeIdentity(temp.fd(), target, previous)) return false;
  writeTemp(temp, matrix, shownPath);
  if (temp.publish(name, true)) return true;
  if (errno == EPERM || errno == EACCES) return false;
  throw writerOpenError(shownPath);
}

bool writeAllAt(int fd, const char* bytes, std::size_t size, off_t offset) {
  while (size != 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// The whole file from its start; false when it cannot be read or is larger than InPlaceLimit.
bool readWhole(int fd, off_t sizeHint, std::string& bytes) {
  bytes.resize(std::min(static_cast<std::size_t>(std::max<off_t>(sizeHint, 0)), InPlaceLimit) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > InPlaceLimit) return false;
      bytes.resize(std::min(used * 2, InPlaceLimit + 1));
    }
    const ssize_t n = ::pread(fd, &bytes[used], bytes.size() - used, static_cast<off_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return used <= InPlaceLimit;
}

// Writes the new bytes into the file itself, which keeps its inode and with it its owner,
// group, mode, links and attributes. The old bytes are read first; if any step fails they are
// put back (as far as the failed writing reached) before the error is thrown.
void saveInPlace(int folderFd, const std::string& name, const struct stat& previous,
                 const MatrixTemp2D<BrickData>& matrix, const std::string& shownPath) {
  const int fd =
      ::openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw writerOpenError(shownPath);
  FdCloser closer(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != previous.st_dev ||
      opened.st_ino != previous.st_ino) {
    throw writerOpenError(shownPath);
  }
  std::string old;
  if (!readWhole(fd, opened.st_size, old)) throw writerOpenError(shownPath);

  GridLineWriter writer(fd, shownPath);
  bool cut = false;
  try {
    writeGrid(writer, matrix);
    if (::ftruncate(fd, static_cast<off_t>(writer.reached())) != 0) {
      throw writer.failureAfterLastLine();
    }
    cut = true;
    if (SyncToDisk && !syncFile(fd)) throw writer.failureAfterLastLine();
  } catch (...) {
    // Only the bytes the writing reached changed, unless the file was cut, so only they are
    // written back: on a full disk (or under a file size limit) they fit where they were.
    const std::size_t changed = cut ? old.size() : std::min(writer.reached(), old.size());
    if (writeAllAt(fd, old.data(), changed, 0) && (cut || writer.reached() > old.size())) {
      if (::ftruncate(fd, static_cast<off_t>(old.size())) != 0) {
        // Nothing more can be done; the error below is the save's.
      }
    }
    syncFile(fd);
    throw;
  }
  // After a successful fsync the bytes are on the disk: a failing close reports nothing more.
}

}  // namespace

void saveStdGridToFile(const fs::path& path, const MatrixTemp2D<BrickData>& matrix) {
  if (path.empty()) {
    throw std::runtime_error(
        "Error: couldn't open grid file to save matrix because the file path is empty.\n");
  }
  const std::string shownPath = path.u8string();

  fs::path target;
  if (!resolveLinks(path, target)) throw writerOpenError(shownPath);
  const std::string name = target.filename().native();
  if (name.empty() || name == "." || name == "..") throw writerOpenError(shownPath);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) throw writerOpenError(shownPath);
  FdCloser folderCloser(folderFd);

  // Only a regular file is replaced; a directory, a device or a pipe at the path is an open
  // failure, and so is a file the user may not write.
  struct stat previous {};
  const bool replacing = ::fstatat(folderFd, name.c_str(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replacing && errno != ENOENT) throw writerOpenError(shownPath);
  if (replacing && !S_ISREG(previous.st_mode)) throw writerOpenError(shownPath);
  if (replacing && ::faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) != 0) {
    throw writerOpenError(shownPath);
  }

  const bool folderWritable = ::faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) == 0;
  if (folderWritable) removeStaleTemps(folderFd, name);
  if (!replacing) {
    saveNew(folderFd, name, matrix, shownPath);
    return;
  }
  // A rename keeps the file's identity only for a file with one link, in a folder that lets
  // the user replace it (in a sticky folder, only the user's own files).
  struct stat folderInfo {};
  const bool renameAllowed =
      folderWritable && previous.st_nlink == 1 && ::fstat(folderFd, &folderInfo) == 0 &&
      ((folderInfo.st_mode & S_ISVTX) == 0 || previous.st_uid == ::geteuid());
  if (renameAllowed && saveByRename(folderFd, name, target, previous, matrix, shownPath)) return;
  saveInPlace(folderFd, name, previous, matrix, shownPath);
}

void readStdGridFromFile(const fs::path& path, MatrixTemp2D<BrickData>& matrix) {
  if (path.empty()) {
    throw std::runtime_error("Error: couldn't open grid file, because the path is empty.\n");
  }
  const std::string shownPath = path.u8string();

  // Only a regular file is read. The type is checked before the open, which would block on a
  // FIFO, and again on the open descriptor in case the file changed in between (O_NONBLOCK
  // keeps that open from blocking).
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw readerOpenError(shownPath);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw readerOpenError(shownPath);
  FdCloser closer(fd);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw readerOpenError(shownPath);

  // The file is read in chunks and each line parsed as its bytes come, so memory stays the
  // same for a file or a line of any length.
  std::unique_ptr<char[]> buffer(new char[ReadChunkSize]);
  GridLineParser parser;
  std::uint64_t lineNumber = 1;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), ReadChunkSize);
    if (n < 0 && errno == EINTR) continue;
    // A read error is reported as the line that could not be read.
    if (n < 0) throw readerLineError(shownPath, lineNumber);
    if (n == 0) break;
    const char* p = buffer.get();
    const char* const end = p + n;
    while (p != end) {
      const char* const lineFeed =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!parser.feed(p, lineFeed != nullptr ? lineFeed : end)) {
        throw readerLineError(shownPath, lineNumber);
      }
      if (lineFeed == nullptr) break;
      applyLine(parser, lineNumber, matrix, shownPath);
      parser = GridLineParser();
      ++lineNumber;
      p = lineFeed + 1;
    }
  }
  // A last line without a line feed still counts.
  if (parser.hasBytes()) applyLine(parser, lineNumber, matrix, shownPath);
}
