#include "data/confinedOpen.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace confined {

namespace {

// As the kernel counts links followed in one lookup.
constexpr int MaxLinks = 40;
// Attempts of openat2 that a rename elsewhere in the tree can make fail with EAGAIN before the
// walk is used instead.
constexpr int KernelAttempts = 4;

// Set once the kernel says it has no openat2: every later open walks.
std::atomic<bool> kernelMissing{false};

FileDescriptor openKernel(int folder, std::string_view relative, int flags, int& error,
                          bool& refused) {
  const std::string path(relative);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < KernelAttempts; ++attempt) {
    const long fd = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
    if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
    error = errno;
    if (error == EINTR) {
      --attempt;
      continue;
    }
    if (error == ENOSYS) kernelMissing = true;
    if (error != EAGAIN) {
      refused = error == ENOSYS || error == EPERM;
      return FileDescriptor();
    }
  }
  refused = true;
  return FileDescriptor();
}

// Pushes the components of `path` on `pending`, the first one last (so that it is taken
// first). A name followed by "." or by '/' names a folder: the "." kept after it makes the open
// fail on anything else, as the kernel does.
void pushComponents(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && (part != "." || (!parts.empty() && parts.back() != ".")))
      parts.emplace_back(part);
    start = end + 1;
  }
  if (!path.empty() && path.back() == '/') parts.emplace_back(".");
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) pending.push_back(*part);
}

bool readLink(int fd, std::string& target, int& error) {
  target.assign(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(fd, "", target.data(), target.size());
  if (length < 0) {
    error = errno;
    return false;
  }
  if (static_cast<std::size_t>(length) >= target.size()) {
    error = ENAMETOOLONG;
    return false;
  }
  target.resize(static_cast<std::size_t>(length));
  return true;
}

bool sameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

FileDescriptor walkBeneath(int folder, std::string_view relative, int flags, int& error) {
  if (relative.empty()) {
    error = ENOENT;
    return FileDescriptor();
  }
  if (relative.front() == '/') {
    error = EXDEV;
    return FileDescriptor();
  }
  // The folders entered, below `folder`; a `..` leaves the last one, and may not leave `folder`.
  std::vector<FileDescriptor> entered;
  std::vector<std::string> pending;
  pushComponents(relative, pending);
  int links = 0;
  while (true) {
    const int parent = entered.empty() ? folder : entered.back().get();
    if (pending.empty()) pending.emplace_back(".");
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == "..") {
      if (entered.empty()) {
        error = EXDEV;
        return FileDescriptor();
      }
      entered.pop_back();
      continue;
    }
    FileDescriptor found(::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!found.valid() || ::fstat(found.get(), &info) != 0) {
      error = errno;
      return FileDescriptor();
    }
    if (S_ISLNK(info.st_mode)) {
      std::string target;
      if (++links > MaxLinks) {
        error = ELOOP;
        return FileDescriptor();
      }
      if (!readLink(found.get(), target, error)) return FileDescriptor();
      if (target.empty()) {
        error = ENOENT;
        return FileDescriptor();
      }
      if (target.front() == '/') {
        error = EXDEV;
        return FileDescriptor();
      }
      pushComponents(target, pending);
      continue;
    }
    if (!pending.empty()) {
      if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
        return FileDescriptor();
      }
      // "." names the folder it is in: entering it again would let one `..` too many pass.
      if (name != ".") entered.push_back(std::move(found));
      continue;
    }
    if ((flags & O_PATH) != 0) return found;
    // The last component opened for what the caller asked, without following a link: if it was
    // swapped for a link or another file since it was looked at, it is looked at again.
    FileDescriptor opened(
        ::openat(parent, name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (opened.valid() && sameFile(opened.get(), found.get())) return opened;
    if (!opened.valid() && errno != ELOOP) {
      error = errno;
      return FileDescriptor();
    }
    if (++links > MaxLinks) {
      error = ELOOP;
      return FileDescriptor();
    }
    pending.push_back(name);
  }
}

Tree::Tree(const std::filesystem::path& folder, Resolver resolver)
    : fd_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), resolver_(resolver) {
  if (!fd_.valid()) openError_ = errno;
}

FileDescriptor Tree::open(std::string_view relative, int flags, int& error) const {
  if (relative.empty() || !fd_.valid()) {
    error = relative.empty() ? ENOENT : openError_;
    return FileDescriptor();
  }
  if (resolver_ == Resolver::Kernel && !kernelMissing) {
    const int kernelFlags =
        (flags & O_PATH) != 0 ? O_PATH | O_CLOEXEC : flags | O_NOCTTY | O_CLOEXEC;
    bool refused = false;
    FileDescriptor fd = openKernel(fd_.get(), relative, kernelFlags, error, refused);
    if (fd.valid() || !refused) return fd;
  }
  return walkBeneath(fd_.get(), relative, flags, error);
}

}  // namespace confined
