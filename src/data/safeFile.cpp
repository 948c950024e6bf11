#include "data/safeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "data/fileAttributes.h"
#include "data/fileDescriptor.h"
#include "data/tempFiles.h"
#include "data/wholeFile.h"
#include "data/writePlace.h"
#include "data/writeSteps.h"

namespace fs = std::filesystem;

namespace safefile {

namespace {

// The largest file replaced in place. Its bytes are held in memory to be put back on a
// failure; a level file is a few KiB, so anything near this size is no level.
constexpr std::size_t InPlaceLimit = std::size_t{64} << 20;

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
  struct stat opened = previous;
  FileRefusal unopened;
  const FileDescriptor fd = wholefile::openLooked(
      opened,
      [&] {
        return ::openat(folderFd, name.c_str(),
                        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      },
      unopened, true);
  if (!fd.valid()) failOpen(content, Stage::Open, unopened);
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

}  // namespace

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
  struct stat folderInfo {};
  const bool renameAllowed = folderWritable && ::fstat(folderFd.get(), &folderInfo) == 0 &&
                             renameKeepsIdentity(folderInfo, previous);
  if (renameAllowed && replaceByRename(folderFd.get(), name, previous, content)) return;
  replaceInPlace(folderFd.get(), name, previous, content);
}

void replaceWithBytes(const fs::path& target, std::string_view bytes) {
  BytesContent content(bytes);
  replace(target, content);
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
    if (wholefile::holdsBytes(folder, name, previous, bytes)) return Chosen::Unchanged;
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
