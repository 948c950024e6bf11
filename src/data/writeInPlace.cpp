#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/fileDescriptor.h"
#include "data/safeFile.h"
#include "data/wholeFile.h"
#include "data/writePlace.h"
#include "data/writeSteps.h"

namespace safefile {

namespace {

// Opens the regular file `name` in the folder for writing, or creates it when there is none;
// `created` tells which, and `opened` receives the open file's status. Anything else at the name
// is refused before it is opened, so a FIFO or a device never blocks or receives a byte.
FileDescriptor openOrCreate(int folderFd, const std::string& name, bool& created,
                            struct stat& opened) {
  // An entry removed or made between the look and the open is looked at again, a few times.
  constexpr int Attempts = 8;
  for (int attempt = 1;; ++attempt) {
    created = false;
    FileRefusal refusal;
    FileDescriptor fd;
    if (::fstatat(folderFd, name.c_str(), &opened, AT_SYMLINK_NOFOLLOW) == 0) {
      fd = wholefile::openLooked(
          opened,
          [&] {
            return ::openat(folderFd, name.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
          },
          refusal);
      if (!fd.valid() && (refusal.kind == Refused::Folder || refusal.kind == Refused::NotRegular))
        throw Failure(Stage::Open, refusal);
    } else if (errno == ENOENT) {
      fd = FileDescriptor(::openat(folderFd, name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      created = fd.valid();
      if (!created) refusal = systemError();
      if (created && ::fstat(fd.get(), &opened) != 0) throw Failure(Stage::Open, systemError());
    } else {
      throw Failure(Stage::Open, systemError());
    }
    if (fd.valid()) return fd;
    if ((refusal.error != ENOENT && refusal.error != EEXIST) || attempt == Attempts) {
      throw Failure(Stage::Open, refusal);
    }
  }
}

}  // namespace

void writeInPlace(const std::filesystem::path& path, std::string_view bytes) {
  const FileSizeSignalIgnored fileSizeSignalIgnored;
  Place place;
  FileRefusal unplaced;
  if (!locate(path, place, unplaced)) throw Failure(Stage::Locate, unplaced);
  const int folderFd = place.folder.get();
  const std::string& name = place.name;

  bool created = false;
  struct stat opened {};
  const FileDescriptor fd = openOrCreate(folderFd, name, created, opened);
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

}  // namespace safefile
