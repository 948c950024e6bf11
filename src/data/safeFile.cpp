#include "data/safeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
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
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/fileDescriptor.h"
#include "data/wholeFile.h"
#include "data/writePlace.h"

namespace fs = std::filesystem;

namespace safefile {

namespace {

// Whether a replacement waits until the new bytes are on the disk (fsync) before it counts as
// done (and, on the rename way, before it replaces the target). Without it the rename still
// keeps the previous file on any failed write or crash of the process, but after a power loss
// the target may name a new file whose bytes never reached the disk. The wait costs 0.5 to 5 ms
// per save on the development disk; see bench/gridBench.cpp. The folder itself is not synced:
// after a power loss a rename may be undone, leaving the previous file, but never a damaged one.
constexpr bool SyncToDisk = true;
// The largest file replaced in place. Its bytes are held in memory to be put back on a
// failure; a level file is a few KiB, so anything near this size is no level.
constexpr std::size_t InPlaceLimit = std::size_t{64} << 20;
// How many random names a temporary file tries before the replacement gives up.
constexpr int TempNameAttempts = 100;
// The value of TemporaryMark.
constexpr char MarkValue[] = "quellon";

FileRefusal systemError() {
  return FileRefusal::ofError(errno);
}

// Throws the failure of a replacement's own step, its message the content's.
[[noreturn]] void failOpen(const Content& content, Stage stage, const FileRefusal& refusal) {
  throw Failure(stage, refusal, content.openFailure(refusal.words()).what());
}
[[noreturn]] void failFinish(const Content& content, Stage stage, const FileRefusal& refusal) {
  throw Failure(stage, refusal, content.finishFailure(refusal.words()).what());
}

bool syncFile(int fd) {
  int synced = 0;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  return synced == 0;
}

// Ignores SIGXFSZ while it lives and then restores the previous action, so that a write
// beyond the file-size limit fails with EFBIG instead of ending the process.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    installed_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (installed_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Temporary names: ".NAME.tmp-" then four random characters and four that check the name
// before them, so that a name a person gave a file (".castle.grid.tmp-backup01") almost never
// passes for one.

std::uint64_t mix(std::uint64_t x) {  // splitmix64
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

constexpr char TempLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t TempLetterCount = sizeof(TempLetters) - 1;
constexpr std::size_t TempRandomLength = 4;
constexpr std::size_t TempCheckLength = 4;

// The start of the names of a file's temporary files. Long names are cut so that a temporary
// name stays within the file systems' limit of 255 bytes.
std::string tempPrefix(const std::string& name) {
  return "." + name.substr(0, 200) + ".tmp-";
}

// The check characters of a temporary name's start (prefix and random characters).
std::string tempCheck(const char* start, std::size_t length) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a, then mixed
  for (std::size_t i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<unsigned char>(start[i])) * 0x100000001b3ULL;
  }
  hash = mix(hash);
  std::string check;
  for (std::size_t i = 0; i < TempCheckLength; ++i) {
    check += TempLetters[hash % TempLetterCount];
    hash /= TempLetterCount;
  }
  return check;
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
  return name + tempCheck(name.data(), name.size());
}

bool isTempName(const char* entry, const std::string& prefix) {
  const std::size_t length = std::strlen(entry);
  if (length != prefix.size() + TempRandomLength + TempCheckLength) return false;
  if (prefix.compare(0, prefix.size(), entry, prefix.size()) != 0) return false;
  const std::size_t checkStart = prefix.size() + TempRandomLength;
  for (std::size_t i = prefix.size(); i < checkStart; ++i) {
    if (std::memchr(TempLetters, entry[i], TempLetterCount) == nullptr) return false;
  }
  return tempCheck(entry, checkStart).compare(0, TempCheckLength, entry + checkStart) == 0;
}

bool hasMark(int fd) {
  char value[sizeof MarkValue];
  const ssize_t size = ::fgetxattr(fd, TemporaryMark, value, sizeof value);
  return size == static_cast<ssize_t>(sizeof MarkValue - 1) &&
         std::memcmp(value, MarkValue, sizeof MarkValue - 1) == 0;
}

// Marks a temporary file as this program's. A file system without user attributes leaves it
// unmarked: then a killed replacement's file stays, as nothing proves it is not the user's.
void setMark(int fd) {
  ::fsetxattr(fd, TemporaryMark, MarkValue, sizeof MarkValue - 1, 0);
}

// Unnamed files can be linked into a folder only through /proc/self/fd.
bool unnamedFilesUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

// The names in the folder that a replacement gives its temporary files (of any file).
std::vector<std::string> listTemps(int folderFd, const std::function<bool(const char*)>& wanted) {
  std::vector<std::string> found;
  FileDescriptor listFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listFd.valid()) return found;
  DIR* folder = ::fdopendir(listFd.get());
  if (folder == nullptr) return found;
  listFd.release();  // the DIR owns it now
  while (const dirent* entry = ::readdir(folder)) {
    if (wanted(entry->d_name)) found.emplace_back(entry->d_name);
  }
  ::closedir(folder);
  return found;
}

// The start of a temporary name (what tempPrefix gives for its file), or "" for a name that is
// no temporary name.
std::string prefixOfTemp(const char* entry) {
  const std::size_t length = std::strlen(entry);
  const std::size_t tail = TempRandomLength + TempCheckLength;
  if (length < tail + 6 || entry[0] != '.') return {};
  std::string prefix(entry, length - tail);
  if (prefix.compare(prefix.size() - 5, 5, ".tmp-") != 0 || !isTempName(entry, prefix)) return {};
  return prefix;
}

// Removes the temporary file `temp` if a killed replacement left it: a file of the user, with
// the mark, that no running replacement holds locked.
void removeIfStale(int folderFd, const std::string& temp) {
  const uid_t user = ::geteuid();
  struct stat info {};
  if (::fstatat(folderFd, temp.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(info.st_mode) || info.st_uid != user) return;
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  FileDescriptor fd(::openat(folderFd, temp.c_str(), O_RDONLY | flags));
  // A temporary file that took a write-only mode from its target.
  if (!fd.valid()) fd = FileDescriptor(::openat(folderFd, temp.c_str(), O_WRONLY | flags));
  if (!fd.valid()) return;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != info.st_dev ||
      opened.st_ino != info.st_ino || !hasMark(fd.get()) ||
      ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  // The name may have been given to another file since it was opened.
  struct stat again {};
  if (::fstatat(folderFd, temp.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
      again.st_dev != opened.st_dev || again.st_ino != opened.st_ino) {
    return;
  }
  ::unlinkat(folderFd, temp.c_str(), 0);
}

// The sweep of this thread's replacements, when one lives.
thread_local StaleTempSweep::Folders* currentSweep = nullptr;

}  // namespace

struct StaleTempSweep::Folders {
  // Per folder (device, inode): the temporary names found when it was listed, by their start.
  std::map<std::pair<dev_t, ino_t>, std::unordered_map<std::string, std::vector<std::string>>>
      temps;
};

namespace {

// Removes the temporary files of `name` that a killed replacement left in the folder: listed
// now, or once for the living sweep.
void removeStaleTemps(int folderFd, const std::string& name) {
  const std::string prefix = tempPrefix(name);
  if (currentSweep == nullptr) {
    const auto own = [&prefix](const char* entry) { return isTempName(entry, prefix); };
    for (const std::string& temp : listTemps(folderFd, own)) removeIfStale(folderFd, temp);
    return;
  }
  struct stat folder {};
  if (::fstat(folderFd, &folder) != 0) return;
  const auto key = std::make_pair(folder.st_dev, folder.st_ino);
  auto listed = currentSweep->temps.find(key);
  if (listed == currentSweep->temps.end()) {
    auto& byPrefix = currentSweep->temps[key];
    const auto any = [](const char* entry) { return !prefixOfTemp(entry).empty(); };
    for (std::string& temp : listTemps(folderFd, any)) {
      byPrefix[prefixOfTemp(temp.c_str())].push_back(std::move(temp));
    }
    listed = currentSweep->temps.find(key);
  }
  const auto own = listed->second.find(prefix);
  if (own == listed->second.end()) return;
  for (const std::string& temp : own->second) removeIfStale(folderFd, temp);
  listed->second.erase(own);
}

// Gives `from` the name `to` unless `to` exists (then fails with EEXIST); where the file
// system cannot tell, a plain rename.
bool renameNoReplace(int folderFd, const std::string& from, const std::string& to) {
  if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0;
}

// A new file in the target's folder that holds the new bytes until it takes the target's name.
// It is unnamed (O_TMPFILE) where the file system has unnamed files, so that a killed
// replacement leaves nothing behind, and gets a temporary name only just before the rename.
// Elsewhere it is named from the start. It is locked (flock) while it lives and marked while
// it has a temporary name, so a later replacement tells a live temporary file from one a
// killed replacement left, and either from a user's file (see removeStaleTemps). It is made with
// mode 0666, so the process umask and the folder's default ACL apply as for any new file.
// Removed, if it has a temporary name, when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(int folderFd) : folderFd_(folderFd) {}
  ~TempFile() {
    if (!name_.empty()) ::unlinkat(folderFd_, name_.c_str(), 0);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // False with errno set when no file can be made.
  bool create(const std::string& targetName) {
    prefix_ = tempPrefix(targetName);
    if (unnamedFilesUsable()) {
      fd_ = FileDescriptor(::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
      if (fd_.valid()) {
        lock();
        return true;
      }
      // Only a file system without unnamed files falls back to a named file.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
      std::string name = randomTempName(prefix_);
      fd_ = FileDescriptor(::openat(folderFd_, name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd_.valid()) {
        name_ = std::move(name);
        // Locked before it is marked, so that no other replacement ever sees it marked and
        // unlocked while this one runs.
        lock();
        setMark(fd_.get());
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_.get(); }

  // Gives the file the target's name: a new name is linked (failing if the name has come to
  // exist), an existing one replaced by rename. False with errno set on failure.
  bool publish(const std::string& targetName, bool replacing) {
    if (name_.empty()) {
      if (!replacing) return linkUnnamed(targetName);
      setMark(fd_.get());
      for (int attempt = 0;; ++attempt) {
        std::string name = randomTempName(prefix_);
        if (linkUnnamed(name)) {
          name_ = std::move(name);
          break;
        }
        if (errno != EEXIST || attempt + 1 == TempNameAttempts) return false;
      }
    }
    const bool renamed =
        replacing ? ::renameat(folderFd_, name_.c_str(), folderFd_, targetName.c_str()) == 0
                  : renameNoReplace(folderFd_, name_, targetName);
    if (!renamed) return false;
    name_.clear();
    // Killed before this, the target keeps the mark, which does nothing under its name.
    ::fremovexattr(fd_.get(), TemporaryMark);
    return true;
  }

 private:
  // A lock the file system does not support only means a stale file is never removed.
  void lock() { ::flock(fd_.get(), LOCK_EX | LOCK_NB); }

  bool linkUnnamed(const std::string& name) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_.get());
    return ::linkat(AT_FDCWD, procPath, folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }

  int folderFd_;
  FileDescriptor fd_;
  std::string name_;  // empty while the file has no temporary name
  std::string prefix_;
};

// Writes the content into the temporary file and waits for the disk. A second descriptor is
// written and closed, so that a failure that shows only at close is seen while the temporary
// file stays open, locked and, if unnamed, alive.
void writeTemp(const TempFile& temp, Content& content) {
  FileDescriptor fd(::fcntl(temp.fd(), F_DUPFD_CLOEXEC, 0));
  if (!fd.valid()) failOpen(content, Stage::Open, systemError());
  content.writeTo(fd.get());
  if (SyncToDisk && !syncFile(fd.get())) failFinish(content, Stage::Flush, systemError());
  if (!fd.close()) failFinish(content, Stage::Close, systemError());
}

// ---------------------------------------------------------------------------------------------
// The identity of a replaced file.

// A file's extended attributes (ACLs included) by name, the mark left out.
using Attributes = std::vector<std::pair<std::string, std::string>>;

bool attributesUnsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

// Reads every attribute the process can see through `list` and `get` (the path or descriptor
// forms of listxattr and getxattr), except the mark. False when they cannot be read.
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
    if (name == TemporaryMark) continue;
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

bool readFdAttributes(int fd, Attributes& attributes) {
  return readAttributes(
      [fd](char* names, std::size_t size) { return ::flistxattr(fd, names, size); },
      [fd](const char* name, void* value, std::size_t size) {
        return ::fgetxattr(fd, name, value, size);
      },
      attributes);
}

// The attributes of the regular file `name` of the folder, whose status is `previous`: read
// through a descriptor of that very file, never by a path a link could turn aside. The file is
// located with O_PATH (which needs no permission on it and opens nothing) and read through
// /proc/self/fd; where /proc is missing it is opened for reading.
bool readPlaceAttributes(int folderFd, const std::string& name, const struct stat& previous,
                         Attributes& attributes) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const bool byProc = unnamedFilesUsable();
  FileDescriptor fd(::openat(folderFd, name.c_str(), (byProc ? O_PATH : O_RDONLY) | flags));
  struct stat opened {};
  if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != previous.st_dev ||
      opened.st_ino != previous.st_ino) {
    return false;
  }
  if (!byProc) return readFdAttributes(fd.get(), attributes);
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd.get());
  return readAttributes(
      [&procPath](char* names, std::size_t size) { return ::listxattr(procPath, names, size); },
      [&procPath](const char* attribute, void* value, std::size_t size) {
        return ::getxattr(procPath, attribute, value, size);
      },
      attributes);
}

// Gives the new file (fd) the owner, group, mode and extended attributes of the file it is to
// replace, and checks that it then has exactly them; the mark of a temporary file stays. False
// when it cannot: the user may not give a file away to another owner, nor to a group the user
// is not in, nor set an attribute of a kind that needs a privilege.
bool takeIdentity(int fd, int folderFd, const std::string& name, const struct stat& previous) {
  struct stat fresh {};
  if (::fstat(fd, &fresh) != 0) return false;
  if ((fresh.st_uid != previous.st_uid || fresh.st_gid != previous.st_gid) &&
      ::fchown(fd, previous.st_uid, previous.st_gid) != 0) {
    return false;
  }
  Attributes wanted;
  Attributes present;
  if (!readPlaceAttributes(folderFd, name, previous, wanted) || !readFdAttributes(fd, present)) {
    return false;
  }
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
// The three ways a replacement goes.

// A file that does not exist yet: written unnamed (or under a temporary name) and linked
// (renamed) into place.
void replaceNew(int folderFd, const std::string& name, Content& content) {
  TempFile temp(folderFd);
  if (!temp.create(name)) failOpen(content, Stage::Open, systemError());
  writeTemp(temp, content);
  if (!temp.publish(name, false)) failOpen(content, Stage::Rename, systemError());
}

// Replaces the file by a new one renamed over it. False, having changed nothing, when no new
// file can be made (no free inode, a quota), when it cannot take the old one's identity, or
// when the folder does not allow the rename: the file is then to be written in place.
bool replaceByRename(int folderFd, const std::string& name, const struct stat& previous,
                     Content& content) {
  TempFile temp(folderFd);
  if (!temp.create(name)) return false;
  if (!takeIdentity(temp.fd(), folderFd, name, previous)) return false;
  writeTemp(temp, content);
  if (temp.publish(name, true)) return true;
  if (errno == EPERM || errno == EACCES) return false;
  failOpen(content, Stage::Rename, systemError());
}

// Writes the new bytes into the file itself, which keeps its inode and with it its owner,
// group, mode, links and attributes. The old bytes are read first; if any step fails they are
// put back (as far as the failed writing reached) before the error is thrown.
void replaceInPlace(int folderFd, const std::string& name, const struct stat& previous,
                    Content& content) {
  FileDescriptor fd(
      ::openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) failOpen(content, Stage::Open, systemError());
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) failOpen(content, Stage::Open, systemError());
  if (!S_ISREG(opened.st_mode)) failOpen(content, Stage::Open, FileRefusal::ofMode(opened.st_mode));
  if (opened.st_dev != previous.st_dev || opened.st_ino != previous.st_ino) {
    failOpen(content, Stage::Open, FileRefusal::of(Refused::Replaced));
  }
  std::string old;
  const std::uint64_t size = static_cast<std::uint64_t>(opened.st_size);
  FileRefusal unread;
  if (!wholefile::read(fd.get(), InPlaceLimit, old, unread, &size)) {
    failOpen(content, Stage::Read, unread);
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) failOpen(content, Stage::Read, systemError());

  bool cut = false;
  try {
    content.writeTo(fd.get());
    if (::ftruncate(fd.get(), static_cast<off_t>(content.reached())) != 0) {
      failFinish(content, Stage::Cut, systemError());
    }
    cut = true;
    if (SyncToDisk && !syncFile(fd.get())) failFinish(content, Stage::Flush, systemError());
  } catch (...) {
    // Only the bytes the writing reached changed, unless the file was cut, so only they are
    // written back: on a full disk (or under a file size limit) they fit where they were.
    const std::size_t reached = content.reached();
    const std::size_t changed = cut ? old.size() : std::min(reached, old.size());
    if (writeAll(fd.get(), old.data(), changed, 0) == changed && (cut || reached > old.size())) {
      if (::ftruncate(fd.get(), static_cast<off_t>(old.size())) != 0) {
        // Nothing more can be done; the error being thrown is the replacement's.
      }
    }
    syncFile(fd.get());
    throw;
  }
  // After a successful fsync the bytes are on the disk: a failing close reports nothing more.
}

// The content of replaceWithBytes: its errors are the system's short reasons.
class BytesContent : public Content {
 public:
  explicit BytesContent(std::string_view bytes) : bytes_(bytes) {}

  void writeTo(int fd) override {
    reached_ = writeAll(fd, bytes_.data(), bytes_.size());
    if (reached_ < bytes_.size()) throw Failure(Stage::Write, systemError());
  }
  std::size_t reached() const override { return reached_; }

 private:
  std::string_view bytes_;
  std::size_t reached_ = 0;
};

// Opens the regular file `name` in the folder for writing, or creates it when there is none;
// `created` tells which. Anything else at the name is refused before it is opened, so a FIFO
// or a device never blocks or receives a byte.
FileDescriptor openOrCreate(int folderFd, const std::string& name, bool& created) {
  // An entry removed or made between the look and the open is looked at again, a few times.
  constexpr int Attempts = 8;
  for (int attempt = 1;; ++attempt) {
    struct stat found {};
    created = false;
    FileDescriptor fd;
    if (::fstatat(folderFd, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(found.st_mode)) throw Failure(Stage::Open, FileRefusal::ofMode(found.st_mode));
      fd = FileDescriptor(::openat(folderFd, name.c_str(),
                                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    } else if (errno == ENOENT) {
      fd = FileDescriptor(::openat(folderFd, name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      created = fd.valid();
    } else {
      throw Failure(Stage::Open, systemError());
    }
    if (fd.valid()) return fd;
    if ((errno != ENOENT && errno != EEXIST) || attempt == Attempts) {
      throw Failure(Stage::Open, systemError());
    }
  }
}

}  // namespace

StaleTempSweep::StaleTempSweep() : folders_(std::make_unique<Folders>()) {
  currentSweep = folders_.get();
}

StaleTempSweep::~StaleTempSweep() {
  currentSweep = nullptr;
}

void replace(const fs::path& path, Content& content) {
  const FileSizeSignalIgnored fileSizeSignalIgnored;
  Place place;
  FileRefusal unplaced;
  if (!locate(path, place, unplaced)) failOpen(content, Stage::Locate, unplaced);
  const std::string& name = place.name;
  const FileDescriptor& folderFd = place.folder;

  // Only a regular file is replaced, and only one the user may write. Nothing at the path is
  // opened before its type is known, so a FIFO or a device is refused without blocking.
  struct stat previous {};
  const bool replacing =
      ::fstatat(folderFd.get(), name.c_str(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replacing && errno != ENOENT) failOpen(content, Stage::Open, systemError());
  if (replacing && !S_ISREG(previous.st_mode)) {
    failOpen(content, Stage::Open, FileRefusal::ofMode(previous.st_mode));
  }
  if (replacing && ::faccessat(folderFd.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
    failOpen(content, Stage::Open, systemError());
  }

  const bool folderWritable = ::faccessat(folderFd.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
  if (folderWritable) removeStaleTemps(folderFd.get(), name);
  if (!replacing) {
    replaceNew(folderFd.get(), name, content);
    return;
  }
  // A rename keeps the file's identity only for a file with one link, in a folder that lets
  // the user replace it (in a sticky folder, only the user's own files).
  struct stat folderInfo {};
  const bool renameAllowed =
      folderWritable && previous.st_nlink == 1 && ::fstat(folderFd.get(), &folderInfo) == 0 &&
      ((folderInfo.st_mode & S_ISVTX) == 0 || previous.st_uid == ::geteuid());
  if (renameAllowed && replaceByRename(folderFd.get(), name, previous, content)) return;
  replaceInPlace(folderFd.get(), name, previous, content);
}

void replaceWithBytes(const fs::path& target, std::string_view bytes) {
  BytesContent content(bytes);
  replace(target, content);
}

void writeInPlace(const fs::path& path, std::string_view bytes) {
  const FileSizeSignalIgnored fileSizeSignalIgnored;
  Place place;
  FileRefusal unplaced;
  if (!locate(path, place, unplaced)) throw Failure(Stage::Locate, unplaced);
  const int folderFd = place.folder.get();
  const std::string& name = place.name;

  bool created = false;
  const FileDescriptor fd = openOrCreate(folderFd, name, created);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) throw Failure(Stage::Open, systemError());
  // Swapped for something else between the look and the open.
  if (!S_ISREG(opened.st_mode)) throw Failure(Stage::Open, FileRefusal::ofMode(opened.st_mode));

  try {
    if (::ftruncate(fd.get(), 0) != 0) throw Failure(Stage::Cut, systemError());
    // Written and closed through a second descriptor, so that a failure that shows only at close
    // is seen while the file can still be emptied through the first.
    FileDescriptor writer(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!writer.valid()) throw Failure(Stage::Open, systemError());
    BytesContent content(bytes);
    content.writeTo(writer.get());
    if (SyncToDisk && !syncFile(writer.get())) throw Failure(Stage::Flush, systemError());
    if (!writer.close()) throw Failure(Stage::Close, systemError());
  } catch (...) {
    struct stat named {};
    if (created && ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      ::unlinkat(folderFd, name.c_str(), 0);
    } else if (::ftruncate(fd.get(), 0) == 0) {
      syncFile(fd.get());
    }
    throw;
  }
}

FileDescriptor makeFolderBeneath(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
    throw Failure(Stage::Open, systemError());
  }
  struct stat entry {};
  if (::fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    throw Failure(Stage::Open, systemError());
  }
  if (S_ISLNK(entry.st_mode)) throw Failure(Stage::Open, FileRefusal::of(Refused::ChosenLink));
  if (!S_ISDIR(entry.st_mode)) throw Failure(Stage::Open, FileRefusal::of(Refused::NotAFolder));
  // A link or another file put at the name since the look fails here (ELOOP or ENOTDIR).
  FileDescriptor fd(
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw Failure(Stage::Open, systemError());
  return fd;
}

Chosen writeBeneath(int folder, const std::string& name, std::string_view bytes,
                    bool keepExisting) {
  const FileSizeSignalIgnored fileSizeSignalIgnored;
  struct stat previous {};
  const bool replacing = ::fstatat(folder, name.c_str(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replacing && errno != ENOENT) throw Failure(Stage::Open, systemError());
  if (replacing) {
    if (S_ISLNK(previous.st_mode)) throw Failure(Stage::Open, FileRefusal::of(Refused::ChosenLink));
    if (!S_ISREG(previous.st_mode)) {
      throw Failure(Stage::Open, FileRefusal::ofMode(previous.st_mode));
    }
    if (keepExisting) return Chosen::Kept;
    if (previous.st_nlink > 1) throw Failure(Stage::Open, FileRefusal::of(Refused::HardLinks));
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
      throw Failure(Stage::Open, systemError());
    }
    // Read through a descriptor of the very file looked at; one that cannot be read is taken to
    // hold other bytes.
    FileRefusal unread;
    std::uint64_t size = 0;
    const FileDescriptor fd = wholefile::openRegularAt(folder, name, unread, &size);
    struct stat opened {};
    std::string present;
    if (fd.valid() && ::fstat(fd.get(), &opened) == 0 && opened.st_dev == previous.st_dev &&
        opened.st_ino == previous.st_ino && size == bytes.size() &&
        wholefile::read(fd.get(), bytes.size(), present, unread, &size) && present == bytes) {
      return Chosen::Unchanged;
    }
  }
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0) removeStaleTemps(folder, name);
  BytesContent content(bytes);
  if (!replacing) {
    replaceNew(folder, name, content);
    return Chosen::Created;
  }
  TempFile temp(folder);
  if (!temp.create(name)) throw Failure(Stage::Open, systemError());
  writeTemp(temp, content);
  // Whatever the name holds by now, a rename replaces the name and follows nothing.
  if (!temp.publish(name, true)) throw Failure(Stage::Rename, systemError());
  return Chosen::Replaced;
}

}  // namespace safefile
