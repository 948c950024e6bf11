// libFuzzer target for opening files beneath a tree (data/confinedOpen.h): the walk, which
// follows each link itself, against the kernel's openat2 with RESOLVE_BENEATH.
//
// The input is a list of lines, each a step on a tree made anew in the workspace:
//   d PATH           makes a folder
//   f PATH           makes a file holding PATH
//   p PATH, s PATH   makes a FIFO, a socket
//   l PATH TARGET    makes a symbolic link to TARGET (the rest of the line, anything)
//   r PATH NEWPATH   renames PATH to NEWPATH (so a name is swapped between two opens)
//   ? PATH           opens PATH (the rest of the line) beneath the tree with each resolver and
//                    with walkBeneath, for reading, for writing, as a folder and with O_PATH
//                    (never blocking, and nothing is written)
// PATH and NEWPATH are made beneath the tree only, never through a link; a step that cannot be
// made is skipped. Next to the tree lies a folder with a file in it, where links and `..` may
// lead. Besides a crash or a sanitizer report, a broken promise is a finding:
//   - the walk and walkBeneath open the same file as the kernel (by device and inode), or fail
//     with the same error;
//   - nothing opened is outside the tree, also (checked once a process) while another thread
//     swaps a file and a folder of a tree for links that lead out, over and over, as both
//     resolvers open through them.
// Paths of PATH_MAX bytes or more, which the kernel refuses whole, and paths holding a NUL
// byte, which the kernel's open reads only up to that byte, are not compared.
#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "data/confinedOpen.h"
#include "data/fileDescriptor.h"
#include "toolFuzz.h"

namespace fs = std::filesystem;
using toolfuzz::check;

namespace {

// At most this many steps of each kind are taken from one input, so that each runs quickly.
constexpr int MaxMade = 48;
constexpr int MaxOpened = 32;

struct Space {
  fs::path tree;
  fs::path outside;
  struct stat secret {};
  struct stat parent {};

  Space() : tree(toolfuzz::workspace().file("confined/tree")) {
    outside = tree.parent_path() / "outside";
    fs::create_directories(outside);
    toolfuzz::writeFile(outside / "secret", "secret");
    check(::stat((outside / "secret").c_str(), &secret) == 0 &&
              ::stat(tree.parent_path().c_str(), &parent) == 0,
          "cannot make the folder beside the tree");
    // A tree that cannot be opened fails every open with its error.
    int error = 0;
    check(!confined::Tree(tree.parent_path() / "missing").open("a", O_RDONLY, error).valid() &&
              error == ENOENT,
          "a missing tree opened a file");
  }
};

Space& space() {
  static Space made;
  return made;
}

// The folder that holds the last component of `path` beneath `root`, opened without following
// any link, and that component; none for a path that is not plainly beneath the tree.
std::optional<FileDescriptor> parentOf(int root, std::string_view path, std::string& leaf) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
      return std::nullopt;
    parts.emplace_back(part);
    start = end + 1;
  }
  leaf = parts.back();
  FileDescriptor folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    folder = FileDescriptor(
        ::openat(folder.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return std::nullopt;
  }
  return folder;
}

void make(int root, char kind, std::string_view path, std::string_view rest) {
  std::string leaf;
  const std::optional<FileDescriptor> folder = parentOf(root, path, leaf);
  if (!folder) return;
  const int at = folder->get();
  switch (kind) {
    case 'd':
      ::mkdirat(at, leaf.c_str(), 0755);
      break;
    case 'p':
      ::mkfifoat(at, leaf.c_str(), 0644);
      break;
    case 's': {
      // bind() takes a path: the folder's through /proc, which names no link of the tree.
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = "/proc/self/fd/" + std::to_string(at) + "/" + leaf;
      if (name.size() >= sizeof address.sun_path) return;
      name.copy(address.sun_path, name.size());
      const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (socket.valid())
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
      break;
    }
    case 'f': {
      const FileDescriptor file(
          ::openat(at, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      if (file.valid() && ::write(file.get(), path.data(), path.size()) < 0) return;
      break;
    }
    case 'l':
      if (rest.find('\0') == std::string_view::npos)
        ::symlinkat(std::string(rest).c_str(), at, leaf.c_str());
      break;
    case 'r': {
      std::string newLeaf;
      const std::optional<FileDescriptor> newFolder = parentOf(root, rest, newLeaf);
      if (newFolder) ::renameat(at, leaf.c_str(), newFolder->get(), newLeaf.c_str());
      break;
    }
  }
}

// What one open gave: the error, or 0 and the file opened.
struct Opened {
  int error = 0;
  struct stat info {};
};

Opened openedBy(const FileDescriptor& fd, int error, const std::string& what) {
  Opened opened;
  if (!fd.valid()) {
    opened.error = error;
    return opened;
  }
  check(::fstat(fd.get(), &opened.info) == 0, what + ": cannot look at what was opened");
  return opened;
}

std::string shown(const Opened& opened) {
  if (opened.error == 0) return "opened inode " + std::to_string(opened.info.st_ino);
  return "refused it with " + std::to_string(opened.error) + " (" + std::strerror(opened.error) +
         ")";
}

bool same(const Opened& a, const Opened& b) {
  if (a.error != 0 || b.error != 0) return a.error == b.error;
  return a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino;
}

void compare(const confined::Tree& kernel, const confined::Tree& walk, std::string_view path) {
  if (path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos) return;
  const Space& s = space();
  for (const int flags : {O_RDONLY | O_NONBLOCK, O_WRONLY | O_NONBLOCK,
                          O_RDONLY | O_DIRECTORY | O_NONBLOCK, O_PATH}) {
    const std::string what = "'" + std::string(path) + "' with flags " + std::to_string(flags);
    int error = 0;
    FileDescriptor fd = kernel.open(path, flags, error);
    const Opened byKernel = openedBy(fd, error, what);
    fd = walk.open(path, flags, error);
    const Opened byWalk = openedBy(fd, error, what);
    fd = confined::walkBeneath(walk.fd(), path, flags, error);
    const Opened beneath = openedBy(fd, error, what);
    check(same(byKernel, byWalk),
          what + ": the kernel " + shown(byKernel) + ", the walk " + shown(byWalk));
    check(same(byWalk, beneath),
          what + ": the walk " + shown(byWalk) + ", walkBeneath " + shown(beneath));
    if (byKernel.error != 0) continue;
    const auto is = [&byKernel](const struct stat& other) {
      return byKernel.info.st_dev == other.st_dev && byKernel.info.st_ino == other.st_ino;
    };
    check(!is(s.secret) && !is(s.parent), what + ": opened outside the tree");
  }
}

// Opens through names another thread keeps swapping (renameat2 with RENAME_EXCHANGE) between a
// file and a link out of the tree, and between a folder and a link out: each open gives what is
// inside, or fails. The renames also make openat2 fail with EAGAIN now and then as it resolves
// `..`, which it retries. Once a process.
void checkSwapsOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  const Space& s = space();
  const fs::path tree = s.tree.parent_path() / "swapped";
  fs::create_directories(tree / "sub");
  toolfuzz::writeFile(tree / "x", "inside");
  toolfuzz::writeFile(tree / "sub/secret", "inside");
  fs::create_symlink("../outside/secret", tree / "x-out");
  fs::create_symlink("../outside", tree / "sub-out");
  const confined::Tree kernel(tree, confined::Resolver::Kernel);
  const confined::Tree walk(tree, confined::Resolver::Walk);
  std::atomic<bool> stop{false};
  std::thread swapper([&tree, &stop] {
    while (!stop) {
      ::renameat2(AT_FDCWD, (tree / "x").c_str(), AT_FDCWD, (tree / "x-out").c_str(),
                  RENAME_EXCHANGE);
      ::renameat2(AT_FDCWD, (tree / "sub").c_str(), AT_FDCWD, (tree / "sub-out").c_str(),
                  RENAME_EXCHANGE);
    }
  });
  const auto join = [&stop, &swapper] {
    stop = true;
    swapper.join();
  };
  for (int round = 0; round < 4000; ++round) {
    for (const char* path : {"x", "sub/secret", "sub/../x", "sub/../sub/../sub/../sub/../x"}) {
      for (const confined::Tree* resolver : {&kernel, &walk}) {
        int error = 0;
        const FileDescriptor fd = resolver->open(path, O_RDONLY, error);
        struct stat info {};
        if (fd.valid() && ::fstat(fd.get(), &info) == 0 && info.st_dev == s.secret.st_dev &&
            info.st_ino == s.secret.st_ino) {
          join();
          toolfuzz::fail(std::string("'") + path + "' opened outside the tree as it was swapped");
        }
      }
    }
  }
  join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkSwapsOnce();
  const Space& s = space();
  std::error_code ignored;
  fs::remove_all(s.tree, ignored);
  check(!fs::exists(s.tree) && fs::create_directory(s.tree), "cannot make the tree anew");
  const FileDescriptor root(::open(s.tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  check(root.valid(), "cannot open the tree");
  const confined::Tree kernel(s.tree, confined::Resolver::Kernel);
  const confined::Tree walk(s.tree, confined::Resolver::Walk);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  int made = 0;
  int opened = 0;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.size() < 2 || line[1] != ' ') continue;
    const std::string_view argument = line.substr(2);
    if (line[0] == '?') {
      if (++opened <= MaxOpened) compare(kernel, walk, argument);
      continue;
    }
    if (++made > MaxMade) continue;
    const std::size_t blank = argument.find(' ');
    make(root.get(), line[0], argument.substr(0, blank),
         blank == std::string_view::npos ? std::string_view() : argument.substr(blank + 1));
  }
  return 0;
}
