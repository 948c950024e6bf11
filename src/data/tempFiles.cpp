#include "data/tempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/safeFile.h"
#include "data/wholeFile.h"

namespace safefile {

namespace {

// How many random names a temporary file tries before the replacement gives up.
constexpr int TempNameAttempts = 100;
// The value of TemporaryMark.
constexpr char MarkValue[] = "quellon";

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
  // Asked once: the name only has to differ from the others most of the time, as a taken name
  // is tried again.
  static const std::uint64_t process = static_cast<std::uint64_t>(::getpid());
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t random =
      mix(static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
          (process << 16) ^ ++counter);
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
  struct stat info {};
  if (::fstatat(folderFd, temp.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      info.st_uid != ::geteuid()) {
    return;
  }
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  FileRefusal refusal;
  const FileDescriptor fd = wholefile::openLooked(
      info,
      [&] {
        const int readable = ::openat(folderFd, temp.c_str(), O_RDONLY | flags);
        // A temporary file that took a write-only mode from its target.
        return readable >= 0 ? readable : ::openat(folderFd, temp.c_str(), O_WRONLY | flags);
      },
      refusal, true);
  if (!fd.valid() || !hasMark(fd.get()) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  // The name may have been given to another file since it was opened.
  struct stat again {};
  if (::fstatat(folderFd, temp.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
      again.st_dev != info.st_dev || again.st_ino != info.st_ino) {
    return;
  }
  ::unlinkat(folderFd, temp.c_str(), 0);
}

// The sweep of this thread's replacements, when one lives.
thread_local StaleTempSweep::Folders* currentSweep = nullptr;

// Gives `from` the name `to` unless `to` exists (then fails with EEXIST); where the file
// system cannot tell, a plain rename.
bool renameNoReplace(int folderFd, const std::string& from, const std::string& to) {
  if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0;
}

}  // namespace

struct StaleTempSweep::Folders {
  // Per folder (device, inode): the temporary names found when it was listed, by their start.
  std::map<std::pair<dev_t, ino_t>, std::unordered_map<std::string, std::vector<std::string>>>
      temps;
};

StaleTempSweep::StaleTempSweep() : folders_(std::make_unique<Folders>()) {
  currentSweep = folders_.get();
}

StaleTempSweep::~StaleTempSweep() {
  currentSweep = nullptr;
}

bool unnamedFilesUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

// Removes the temporary files of `name` that a killed replacement left in the folder: listed
// now, or once for the living sweep.
void removeStaleTemps(int folderFd, const std::string& name) {
  struct stat folder {};
  if (currentSweep != nullptr && ::fstat(folderFd, &folder) != 0) return;
  removeStaleTemps(folderFd, folder, name);
}

void removeStaleTemps(int folderFd, const struct stat& folder, const std::string& name) {
  const std::string prefix = tempPrefix(name);
  if (currentSweep == nullptr) {
    const auto own = [&prefix](const char* entry) { return isTempName(entry, prefix); };
    for (const std::string& temp : listTemps(folderFd, own)) removeIfStale(folderFd, temp);
    return;
  }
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

TempFile::~TempFile() {
  if (!name_.empty()) ::unlinkat(folderFd_, name_.c_str(), 0);
}

bool TempFile::create(const std::string& targetName) {
  prefix_ = tempPrefix(targetName);
  if (unnamedFilesUsable()) {
    fd_ = FileDescriptor(::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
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
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd_.valid()) {
      name_ = std::move(name);
      // Locked before it is marked, so that no other replacement ever sees it marked and
      // unlocked while this one runs.
      lock();
      markNow();
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool TempFile::publish(const std::string& targetName, bool replacing) {
  if (name_.empty()) {
    if (!replacing) return linkUnnamed(targetName);
    markNow();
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

void TempFile::markNow() {
  if (marked_) return;
  setMark(fd_.get());
  marked_ = true;
}

// A lock the file system does not support only means a stale file is never removed.
void TempFile::lock() {
  ::flock(fd_.get(), LOCK_EX | LOCK_NB);
}

bool TempFile::linkUnnamed(const std::string& name) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd_.get());
  return ::linkat(AT_FDCWD, procPath, folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace safefile
