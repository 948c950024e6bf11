#ifndef QUELLON_TESTS_DATA_DATATESTSUPPORT_H
#define QUELLON_TESTS_DATA_DATATESTSUPPORT_H

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "data/brickData.h"
#include "data/data.h"
#include "testFiles.h"

namespace datatest {

// One brick placed at a cell, column before row.
struct Cell {
  std::uint64_t column;
  std::uint64_t row;
  std::uint32_t category;
  std::uint32_t subCategory;
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

inline Pairs pairsOf(const MatrixTemp2D<BrickData>& matrix) {
  Pairs pairs;
  for (const BrickData& brick : matrix.data) pairs.emplace_back(brick.category, brick.subCategory);
  return pairs;
}

// The writer's messages.
inline std::string saveOpenError(const std::filesystem::path& path) {
  return "Error: couldn't open '" + path.u8string() +
         "' file in order to save a grid of quellon.\n";
}

inline std::string saveWriteError(const std::filesystem::path& path, std::uint64_t column,
                                  std::uint64_t row) {
  return "Error couldn't write '" + path.u8string() +
         "' file grid date with width: " + std::to_string(column) + " and height " +
         std::to_string(row) + " .\n";
}

// Every cell of a 20 x 15 grid holds a brick; `bytes` gets the lines of its file, in order.
inline GridData fullGrid(std::string& bytes) {
  GridData grid(20, 15);
  bytes.clear();
  for (std::uint64_t row = 0; row < 15; ++row) {
    for (std::uint64_t column = 0; column < 20; ++column) {
      const auto category = static_cast<std::uint32_t>(1 + (row * 20 + column) % 8);
      const auto sub = static_cast<std::uint32_t>(row * 1000 + column);
      grid.changeSquare(column, row, BrickData(category, sub));
      bytes += std::to_string(row) + " " + std::to_string(column) + " " + std::to_string(category) +
               " " + std::to_string(sub) + "\n";
    }
  }
  return grid;
}

// The write-failure message of saving fullGrid to `path` when only `limit` bytes fit: it names
// the cell whose line holds the first byte that does not fit.
inline std::string fullGridWriteError(const std::filesystem::path& path, std::size_t limit) {
  std::string bytes;
  fullGrid(bytes);
  std::size_t index = 0;
  for (std::size_t lineStart = 0;; ++index) {
    const std::size_t lineEnd = bytes.find('\n', lineStart) + 1;
    if (lineEnd > limit) break;
    lineStart = lineEnd;
  }
  return saveWriteError(path, index % 20, index / 20);
}

// For a child process: a write beyond `limit` bytes of a file raises SIGXFSZ, whose default
// action ends the process, unless the code under test ignores it.
inline void setFileSizeLimit(rlim_t limit) {
  const rlimit fileSize{limit, limit};
  if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) throw std::logic_error("setrlimit");
}

// For a child process: a write beyond `limit` bytes of a file fails with EFBIG, as on a full
// disk (SIGXFSZ, which would end the process, is ignored).
inline void limitFileSize(rlim_t limit) {
  ::signal(SIGXFSZ, SIG_IGN);
  setFileSizeLimit(limit);
}

// The system calls a child may make, to stand for a file system or an end of the process.
struct Syscalls {
  bool unnamedFiles = true;  // false: open(O_TMPFILE) fails as on a file system without them
  std::vector<long> killAt;  // the process is killed when it makes one of these
};

#if defined(__x86_64__)
inline constexpr std::uint32_t ThisArch = AUDIT_ARCH_X86_64;
inline const std::vector<long> RenameCalls = {SYS_rename, SYS_renameat, SYS_renameat2};
#elif defined(__aarch64__)
inline constexpr std::uint32_t ThisArch = AUDIT_ARCH_AARCH64;
inline const std::vector<long> RenameCalls = {SYS_renameat, SYS_renameat2};
#else
inline const std::vector<long> RenameCalls;
#endif
inline const std::vector<long> SyncCalls = {SYS_fsync, SYS_fdatasync};

inline bool canFilterSyscalls() {
#if defined(__x86_64__) || defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

// Installs a seccomp filter that makes the system calls behave as `syscalls` says.
inline void restrictSyscalls(const Syscalls& syscalls) {
#if defined(__x86_64__) || defined(__aarch64__)
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (long call : syscalls.killAt) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  if (!syscalls.unnamedFiles) {
    // openat's flags are its third argument; their low 32 bits come first (little-endian).
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    throw std::logic_error("seccomp");
  }
#else
  (void)syscalls;
  throw std::logic_error("no seccomp filter for this processor");
#endif
}

using testfiles::readBytes;
using testfiles::TempDir;
using testfiles::writeBytes;

// The names in a folder, hidden ones included (a leftover temporary file would show here).
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The names in a folder that are not among `before`, hidden ones included.
inline std::set<std::string> namesAddedSince(const std::filesystem::path& folder,
                                             const std::set<std::string>& before) {
  std::set<std::string> added;
  for (const std::string& name : namesIn(folder)) {
    if (before.count(name) == 0) added.insert(name);
  }
  return added;
}

// Sets the extended attribute `name` of `path` itself (a link is not followed).
inline void setAttribute(const std::filesystem::path& path, const std::string& name,
                         const std::string& value) {
  if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
    throw std::runtime_error("cannot set " + name + " on " + path.string());
  }
}

// For a child process of runInChild: runs `body` and throws std::logic_error when the process's
// peak memory grew by more than 512 MiB meanwhile. Outside AddressSanitizer (which reserves
// terabytes of address space) the address space is limited to that too, so that a runaway
// allocation fails at once.
template <typename Body>
auto withinMemoryBound(Body body) {
  constexpr rlim_t Bound = 512u << 20;
#if !defined(__SANITIZE_ADDRESS__)
  const rlimit memory{Bound, Bound};
  if (::setrlimit(RLIMIT_AS, &memory) != 0) throw std::logic_error("setrlimit");
#endif
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  auto result = body();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  if (static_cast<rlim_t>(after.ru_maxrss - before.ru_maxrss) * 1024 > Bound)
    throw std::logic_error("memory grew");
  return result;
}

// How a child process started by runInChild ended.
struct ChildResult {
  bool finished = false;  // the body returned (or threw std::runtime_error) in time
  int signal = 0;         // the signal that ended the child, 0 if none; SIGALRM: out of time
  std::string text;       // what the body returned, or the message it threw
};

// Runs `body` in a forked child process (one that may change its user, limits or allowed
// system calls) and gives back its text. The child is killed after `seconds`, so a body that
// blocks ends the test instead of hanging it. A body that throws anything but
// std::runtime_error counts as a failed setup: finished is false.
inline ChildResult runInChild(const std::function<std::string()>& body, unsigned seconds = 30) {
  ChildResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (child == 0) {
    ::close(fds[0]);
    ::alarm(seconds);
    const rlimit noCore{0, 0};  // a child killed on purpose leaves no core file
    ::setrlimit(RLIMIT_CORE, &noCore);
    int status = 0;
    std::string text;
    try {
      text = body();
    } catch (const std::runtime_error& error) {
      text = error.what();
    } catch (const std::exception& error) {
      text = error.what();
      status = 3;
    } catch (...) {
      status = 3;
    }
    const ssize_t written = ::write(fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? status : 4);
  }
  ::close(fds[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.text.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return result;
  result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace datatest

#endif
