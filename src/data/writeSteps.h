#ifndef QUELLON_DATA_WRITESTEPS_H
#define QUELLON_DATA_WRITESTEPS_H

#include <signal.h>
#include <sys/stat.h>

#include <cstddef>
#include <string_view>

#include "data/safeFile.h"

// The steps every write of safeFile.h shares: the failures it throws, the flush to the disk, the
// file-size signal, and a content of bytes at hand.
namespace safefile {

// Whether a write waits until the new bytes are on the disk (fsync) before it counts as done
// (and, on the rename way, before it replaces the target). Without it the rename still keeps the
// previous file on any failed write or crash of the process, but after a power loss the target
// may name a new file whose bytes never reached the disk. The wait costs 0.5 to 5 ms per save on
// the development disk; see bench/gridBench.cpp. replace() does not flush the folder: after a
// power loss a rename may be undone, leaving the previous file, but never a damaged one. A
// ReplaceBatch (safeFileBatch.h) waits once for many files and flushes each folder too.
inline constexpr bool SyncToDisk = true;

// Whether a new file renamed over `file` can take its place as the same file: `file` has one
// link (a rename would part it from its other names), and `folder` lets the user replace it (in
// a sticky folder, only the user's own files). Whether the user may write the folder is the
// caller's to know.
bool renameKeepsIdentity(const struct stat& folder, const struct stat& file);

// The refusal for the errno of the call that just failed.
FileRefusal systemError();

// Throws the failure of a replacement's own step, with the content's message for it.
[[noreturn]] void failOpen(const Content& content, Stage stage, const FileRefusal& refusal);
[[noreturn]] void failFinish(const Content& content, Stage stage, const FileRefusal& refusal);

// fsync, gone on after a signal. False with errno set.
bool syncFile(int fd);

// Starts writing the file's bytes to the disk without waiting for them, so that a later
// syncFile of it waits less, and the writing of many files overlaps. Only a hint: a failure
// shows at that syncFile.
void startWriteback(int fd);

// Ignores SIGXFSZ while it lives and then restores the previous action, so that a write beyond
// the file-size limit fails with EFBIG instead of ending the process.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored();
  ~FileSizeSignalIgnored();
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

// Bytes at hand as a content: a failed write throws a Failure of Stage::Write. The bytes must
// outlive it.
class BytesContent : public Content {
 public:
  explicit BytesContent(std::string_view bytes) : bytes_(bytes) {}

  void writeTo(int fd) override;
  std::size_t reached() const override { return reached_; }

 private:
  std::string_view bytes_;
  std::size_t reached_ = 0;
};

}  // namespace safefile

#endif
