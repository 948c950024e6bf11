#ifndef QUELLON_DATA_SAFEFILEBATCH_H
#define QUELLON_DATA_SAFEFILEBATCH_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "data/fileAttributes.h"
#include "data/safeFileFailure.h"
#include "data/writeSteps.h"

// Replacing many files in one run, each as replace() of safeFile.h replaces a file by rename,
// with one wait for the disk for many files instead of one per file. Each new file is written
// beside its target as replace() writes it (unnamed where the file system allows, locked while
// the batch holds it), with the target's owner, group, mode and attributes. Once a chunk of
// files is written they are flushed to the disk together (the writing of each is started as it
// is written, then each is waited for, by a few threads at once); only then does each get its
// temporary name (carrying TemporaryMark) and is renamed over its target, and each folder that
// got a file is flushed once. So a crash, a kill or a power loss at any point leaves each target
// with its old bytes or its new ones, whole, and at most a temporary file beside it, which the
// next replacement of the target removes as it removes a killed replacement's.
//
// The batch replaces only what replace() replaces by rename: an existing regular file with one
// link, in a folder the user may write (in a sticky folder, a file the user owns), that the user
// may write, whose identity the new file can take. Paths are walked as writePlace.h says; a path
// whose last name is a symbolic link is left to the caller. A target that is no longer the file
// that was looked at (the one the new bytes were made from) when its file is added or renamed,
// removed or replaced by another meanwhile, is never overwritten.
//
// While a batch lives SIGXFSZ is ignored, as in replace(); the previous action is restored when
// it goes. A batch holds, per file, its names, its temporary file's descriptor and its outcome,
// and per folder a descriptor: at most ChunkFiles files at a time, fewer when the process may
// open few descriptors (RLIMIT_NOFILE).
namespace safefile {

class ReplaceBatch {
 public:
  // What becomes of a file the batch does not replace itself. `alone`: the batch left the
  // target as it was and nothing of its own beside it, for the caller to replace it on its own
  // (with replace(), which reports what fails) by the bytes it is given, those given to add: a
  // target the batch does not take, or a step that failed (no new file could be made or given
  // the identity, a write, the flush or the rename failed). `refused`: the target is left as it
  // is, being no longer the file looked at (a failure of Refused::Replaced), or the new bytes
  // could not be read back for `alone` (the system's error).
  struct Outcome {
    std::function<void(std::string_view bytes)> alone;
    std::function<void(const Failure&)> refused;
  };

  // The most files written before they are flushed and renamed together.
  static constexpr std::size_t ChunkFiles = 4096;

  ReplaceBatch();
  // Files still waiting are given up: their temporary files removed, their targets left as
  // they were, their outcomes never called.
  ~ReplaceBatch();
  ReplaceBatch(const ReplaceBatch&) = delete;
  ReplaceBatch& operator=(const ReplaceBatch&) = delete;

  // Starts replacing the file at `target` by `bytes`: its new file is written now and waits to
  // be flushed and renamed with the others. `look` is the target as the caller looked at it,
  // through a descriptor of the file the bytes were made from. A file the batch does not take
  // has its outcome called before add returns, and so has one the batch refuses; the files
  // added before it are settled first, so that outcomes come in the order of the files. A file
  // that is already waiting in the batch (the same file by another name, or the same path
  // again, looked at before the first one's rename) is replaced once, by the first bytes: the
  // later add does nothing. The bytes are not kept: a file that fails later has them read back
  // from its new file. Throws std::bad_alloc, or what an outcome throws.
  void add(const std::filesystem::path& target, const TargetLook& look, std::string_view bytes,
           Outcome outcome);

  // Whether files wait to be settled.
  bool waiting() const;

  // Flushes the waiting files, renames each over its target, flushes their folders, then calls
  // the outcome of each file it did not replace, in the order they were added. Done at once
  // when a chunk is full, and when add refuses or leaves a file. A folder whose flush fails is
  // not reported: its files are in place, as after replace(), which flushes no folder. Throws
  // what an outcome throws; the later files' outcomes are then not called.
  void settle();

 private:
  struct Folder;
  struct Entry;

  // The folder of `text` (a path) and the name in it, from the folders already walked or by a
  // walk; false when the path is no place the batch writes.
  bool place(const std::string& text, std::size_t& folder, std::string& name);
  void leave(Outcome& outcome, std::string_view bytes);

  FileSizeSignalIgnored fileSizeSignalIgnored_;
  std::size_t chunk_;
  std::vector<std::unique_ptr<Folder>> folders_;
  std::vector<Entry> entries_;
  bool settling_ = false;
};

}  // namespace safefile

#endif
