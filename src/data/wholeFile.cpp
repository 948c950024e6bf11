/*
 * Opens and reads files on the rule that a file is looked at before it is opened and checked again
 * through the descriptor. The openers of regular files differ in how they look and how they open;
 * they hand both to openLooked, which makes the checks and leaves the descriptor's own status in
 * `info`, from which the size is passed on. That size is only a hint to `read`, which counts the
 * bytes it gets and enforces the limit on that count. Failures travel as a FileRefusal beside an
 * invalid descriptor or false, while openFolderAt and listFolder report through errno.
 */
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

FileDescriptor refused(FileRefusal& refusal, FileRefusal given) {
  refusal = given;
  return FileDescriptor();
}

void giveSize(const struct stat& info, std::uint64_t* size) {
  if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

FileDescriptor openLooked(struct stat& info, const std::function<int()>& open, FileRefusal& refusal,
                          bool sameFile) {
  if (!S_ISREG(info.st_mode)) return refused(refusal, FileRefusal::ofMode(info.st_mode));
  // Kept because fstat overwrites `info` with the descriptor's status, and the `sameFile` check
  // needs both.
  const struct stat looked = info;
  FileDescriptor fd(open());
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0)
    return refused(refusal, FileRefusal::ofError(errno));
  if (!S_ISREG(info.st_mode)) return refused(refusal, FileRefusal::ofMode(info.st_mode));
  // An inode number is unique only within its device, so both must match.
  if (sameFile && (info.st_dev != looked.st_dev || info.st_ino != looked.st_ino))
    return refused(refusal, FileRefusal::of(Refused::Replaced));
  return fd;
}

FileDescriptor openRegular(const std::filesystem::path& path, FileRefusal& refusal,
                           std::uint64_t* size) {
  // Looked at by its path first, as the open could wait for a writer (a FIFO without
  // O_NONBLOCK) or wake a device.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return refused(refusal, FileRefusal::ofError(errno));
  FileDescriptor fd = openLooked(
      info, [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); },
      refusal);
  if (fd.valid()) giveSize(info, size);
  return fd;
}

FileDescriptor openRegular(const confined::Tree& tree, std::string_view relative,
                           FileRefusal& refusal, std::uint64_t* size) {
  // Located first without opening it, then opened beneath the tree again.
  const auto treeRefusal = [](int error) {
    return error == EXDEV ? FileRefusal{Refused::OutsideTree, EXDEV, 0}
                          : FileRefusal::ofError(error);
  };
  int error = 0;
  // O_PATH gives a descriptor fit for fstat without opening the file itself, so a FIFO or a device
  // is left alone.
  const FileDescriptor located = tree.open(relative, O_PATH, error);
  struct stat info {};
  if (!located.valid()) return refused(refusal, treeRefusal(error));
  if (::fstat(located.get(), &info) != 0) return refused(refusal, FileRefusal::ofError(errno));
  bool openFailed = false;
  FileDescriptor fd = openLooked(
      info,
      [&] {
        FileDescriptor opened = tree.open(relative, O_RDONLY | O_NONBLOCK, error);
        openFailed = !opened.valid();
        return opened.release();
      },
      refusal);
  // tree.open reports its failure in `error`, whereas openLooked reads errno, so the refusal is
  // set again from `error`. The flag limits this to a failed open: a refusal for the file's type
  // must stay.
  if (openFailed) refusal = treeRefusal(error);
  if (fd.valid()) giveSize(info, size);
  return fd;
}

FileDescriptor openRegularAt(int folder, const std::string& name, FileRefusal& refusal,
                             std::uint64_t* size) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return refused(refusal, FileRefusal::ofError(errno));
  if (S_ISLNK(info.st_mode)) return refused(refusal, FileRefusal::of(Refused::LinkBelowFolder));
  FileDescriptor fd = openLooked(
      info,
      [&] {
        // O_NOFOLLOW covers a link put at the name after the look above: the open then fails and
        // the system's error is the refusal.
        return ::openat(folder, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      },
      refusal);
  if (fd.valid()) giveSize(info, size);
  return fd;
}

FileDescriptor openFolder(const std::filesystem::path& path, FileRefusal& refusal) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (fd.valid()) return fd;
  const int error = errno;
  refusal = FileRefusal::ofError(error);
  // Not a folder itself, rather than a path through a file.
  struct stat info {};
  // ENOTDIR comes both for "file" and for "file/sub" when `file` is a regular file. stat succeeds
  // only on the first, which becomes NotAFolder; the second keeps the system's error.
  if (error == ENOTDIR && ::stat(path.c_str(), &info) == 0)
    refusal = FileRefusal{Refused::NotAFolder, ENOTDIR, 0};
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
  // From here closedir closes the copy. The copy shares its position with `fd`, so the listing
  // starts where `fd` stands.
  DIR* const listing = ::fdopendir(copy);
  if (listing == nullptr) {
    const int error = errno;
    ::close(copy);
    errno = error;
    return false;
  }
  // readdir returns null at the end as well as on an error, and leaves errno alone at the end, so
  // an older value must be cleared first.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // DT_REG stands here for whatever is no folder, as only DT_DIR is asked for below. An
        // entry whose look fails stays DT_UNKNOWN and is listed as no folder.
        type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
      }
    }
    entries.push_back({std::string(name), type == DT_DIR});
  }
  // Saved because closedir may change errno.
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

bool read(int fd, std::size_t limit, std::string& bytes, FileRefusal& refusal,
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
  // The floor of 4096 serves files that report no size; `most` caps it, so a limit of 100 reserves
  // 101.
  makeRoom(bytes, std::min(std::max<std::size_t>(hint + 1, 4096), most));
  const std::size_t pieceSize = std::min(PieceSize, most);
  std::unique_ptr<char[]> piece(new char[pieceSize]);
  const int error = readAll(fd, piece.get(), pieceSize, [&](const char* p, std::size_t count) {
    // `bytes` never outgrows `most`, so the subtraction cannot wrap. With a limit of 100000 and no
    // known size, a first full piece of 65536 raises the room from 4096 to 65536. Of a second one
    // 34465 bytes are kept, the doubled room is cut to 100001, and the false returned says that no
    // more is wanted.
    const std::size_t kept = std::min(count, most - bytes.size());
    if (bytes.size() + kept > bytes.capacity()) {
      makeRoom(bytes, std::min(std::max(bytes.capacity() * 2, bytes.size() + kept), most));
    }
    bytes.append(p, kept);
    return bytes.size() < most;
  });
  if (error != 0) {
    refusal = FileRefusal::ofError(error);
    bytes.clear();
    return false;
  }
  // Only the spare byte can bring the size above the limit, so a file of exactly `limit` bytes
  // passes.
  if (bytes.size() > limit) {
    refusal = FileRefusal::tooLarge(limit);
    bytes.clear();
    return false;
  }
  return true;
}

bool holdsBytes(int folder, const std::string& name, const struct stat& looked,
                std::string_view bytes) {
  struct stat info = looked;
  FileRefusal refusal;
  const FileDescriptor fd = openLooked(
      info,
      [&] {
        return ::openat(folder, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      },
      refusal, true);
  // The size is the open descriptor's, not the earlier look's, and a different one settles the
  // answer without reading.
  if (!fd.valid() || static_cast<std::uint64_t>(info.st_size) != bytes.size()) return false;
  const std::uint64_t size = bytes.size();
  std::string present;
  // With the expected size as the limit, a file that has grown since is refused as too large, and
  // one that has shrunk fails the comparison.
  return read(fd.get(), bytes.size(), present, refusal, &size) && present == bytes;
}

bool read(const std::filesystem::path& path, std::size_t limit, std::string& bytes,
          FileRefusal& refusal) {
  std::uint64_t size = 0;
  const FileDescriptor fd = openRegular(path, refusal, &size);
  // `bytes` keeps its old content when the open fails, but is emptied when the read fails.
  if (!fd.valid()) return false;
  return read(fd.get(), limit, bytes, refusal, &size);
}

}  // namespace wholefile
