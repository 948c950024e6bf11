/*
 * Wraps the system calls around a replacement's write and flush, and turns their errors into
 * refusals and Failures. Because errno holds only the latest error, systemError has to run before
 * another call can change it.
 */
#include "data/writeSteps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "data/fileDescriptor.h"

namespace safefile {

bool renameKeepsIdentity(const struct stat& folder, const struct stat& file) {
  return file.st_nlink == 1 && ((folder.st_mode & S_ISVTX) == 0 || file.st_uid == ::geteuid());
}

FileRefusal systemError() {
  return FileRefusal::ofError(errno);
}

void failOpen(const Content& content, Stage stage, const FileRefusal& refusal) {
  throw Failure(stage, refusal, content.openFailure(refusal.words()).what());
}

void failFinish(const Content& content, Stage stage, const FileRefusal& refusal) {
  throw Failure(stage, refusal, content.finishFailure(refusal.words()).what());
}

bool syncFile(int fd) {
  int synced = 0;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  return synced == 0;
}

void startWriteback(int fd) {
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

FileSizeSignalIgnored::FileSizeSignalIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Remembered so that the destructor restores an action only when one was really replaced.
  installed_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
  if (installed_) ::sigaction(SIGXFSZ, &previous_, nullptr);
}

void BytesContent::writeTo(int fd) {
  // A short count means the write failed; reached_ keeps how far it got even though the next line
  // throws.
  reached_ = writeAll(fd, bytes_.data(), bytes_.size());
  if (reached_ < bytes_.size()) throw Failure(Stage::Write, systemError());
}

}  // namespace safefile
