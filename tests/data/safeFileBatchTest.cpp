// Replacing many files as one batch: which files the batch replaces itself and which it leaves
// to the caller or refuses, what it leaves in the folder either way (the target's identity, no
// temporary file, a killed batch's temporary file removed), the order in which it reports, and
// its chunks under a small descriptor limit. Each batch runs in a child process, with umask 022
// and the limits its case sets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/fileDescriptor.h"
#include "data/safeFile.h"
#include "data/safeFileBatch.h"
#include "dataTestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string OldBytes = "3 3 3 3\n0 0 1 0\n";
const std::string NewBytes = "0 0 1 0\n3 3 3 3\n";
const std::string OtherBytes = "7 7 7 7\n";
constexpr uid_t AnotherUser = 4001;

// The file at `path` as a command looks at the file it read.
safefile::TargetLook lookAtFile(const fs::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  safefile::TargetLook look;
  if (!fd.valid() || !safefile::lookAt(fd.get(), look)) throw std::logic_error("look");
  return look;
}

// What the batch did with each file, in the order it said so: "NAME alone" (with " [other
// bytes]" when it was not given NewBytes to write) or "NAME refused: REASON", with "+" after an
// outcome that came before the file's own add returned.
class Log {
 public:
  safefile::ReplaceBatch::Outcome outcomeOf(const std::string& name) {
    return {[this, name](std::string_view bytes) {
              entries_ +=
                  name + " alone" + (bytes == NewBytes ? "" : " [other bytes]") + marker(name);
            },
            [this, name](const safefile::Failure& failure) {
              entries_ += name + " refused: " + failure.what() + marker(name);
            }};
  }
  void adding(const std::string& name) { adding_ = name; }
  const std::string& text() const { return entries_; }

 private:
  std::string marker(const std::string& name) const { return name == adding_ ? "+\n" : "\n"; }
  std::string entries_;
  std::string adding_;
};

void add(safefile::ReplaceBatch& batch, Log& log, const fs::path& path,
         const safefile::TargetLook& look, const std::string& bytes) {
  const std::string name = path.filename().string();
  log.adding(name);
  batch.add(path, look, bytes, log.outcomeOf(name));
  log.adding("");
}

// The value of the attribute `name` of the file itself; "" when it has none.
std::string attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
}

// Runs `body` in a child with umask 022 and gives its text.
datatest::ChildResult inChild(const std::function<std::string()>& body) {
  return datatest::runInChild([&] {
    ::umask(022);
    return body();
  });
}

// A batch killed as it renames its first file leaves that file's temporary file, marked.
std::string leaveKilledBatchTemp(const fs::path& dir, const fs::path& target) {
  if (!datatest::canFilterSyscalls()) throw std::logic_error("no seccomp");
  const auto before = datatest::namesIn(dir);
  const safefile::TargetLook look = lookAtFile(target);
  const datatest::ChildResult result = datatest::runInChild([&] {
    safefile::ReplaceBatch batch;
    Log log;
    add(batch, log, target, look, NewBytes);
    datatest::Syscalls killed;
    killed.killAt = datatest::RenameCalls;
    datatest::restrictSyscalls(killed);
    batch.settle();
    return std::string();
  });
  if (result.signal != SIGSYS) throw std::logic_error("the batch was not killed");
  const std::set<std::string> left = datatest::namesAddedSince(dir, before);
  if (left.size() != 1 ||
      ::lgetxattr((dir / *left.begin()).c_str(), safefile::TemporaryMark, nullptr, 0) < 0) {
    throw std::logic_error("the killed batch left no marked temporary file");
  }
  return *left.begin();
}

// --- One file and what happens around it --------------------------------------------------

// What becomes of the target.
enum class Left { NewBytes, OldBytes, OtherBytes, Nothing };

struct BatchCase {
  const char* name;
  // Makes the target dir/castle.grid (holding OldBytes) and what is around it; gives the names
  // of the files the batch is to remove.
  std::function<std::set<std::string>(const fs::path& dir)> prepare;
  // Another program at work after the look at the target and before the add, or after the add
  // and before the settle.
  std::function<void(const fs::path& dir)> beforeAdd;
  std::function<void(const fs::path& dir)> beforeSettle;
  // Undoes what the case did, after the batch, so that the folder can be removed.
  std::function<void(const fs::path& dir)> cleanUp;
  const char* log;  // what the batch said
  Left left;
  rlim_t sizeLimit = RLIM_INFINITY;
  bool needsRoot = false;
  bool needsSeccomp = false;
};

void writeOld(const fs::path& dir) {
  datatest::writeBytes(dir / "castle.grid", OldBytes);
}

// Sets or clears the target's immutable flag (which only root may change): the system then
// refuses to rename anything over it.
void makeImmutable(const fs::path& path, bool immutable) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  int flags = 0;
  if (!fd.valid() || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
    throw std::logic_error("no file flags here");
  }
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0) throw std::logic_error("immutable");
}

// Another file renamed over the target, as an editor's save or a git checkout replaces it.
void replaceTarget(const fs::path& dir) {
  datatest::writeBytes(dir / "other", OtherBytes);
  fs::rename(dir / "other", dir / "castle.grid");
}

const std::set<std::string> NothingRemoved;

// clang-format off
const BatchCase BatchCases[] = {
  {"AFileKeepsItsModeAndAttributes", [](const fs::path& dir) {
     writeOld(dir);
     if (::chmod((dir / "castle.grid").c_str(), 0640) != 0) throw std::logic_error("chmod");
     datatest::setAttribute(dir / "castle.grid", "user.note", "the first castle");
     return NothingRemoved;
   }, {}, {}, {}, "", Left::NewBytes},
  {"AKilledBatchsTemporaryIsRemoved", [](const fs::path& dir) {
     writeOld(dir);
     return std::set<std::string>{leaveKilledBatchTemp(dir, dir / "castle.grid")};
   }, {}, {}, {}, "", Left::NewBytes, RLIM_INFINITY, false, true},
  {"AFileWithASecondLinkIsLeftToTheCaller", [](const fs::path& dir) {
     writeOld(dir);
     fs::create_hard_link(dir / "castle.grid", dir / "twin.grid");
     return NothingRemoved;
   }, {}, {}, {}, "castle.grid alone+\n", Left::OldBytes},
  {"ALinkIsLeftToTheCaller", [](const fs::path& dir) {
     datatest::writeBytes(dir / "real.grid", OldBytes);
     fs::create_symlink("real.grid", dir / "castle.grid");
     return NothingRemoved;
   }, {}, {}, {}, "castle.grid alone+\n", Left::OldBytes},
  {"AFailedWriteIsLeftToTheCaller", [](const fs::path& dir) {
     writeOld(dir);
     return NothingRemoved;
   }, {}, {}, {}, "castle.grid alone+\n", Left::OldBytes, 4},
  {"AnotherUsersFileInAStickyFolderIsLeftToTheCaller", [](const fs::path& dir) {
     writeOld(dir);
     if (::chmod(dir.c_str(), 01777) != 0 ||
         ::chown((dir / "castle.grid").c_str(), AnotherUser, AnotherUser) != 0) {
       throw std::logic_error("sticky folder");
     }
     return NothingRemoved;
   }, {}, {}, {}, "castle.grid alone+\n", Left::OldBytes, RLIM_INFINITY, true},
  {"AFileReplacedSinceItWasReadIsNotOverwritten", [](const fs::path& dir) {
     writeOld(dir);
     return NothingRemoved;
   }, replaceTarget, {}, {},
   "castle.grid refused: it was replaced while it was being saved+\n", Left::OtherBytes},
  {"AFileReplacedBeforeItsRenameIsNotOverwritten", [](const fs::path& dir) {
     writeOld(dir);
     return NothingRemoved;
   }, {}, replaceTarget, {},
   "castle.grid refused: it was replaced while it was being saved\n", Left::OtherBytes},
  {"AFileRemovedBeforeItsRenameIsNotMadeAgain", [](const fs::path& dir) {
     writeOld(dir);
     return NothingRemoved;
   }, {}, [](const fs::path& dir) { fs::remove(dir / "castle.grid"); }, {},
   "castle.grid refused: it was replaced while it was being saved\n", Left::Nothing},
  {"ARenameTheSystemRefusesIsLeftToTheCallerWithTheBytes", [](const fs::path& dir) {
     writeOld(dir);
     return NothingRemoved;
   }, {}, [](const fs::path& dir) { makeImmutable(dir / "castle.grid", true); },
   [](const fs::path& dir) { makeImmutable(dir / "castle.grid", false); },
   "castle.grid alone\n", Left::OldBytes, RLIM_INFINITY, true},
};
// clang-format on

void PrintTo(const BatchCase& c, std::ostream* out) {
  *out << c.name;
}

class OneFile : public testing::TestWithParam<BatchCase> {};

TEST_P(OneFile, IsReplacedLeftOrRefusedAndNothingElseChanges) {
  const BatchCase& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  if (c.needsSeccomp && !datatest::canFilterSyscalls()) GTEST_SKIP() << "no seccomp filter here";
  datatest::TempDir dir;
  // A file of another level beside it, which the batch may not touch.
  datatest::writeBytes(dir / "other.grid", "1 1 1 1\n");
  const std::set<std::string> removed = c.prepare(dir.path());
  const fs::path target = dir / "castle.grid";
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  const std::string note = attribute(target, "user.note");
  std::set<std::string> expectedNames;
  for (const std::string& name : datatest::namesIn(dir.path())) {
    if (removed.count(name) == 0) expectedNames.insert(name);
  }
  if (c.left == Left::Nothing) expectedNames.erase("castle.grid");

  const datatest::ChildResult result = inChild([&] {
    if (c.sizeLimit != RLIM_INFINITY) datatest::limitFileSize(c.sizeLimit);
    const safefile::TargetLook look = lookAtFile(target);
    if (c.beforeAdd) c.beforeAdd(dir.path());
    safefile::ReplaceBatch batch;
    Log log;
    add(batch, log, target, look, NewBytes);
    if (c.beforeSettle) c.beforeSettle(dir.path());
    batch.settle();
    return log.text();
  });
  if (c.cleanUp) c.cleanUp(dir.path());
  ASSERT_TRUE(result.finished) << "signal " << result.signal << ": " << result.text;
  EXPECT_EQ(result.text, c.log);
  EXPECT_EQ(datatest::namesIn(dir.path()), expectedNames);
  EXPECT_EQ(datatest::readBytes(dir / "other.grid"), "1 1 1 1\n");
  switch (c.left) {
    case Left::NewBytes: {
      EXPECT_EQ(datatest::readBytes(target), NewBytes);
      struct stat after {};
      ASSERT_EQ(::lstat(target.c_str(), &after), 0);
      EXPECT_NE(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(::lgetxattr(target.c_str(), safefile::TemporaryMark, nullptr, 0), -1);
      EXPECT_EQ(attribute(target, "user.note"), note);
      break;
    }
    case Left::OldBytes:
      EXPECT_EQ(datatest::readBytes(target), OldBytes);
      break;
    case Left::OtherBytes:
      EXPECT_EQ(datatest::readBytes(target), OtherBytes);
      break;
    case Left::Nothing:
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OneFile, testing::ValuesIn(BatchCases),
                         [](const testing::TestParamInfo<BatchCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Many files ----------------------------------------------------------------------------

// A file the batch leaves or refuses is reported in its place among the files: what the files
// before it came to is said first, and the files after it are still replaced.
TEST(ReplaceBatch, ReportsInTheOrderOfTheFiles) {
  datatest::TempDir dir;
  for (const char* name : {"a.grid", "b.grid", "c.grid", "d.grid"}) {
    datatest::writeBytes(dir / name, OldBytes);
  }
  fs::create_hard_link(dir / "c.grid", dir / "c-twin.grid");
  const datatest::ChildResult result = inChild([&] {
    safefile::ReplaceBatch batch;
    Log log;
    add(batch, log, dir / "a.grid", lookAtFile(dir / "a.grid"), NewBytes);
    add(batch, log, dir / "b.grid", lookAtFile(dir / "b.grid"), NewBytes);
    datatest::writeBytes(dir / "other", OtherBytes);
    fs::rename(dir / "other", dir / "b.grid");
    add(batch, log, dir / "c.grid", lookAtFile(dir / "c.grid"), NewBytes);
    add(batch, log, dir / "d.grid", lookAtFile(dir / "d.grid"), NewBytes);
    if (!batch.waiting()) return std::string("d.grid does not wait");
    batch.settle();
    return log.text();
  });
  ASSERT_TRUE(result.finished) << result.text;
  EXPECT_EQ(result.text,
            "b.grid refused: it was replaced while it was being saved\n"
            "c.grid alone+\n");
  EXPECT_EQ(datatest::readBytes(dir / "a.grid"), NewBytes);
  EXPECT_EQ(datatest::readBytes(dir / "b.grid"), OtherBytes);
  EXPECT_EQ(datatest::readBytes(dir / "c.grid"), OldBytes);
  EXPECT_EQ(datatest::readBytes(dir / "d.grid"), NewBytes);
  EXPECT_EQ(datatest::namesIn(dir.path()),
            (std::set<std::string>{"a.grid", "b.grid", "c.grid", "c-twin.grid", "d.grid"}));
}

// The same file met twice before its rename, by its name and through a link, is replaced once,
// by the first bytes; the later adds report nothing.
TEST(ReplaceBatch, ReplacesAFileMetTwiceOnce) {
  datatest::TempDir dir;
  writeOld(dir.path());
  fs::create_symlink("castle.grid", dir / "link.grid");
  const datatest::ChildResult result = inChild([&] {
    safefile::ReplaceBatch batch;
    Log log;
    const safefile::TargetLook look = lookAtFile(dir / "castle.grid");
    add(batch, log, dir / "castle.grid", look, NewBytes);
    add(batch, log, dir / "castle.grid", look, OtherBytes);
    add(batch, log, dir / "link.grid", look, OtherBytes);
    batch.settle();
    return log.text();
  });
  ASSERT_TRUE(result.finished) << result.text;
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(datatest::readBytes(dir / "castle.grid"), NewBytes);
  EXPECT_EQ(datatest::namesIn(dir.path()), (std::set<std::string>{"castle.grid", "link.grid"}));
}

// With few descriptors to spare, the batch settles in chunks small enough that every file of
// several folders still gets its new file: none is left to the caller.
TEST(ReplaceBatch, WorksInChunksWithinTheDescriptorLimit) {
  datatest::TempDir dir;
  std::vector<fs::path> files;
  for (const char* folder : {"east", "west", "north"}) {
    fs::create_directory(dir / folder);
    for (int i = 0; i < 20; ++i) {
      files.push_back(dir / folder / ("level" + std::to_string(i) + ".grid"));
      datatest::writeBytes(files.back(), OldBytes);
    }
  }
  const datatest::ChildResult result = inChild([&] {
    // Room for a chunk of a few files beside what the process holds.
    const rlimit descriptors{48, 48};
    if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) throw std::logic_error("setrlimit");
    safefile::ReplaceBatch batch;
    Log log;
    for (const fs::path& file : files) add(batch, log, file, lookAtFile(file), NewBytes);
    batch.settle();
    return log.text();
  });
  ASSERT_TRUE(result.finished) << result.text;
  EXPECT_EQ(result.text, "");
  for (const fs::path& file : files) EXPECT_EQ(datatest::readBytes(file), NewBytes) << file;
  for (const char* folder : {"east", "west", "north"}) {
    EXPECT_EQ(datatest::namesIn(dir / folder).size(), 20u) << folder;
  }
}

}  // namespace
