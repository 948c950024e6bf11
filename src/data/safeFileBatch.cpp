#include "data/safeFileBatch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "data/fileDescriptor.h"
#include "data/safeFile.h"
#include "data/tempFiles.h"
#include "data/writePlace.h"

namespace safefile {

namespace {

// Descriptors left to the rest of the process (its standard streams, the files it reads, the
// folders it walks) when a chunk's size is chosen from the process's limit.
constexpr rlim_t OtherDescriptors = 32;

// Each waiting file holds its temporary file's descriptor and, at worst, its folder's: a chunk
// takes at most half of the descriptors the process may still open.
std::size_t chunkFiles() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return ReplaceBatch::ChunkFiles;
  }
  const rlim_t room = limit.rlim_cur > OtherDescriptors ? limit.rlim_cur - OtherDescriptors : 0;
  return static_cast<std::size_t>(
      std::clamp<rlim_t>(room / 2, 1, static_cast<rlim_t>(ReplaceBatch::ChunkFiles)));
}

// Reads `size` bytes from `offset` on, going on after a signal or a short read; how many it
// read, errno telling why when fewer (EIO for a file shorter than that).
std::size_t readAt(int fd, char* bytes, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The flushes of a chunk are waited for by a few threads at once: a file system ends each with
// a flush of the disk's cache, which waits that run together share. Fewer threads for a small
// chunk, none besides the caller's for one of a few files.
constexpr std::size_t SyncThreads = 4;
constexpr std::size_t FilesPerSyncThread = 16;

// Flushes every file in `fds`, setting `failed` for each whose flush failed.
void syncEach(const std::vector<int>& fds, std::vector<char>& failed) {
  failed.assign(fds.size(), 0);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < fds.size();) failed[i] = !syncFile(fds[i]);
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min(SyncThreads, fds.size() / FilesPerSyncThread + 1) - 1;
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (...) {
      break;  // the threads already started and this one do the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

// A folder files are replaced in, reached by walking the path before the last '/' of theirs.
struct ReplaceBatch::Folder {
  std::string path;   // the text before the file's name, '/' included ("" for the working folder)
  FileDescriptor fd;  // O_PATH
  struct stat status {};
  bool writable = false;
  bool replaced = false;  // a file was renamed into it since it was last flushed
};

// A file whose new bytes wait, written, to be flushed and renamed.
struct ReplaceBatch::Entry {
  std::size_t folder = 0;
  std::string name;
  struct stat target {};  // the file the new one is to replace
  std::unique_ptr<TempFile> temp;
  std::size_t size = 0;  // of the new bytes
  Outcome outcome;
  enum class End { Waiting, Replaced, Alone, Refused } end = End::Waiting;
  // Alone: the new bytes, read back. Refused: why.
  std::string bytes;
  Stage stage = Stage::Rename;
  FileRefusal refusal = FileRefusal::of(Refused::Replaced);
};

ReplaceBatch::ReplaceBatch() : chunk_(chunkFiles()) {}

ReplaceBatch::~ReplaceBatch() = default;

bool ReplaceBatch::waiting() const {
  return !entries_.empty();
}

bool ReplaceBatch::place(const std::string& text, std::size_t& folder, std::string& name) {
  const std::size_t slash = text.rfind('/');
  const std::string path = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  // The last folders first: a run replaces the files of one folder after another.
  for (std::size_t i = folders_.size(); i-- > 0;) {
    if (folders_[i]->path == path) {
      folder = i;
      return true;
    }
  }
  Place walked;
  FileRefusal refusal;
  // A link as the last name leads to another name, maybe in another folder: not the batch's.
  if (!locate(text, walked, refusal) || walked.name != name) return false;
  auto found = std::make_unique<Folder>();
  found->path = path;
  found->fd = std::move(walked.folder);
  if (::fstat(found->fd.get(), &found->status) != 0) return false;
  found->writable = ::faccessat(found->fd.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
  folders_.push_back(std::move(found));
  folder = folders_.size() - 1;
  return true;
}

void ReplaceBatch::leave(Outcome& outcome, std::string_view bytes) {
  settle();
  if (outcome.alone) outcome.alone(bytes);
}

void ReplaceBatch::add(const std::filesystem::path& target, const TargetLook& look,
                       std::string_view bytes, Outcome outcome) {
  if (entries_.size() >= chunk_) settle();
  const bool waitingAlready = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return sameFile(e.target, look.status);
  });
  if (waitingAlready) return;

  Entry entry;
  std::size_t folderIndex = 0;
  if (!place(target.native(), folderIndex, entry.name)) return leave(outcome, bytes);
  const Folder& folder = *folders_[folderIndex];
  const int folderFd = folder.fd.get();
  const std::string& name = entry.name;
  struct stat& previous = entry.target;
  if (::fstatat(folderFd, name.c_str(), &previous, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(previous.st_mode)) {
    return leave(outcome, bytes);
  }
  if (!sameFile(previous, look.status)) {
    settle();
    if (outcome.refused) outcome.refused(Failure(Stage::Open, FileRefusal::of(Refused::Replaced)));
    return;
  }
  const bool renameAllowed = folder.writable && renameKeepsIdentity(folder.status, previous) &&
                             ::faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) == 0;
  if (!renameAllowed) return leave(outcome, bytes);

  removeStaleTemps(folderFd, folder.status, name);
  entry.temp = std::make_unique<TempFile>(folderFd);
  if (!entry.temp->create(name) || !takeIdentity(entry.temp->fd(), previous, look.attributes)) {
    entry.temp.reset();
    return leave(outcome, bytes);
  }
  entry.temp->markNow();
  BytesContent content(bytes);
  try {
    content.writeTo(entry.temp->fd());
  } catch (const Failure&) {
    entry.temp.reset();
    return leave(outcome, bytes);
  }
  if (SyncToDisk) startWriteback(entry.temp->fd());
  entry.size = bytes.size();
  entry.folder = folderIndex;
  entry.outcome = std::move(outcome);
  entries_.push_back(std::move(entry));
}

void ReplaceBatch::settle() {
  if (settling_ || entries_.empty()) return;
  settling_ = true;
  std::vector<Entry> chunk = std::move(entries_);
  entries_.clear();
  std::vector<std::unique_ptr<Folder>> folders = std::move(folders_);
  folders_.clear();

  // Every new file on the disk before any takes its target's name: their writing was started
  // as each was written, so the waits are short and overlap.
  if (SyncToDisk) {
    std::vector<int> fds;
    fds.reserve(chunk.size());
    for (const Entry& entry : chunk) fds.push_back(entry.temp->fd());
    std::vector<char> failed;
    syncEach(fds, failed);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      if (failed[i]) chunk[i].end = Entry::End::Alone;
    }
  }
  for (Entry& entry : chunk) {
    if (entry.end != Entry::End::Waiting) continue;
    Folder& folder = *folders[entry.folder];
    // The target must still be the file looked at: one put at its name since is not
    // overwritten.
    struct stat now {};
    if (::fstatat(folder.fd.get(), entry.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(now, entry.target)) {
      entry.end = Entry::End::Refused;
      continue;
    }
    if (!entry.temp->publish(entry.name, true)) {
      entry.end = Entry::End::Alone;
      continue;
    }
    entry.end = Entry::End::Replaced;
    folder.replaced = true;
  }
  if (SyncToDisk) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (!folders[i]->replaced) continue;
      const FileDescriptor listed(
          ::openat(folders[i]->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (listed.valid()) {
        syncFile(listed.get());
        continue;
      }
      // A folder the user may write but not read: its file system is flushed instead, through
      // one of the files renamed into it.
      for (const Entry& entry : chunk) {
        if (entry.folder == i && entry.end == Entry::End::Replaced) {
          ::syncfs(entry.temp->fd());
          break;
        }
      }
    }
  }
  // What the caller writes on its own, read back before the new file goes; then closed (and
  // unlocked), a temporary file that kept its temporary name removed.
  for (Entry& entry : chunk) {
    if (entry.end == Entry::End::Alone) {
      entry.bytes.resize(entry.size);
      if (readAt(entry.temp->fd(), &entry.bytes[0], entry.size, 0) != entry.size) {
        entry.end = Entry::End::Refused;
        entry.stage = Stage::Read;
        entry.refusal = FileRefusal::ofError(errno);
        entry.bytes.clear();
      }
    }
    entry.temp.reset();
  }
  // The last folder stays open for the files that follow it.
  if (!folders.empty()) {
    folders.back()->replaced = false;
    folders_.push_back(std::move(folders.back()));
  }
  settling_ = false;

  for (Entry& entry : chunk) {
    if (entry.end == Entry::End::Alone && entry.outcome.alone) entry.outcome.alone(entry.bytes);
    if (entry.end == Entry::End::Refused && entry.outcome.refused) {
      entry.outcome.refused(Failure(entry.stage, entry.refusal));
    }
  }
}

}  // namespace safefile
