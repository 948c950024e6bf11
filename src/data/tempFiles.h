#ifndef QUELLON_DATA_TEMPFILES_H
#define QUELLON_DATA_TEMPFILES_H

#include <sys/stat.h>

#include <string>

#include "data/fileDescriptor.h"

// The new files a replacement writes in its target's folder before they take the target's name,
// and the removal of those a killed replacement left: the names, the mark and the locks that
// safeFile.h describes.
namespace safefile {

// Whether unnamed files (O_TMPFILE) can be linked into a folder: only through /proc/self/fd.
bool unnamedFilesUsable();

// Removes the temporary files of `name` that a killed replacement left in the folder: those
// whose name checks, that carry the mark, belong to the user and are locked by no running
// replacement. The folder is listed now, or once for this thread's living StaleTempSweep.
void removeStaleTemps(int folderFd, const std::string& name);
// The same for a caller that has the folder's status (fstat) at hand.
void removeStaleTemps(int folderFd, const struct stat& folder, const std::string& name);

// A new file in the target's folder that holds the new bytes until it takes the target's name.
// It is unnamed (O_TMPFILE) where the file system has unnamed files, so that a killed
// replacement leaves nothing behind, and gets a temporary name only just before the rename.
// Elsewhere it is named from the start. It is locked (flock) while it lives and marked while
// it has a temporary name, so a later replacement tells a live temporary file from one a
// killed replacement left, and either from a user's file (see removeStaleTemps). It is made with
// mode 0666, so the process umask and the folder's default ACL apply as for any new file, and
// opened for reading too, so its bytes can be read back. Removed, if it has a temporary name,
// when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(int folderFd) : folderFd_(folderFd) {}
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // False with errno set when no file can be made.
  bool create(const std::string& targetName);

  int fd() const { return fd_.get(); }

  // Gives the file the target's name: a new name is linked (failing if the name has come to
  // exist), an existing one replaced by rename. False with errno set on failure.
  bool publish(const std::string& targetName, bool replacing);

  // Marks the file now rather than as it gets its temporary name, so that the mark reaches the
  // disk with its bytes when the file is flushed before publish.
  void markNow();

 private:
  void lock();
  bool linkUnnamed(const std::string& name);

  int folderFd_;
  FileDescriptor fd_;
  std::string name_;  // empty while the file has no temporary name
  std::string prefix_;
  bool marked_ = false;
};

}  // namespace safefile

#endif
