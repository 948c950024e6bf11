// Replacing a file under hostile conditions, through the grid save and through replaceWithBytes:
// files that only look like a save's temporary files, temporary files a killed save left, a
// file-size limit, targets that are no regular file. Then writing into a file in place
// (writeInPlace) under the same conditions. Each save runs in a child process with
// the default action of SIGXFSZ (which ends a process) and a time limit, so a save that blocks
// or is killed fails its case instead of hanging or ending the test program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/fileDescriptor.h"
#include "data/safeFile.h"
#include "dataTestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string OldBytes = "3 3 3 3\n0 0 1 0\n";
// Both new contents are larger than SizeLimit, the old one smaller.
const std::string NewBytes(5000, 'p');
// OldBytes is 16 bytes and NewBytes 5000, so under this limit a write of NewBytes can put down at
// most 100 bytes before the system refuses the rest with EFBIG.
constexpr rlim_t SizeLimit = 100;
// Ownership is set by number, so this user needs no account on the machine. It has to differ from
// root and from FolderOwner below, or a link planted by "another user" would become one that may
// be followed.
constexpr uid_t AnotherUser = 4001;

// What a folder entry is, without following links or opening anything that could block.
struct EntryState {
  mode_t mode = 0;  // type and permission bits
  // Tells a file written in place, which keeps its number, from a new file renamed over the same
  // name.
  ino_t inode = 0;
  // Shows a hard link gained or lost, which the bytes and the mode would not.
  nlink_t links = 0;
  // Stays empty for a FIFO, a folder or a device, so for those the comparison rests on the mode,
  // the inode and the link count.
  std::string content;  // a regular file's bytes, a link's text
  // Owner and times are not compared. A file rewritten in place with its own bytes counts as
  // unchanged here; WriteBeneath checks the modification time separately for that reason.
  bool operator==(const EntryState& other) const {
    return mode == other.mode && inode == other.inode && links == other.links &&
           content == other.content;
  }
};

// Takes one level of the folder: a subfolder appears as an entry, but a change to the bytes of a
// file inside it does not show. The map is sorted by name, so two states can be compared whole
// with ==.
std::map<std::string, EntryState> folderState(const fs::path& folder) {
  std::map<std::string, EntryState> entries;
  for (const std::string& name : datatest::namesIn(folder)) {
    struct stat info {};
    const fs::path path = folder / name;
    // An entry that is gone by the time it is looked at gets no record at all, rather than an
    // empty one that would compare as a real entry.
    if (::lstat(path.c_str(), &info) != 0) continue;
    EntryState& entry = entries[name];
    entry.mode = info.st_mode;
    entry.inode = info.st_ino;
    entry.links = info.st_nlink;
    if (S_ISREG(info.st_mode)) entry.content = datatest::readBytes(path);
    // The link's own text is kept, so a link pointed elsewhere shows as a change even when both
    // files hold the same bytes.
    if (S_ISLNK(info.st_mode)) entry.content = fs::read_symlink(path).string();
  }
  return entries;
}

// Runs `write` in a child process with umask 022 and, unless it is RLIM_INFINITY, a file-size
// limit of `limit` bytes. The child's text is the message `write` threw (empty when it did not
// throw), with " [SIGXFSZ not restored]" added when the signal's disposition was left changed.
datatest::ChildResult writeInChild(rlim_t limit, const std::function<void()>& write) {
  return datatest::runInChild(
      [&] {
        // The limit and the umask belong to the process. Setting them in the child keeps them from
        // reaching later cases and the test program's own files.
        if (limit != RLIM_INFINITY) datatest::setFileSizeLimit(limit);
        ::umask(022);
        std::string text;
        // Only a runtime_error counts as the answer of the write. The helpers here report a failed
        // set-up with logic_error, which passes this handler, so a broken fixture cannot be taken
        // for a refusal.
        try {
          write();
        } catch (const std::runtime_error& error) {
          text = error.what();
        }
        // With a null second argument sigaction only reads the current action. The check stands
        // after the try block, so it covers a write that threw as well as one that succeeded.
        struct sigaction action {};
        if (::sigaction(SIGXFSZ, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) {
          // The suffix matches no expected message: a save that succeeds but leaves the signal
          // changed gives " [SIGXFSZ not restored]" where the case expects "", and so fails.
          text += " [SIGXFSZ not restored]";
        }
        return text;
      },
      10);
}

// A size of 0 asks only for the length of the value, so a mark with an empty value still counts.
// An error, such as a missing file, reads as no mark. The l form looks at a link itself instead of
// the file it leads to.
bool hasMark(const fs::path& path) {
  return ::lgetxattr(path.c_str(), safefile::TemporaryMark, nullptr, 0) >= 0;
}

// --- Fixtures ---------------------------------------------------------------------------------

struct Fixture {
  fs::path dir;
  fs::path target;                   // dir / "castle.grid" unless the case says otherwise
  std::vector<FileDescriptor> held;  // open (and locked) while the save runs
};

void writeOld(const Fixture& f) {
  datatest::writeBytes(f.target, OldBytes);
}

// Saves to the target in a child process killed at `killAt`, and gives the name of the
// temporary file it leaves in the folder: the stale file a killed editor leaves.
std::string leaveKilledSaveTemp(const Fixture& f, bool unnamedFiles,
                                const std::vector<long>& killAt) {
  // The temporary file's name is not known beforehand, so it is found as the difference between
  // the listings before and after the killed save.
  const auto before = datatest::namesIn(f.dir);
  datatest::Syscalls killed;
  killed.unnamedFiles = unnamedFiles;
  killed.killAt = killAt;
  std::string bytes;
  const GridData grid = datatest::fullGrid(bytes);
  const datatest::ChildResult result = datatest::runInChild([&] {
    // A seccomp filter cannot be taken off again, so it is installed inside the child. In the test
    // program itself it would also end the saves that follow.
    datatest::restrictSyscalls(killed);
    grid.saveToFile(f.target);
    return std::string();
  });
  // SIGSYS is the signal of a filtered call. Any other ending means the save did not die at one of
  // the `killAt` calls, and what it left would not be the file the case is about.
  if (result.signal != SIGSYS) throw std::logic_error("the save was not killed");
  const std::set<std::string> left = datatest::namesAddedSince(f.dir, before);
  // Exactly one new and marked file is required. Without this check a case could pass with no
  // stale file present, having tested nothing.
  if (left.size() != 1 || !hasMark(f.dir / *left.begin())) {
    throw std::logic_error("the killed save left no marked temporary file");
  }
  return *left.begin();
}

// The usual stale file: the save dies at its rename, so the target still holds its old content
// while the finished temporary file already has a name beside it.
std::string leaveKilledSaveTemp(const Fixture& f) {
  return leaveKilledSaveTemp(f, true, datatest::RenameCalls);
}

// --- The table --------------------------------------------------------------------------------

enum class Writer { Grid, Bytes };

// One row of the table. `prepare` runs in the test program before the state of the folder is
// taken, and the save then runs in a child under `limit`.
struct HostileCase {
  const char* name;
  Writer writer;
  // Makes the folder; gives the names of the files the save is to remove.
  std::function<std::set<std::string>(Fixture&)> prepare;
  rlim_t limit;
  // A function rather than a text, because the grid's messages depend on the path of the target,
  // which lies in a temporary folder made only when the case runs.
  std::function<std::string(const fs::path& target)> message;  // "" for a save that succeeds
  // Both flags are positional in the rows, so a row that needs only seccomp has to write "false,
  // true".
  bool needsRoot = false;
  bool needsSeccomp = false;
};

std::function<std::string(const fs::path&)> succeeds() {
  return [](const fs::path&) { return std::string(); };
}

// Keeps the pointer and not a copy, so `text` has to outlive the table; the rows pass string
// literals.
std::function<std::string(const fs::path&)> reason(const char* text) {
  return [text](const fs::path&) { return std::string(text); };
}

// The expected message is worked out for SizeLimit, so this fits only rows whose limit is
// SizeLimit.
std::function<std::string(const fs::path&)> gridWriteError() {
  return [](const fs::path& target) { return datatest::fullGridWriteError(target, SizeLimit); };
}

// Returning this named set also gives the lambdas of the table their return type, which a bare {}
// could not.
const std::set<std::string> NothingRemoved;

// clang-format off
const HostileCase HostileCases[] = {
  {"UserFilesNamedLikeTemporariesSurvive", Writer::Grid, [](Fixture& f) {
     writeOld(f);
     // None of these five carries the mark, so a sweep that went by the common start of the name
     // would delete them and fail the case.
     for (const char* name : {".castle.grid.tmp-backup01", ".castle.grid.tmp-Backup99",
                              ".castle.grid.tmp-12345678", ".castle.grid.tmp-abcd",
                              ".castle.grid.tmp-backup01~"}) {
       datatest::writeBytes(f.dir / name, "my own copy\n");
     }
     // Even with the mark, a name the editor does not make is a user's file.
     datatest::writeBytes(f.dir / ".castle.grid.tmp-abcdefgh", "my own copy\n");
     datatest::setAttribute(f.dir / ".castle.grid.tmp-abcdefgh", safefile::TemporaryMark,
                            "quellon");
     return NothingRemoved;
   }, RLIM_INFINITY, succeeds()},
  {"KilledSavesTemporaryIsRemoved", Writer::Grid, [](Fixture& f) {
     writeOld(f);
     return std::set<std::string>{leaveKilledSaveTemp(f)};
   }, RLIM_INFINITY, succeeds(), false, true},
  {"KilledNamedSavesTemporaryIsRemoved", Writer::Grid, [](Fixture& f) {
     writeOld(f);
     // This save is killed earlier, at its sync instead of its rename. The helper still demands a
     // file with a name and a mark, so both have to be in place before the sync.
     return std::set<std::string>{leaveKilledSaveTemp(f, false, datatest::SyncCalls)};
   }, RLIM_INFINITY, succeeds(), false, true},
  {"KilledSavesTemporaryWithoutMarkSurvives", Writer::Grid, [](Fixture& f) {
     writeOld(f);
     const fs::path temp = f.dir / leaveKilledSaveTemp(f);
     // The file is a genuine leftover in name, owner and content; only the mark is taken away. Its
     // survival therefore shows that the mark is required.
     if (::lremovexattr(temp.c_str(), safefile::TemporaryMark) != 0) throw std::logic_error("mark");
     return NothingRemoved;
   }, RLIM_INFINITY, succeeds(), false, true},
  {"LockedTemporaryOfARunningSaveSurvives", Writer::Grid, [](Fixture& f) {
     writeOld(f);
     const fs::path temp = f.dir / leaveKilledSaveTemp(f);
     // The descriptor goes into the fixture because an flock ends when its open file is closed. A
     // local variable would drop the lock at the end of this lambda, before the save runs.
     f.held.emplace_back(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
     if (::flock(f.held.back().get(), LOCK_EX) != 0) throw std::logic_error("flock");
     return NothingRemoved;
   }, RLIM_INFINITY, succeeds(), false, true},
  {"AnotherUsersTemporarySurvives", Writer::Grid, [](Fixture& f) {
     writeOld(f);
     const fs::path temp = f.dir / leaveKilledSaveTemp(f);
     // The case runs as root, whom file permissions would not stop from removing the file, so its
     // survival depends on the save looking at the owner.
     if (::lchown(temp.c_str(), AnotherUser, AnotherUser) != 0) throw std::logic_error("chown");
     return NothingRemoved;
   }, RLIM_INFINITY, succeeds(), true, true},
  {"SizeLimitByRename", Writer::Grid, [](Fixture& f) {
     writeOld(f);
     return NothingRemoved;
   }, SizeLimit, gridWriteError()},
  {"SizeLimitInPlace", Writer::Grid, [](Fixture& f) {
     writeOld(f);
     // The second link is what sets this row apart from SizeLimitByRename. After the failed save
     // the test still expects both names to have the same inode, a link count of 2 and all of
     // OldBytes.
     fs::create_hard_link(f.target, f.dir / "twin.grid");
     return NothingRemoved;
   }, SizeLimit, gridWriteError()},
  {"FifoRefused", Writer::Grid, [](Fixture& f) {
     // Opening a FIFO for writing normally waits for a reader, and there is none here. A save that
     // waited would run into the child's time limit.
     if (::mkfifo(f.target.c_str(), 0644) != 0) throw std::logic_error("mkfifo");
     return NothingRemoved;
   }, RLIM_INFINITY, datatest::saveOpenError},

  {"BytesNewFile", Writer::Bytes, [](Fixture&) {
     return NothingRemoved;
   }, RLIM_INFINITY, succeeds()},
  {"BytesReplaceKeepsMode", Writer::Bytes, [](Fixture& f) {
     writeOld(f);
     // 0640 is not the 0644 that a new file gets under umask 022, so a replacement that failed to
     // carry the mode over would show.
     if (::chmod(f.target.c_str(), 0640) != 0) throw std::logic_error("chmod");
     return NothingRemoved;
   }, RLIM_INFINITY, succeeds()},
  {"BytesKilledSavesTemporaryIsRemoved", Writer::Bytes, [](Fixture& f) {
     writeOld(f);
     // The leftover comes from a grid save and is removed by a byte save of the same target, so
     // the two writers have to agree on the name and the mark.
     return std::set<std::string>{leaveKilledSaveTemp(f)};
   }, RLIM_INFINITY, succeeds(), false, true},
  {"BytesFifoRefused", Writer::Bytes, [](Fixture& f) {
     if (::mkfifo(f.target.c_str(), 0644) != 0) throw std::logic_error("mkfifo");
     return NothingRemoved;
   }, RLIM_INFINITY, reason("it is not a regular file")},
  {"BytesLinkToFifoRefused", Writer::Bytes, [](Fixture& f) {
     // The FIFO has a name of its own, so the state of the folder covers both the link and the
     // pipe, and neither may change.
     if (::mkfifo((f.dir / "pipe").c_str(), 0644) != 0) throw std::logic_error("mkfifo");
     fs::create_symlink("pipe", f.target);
     return NothingRemoved;
   }, RLIM_INFINITY, reason("it is not a regular file")},
  {"BytesDevNullRefused", Writer::Bytes, [](Fixture& f) {
     // The target now lies outside the test's folder. `inFolder` becomes false, and the device
     // itself is checked at the end of the test.
     f.target = "/dev/null";
     return NothingRemoved;
   }, RLIM_INFINITY, reason("it is not a regular file")},
  {"BytesLinkToDevNullRefused", Writer::Bytes, [](Fixture& f) {
     fs::create_symlink("/dev/null", f.target);
     return NothingRemoved;
   }, RLIM_INFINITY, reason("it is not a regular file")},
  {"BytesDirectoryRefused", Writer::Bytes, [](Fixture& f) {
     fs::create_directory(f.target);
     datatest::writeBytes(f.target / "inside", "x");
     return NothingRemoved;
   }, RLIM_INFINITY, reason("it is a directory")},
  {"BytesMissingFolderRefused", Writer::Bytes, [](Fixture& f) {
     // The parent folder does not exist and is not to be made: the set of names in the test's
     // folder has to stay as it was.
     f.target = f.dir / "no-folder" / "castle.png";
     return NothingRemoved;
   }, RLIM_INFINITY, reason("No such file or directory")},
  {"BytesSizeLimitByRename", Writer::Bytes, [](Fixture& f) {
     writeOld(f);
     return NothingRemoved;
   }, SizeLimit, reason("File too large")},
  {"BytesSizeLimitInPlace", Writer::Bytes, [](Fixture& f) {
     writeOld(f);
     fs::create_hard_link(f.target, f.dir / "twin.grid");
     return NothingRemoved;
   }, SizeLimit, reason("File too large")},
  {"BytesSizeLimitNewFile", Writer::Bytes, [](Fixture&) {
     // With no earlier file, the list of names before the save lacks the target, so the failed
     // save may leave neither a partial file nor a temporary one.
     return NothingRemoved;
   }, SizeLimit, reason("File too large")},
};
// clang-format on

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileSave : public testing::TestWithParam<HostileCase> {};

// Compares the folder before and after one save. The names are checked first as a set, then each
// entry that was there before: the target of a successful save has to hold the new bytes with its
// old mode, and any other entry has to be identical.
TEST_P(HostileSave, GivesItsMessageAndTouchesOnlyItsOwnFiles) {
  const HostileCase& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  if (c.needsSeccomp && !datatest::canFilterSyscalls()) GTEST_SKIP() << "no seccomp filter here";

  datatest::TempDir dir;
  Fixture fixture{dir.path(), dir / "castle.grid", {}};
  // A file of another level beside it, which no save may touch.
  datatest::writeBytes(dir / "other.grid", "1 1 1 1\n");
  // Runs before the state is taken, so the leftovers, links and locks it makes belong to the
  // "before" side. It may also change fixture.target, which the lines below then use.
  const std::set<std::string> removed = c.prepare(fixture);
  const fs::path& target = fixture.target;
  // False for /dev/null and for a file in a missing folder. The state of the test's folder then
  // says nothing about the target, and its name must not be expected there.
  const bool inFolder = target.parent_path() == dir.path();
  const auto before = folderState(dir.path());
  const bool existed = inFolder && before.count(target.filename().string()) != 0;
  std::string gridBytes;
  const GridData grid = datatest::fullGrid(gridBytes);
  const std::string& newBytes = c.writer == Writer::Grid ? gridBytes : NewBytes;

  const datatest::ChildResult result = writeInChild(c.limit, [&] {
    if (c.writer == Writer::Grid) {
      grid.saveToFile(target);
    } else {
      safefile::replaceWithBytes(target, NewBytes);
    }
  });

  // A child ended by a signal or by the time limit has no message to compare, so the test stops
  // here and shows the signal instead.
  ASSERT_TRUE(result.finished) << "signal " << result.signal << ": " << result.text;
  const std::string message = c.message(target);
  EXPECT_EQ(result.text, message);
  const bool saved = message.empty();

  const auto after = folderState(dir.path());
  std::set<std::string> expectedNames;
  // Expected are the names from before, without those to be removed. For a killed save's leftover,
  // {castle.grid, other.grid, leftover} becomes {castle.grid, other.grid}, and a new temporary
  // file would break the equality.
  for (const auto& [name, state] : before) {
    if (removed.count(name) == 0) expectedNames.insert(name);
  }
  if (saved && inFolder) expectedNames.insert(target.filename().string());
  std::set<std::string> names;
  for (const auto& [name, state] : after) names.insert(name);
  EXPECT_EQ(names, expectedNames);

  for (const auto& [name, state] : before) {
    // A name that vanished unexpectedly has already failed the comparison of the names. Skipping
    // it keeps after.at from throwing.
    if (removed.count(name) != 0 || after.count(name) == 0) continue;
    SCOPED_TRACE(name);
    const EntryState& now = after.at(name);
    // The inode is not compared for a saved target, since a save by rename gives the name a new
    // file.
    if (saved && name == target.filename().string()) {
      EXPECT_EQ(now.content, newBytes);
      EXPECT_EQ(now.mode, state.mode);
      EXPECT_FALSE(hasMark(dir / name));
    } else {
      EXPECT_TRUE(now == state) << "changed";
    }
  }
  if (saved && !existed) {
    ASSERT_EQ(after.count(target.filename().string()), 1u);
    const EntryState& created = after.at(target.filename().string());
    EXPECT_EQ(created.content, newBytes);
    // A new file asked for with 0666 under umask 022 has the mode 0644. The temporary file's own,
    // possibly tighter, mode must not show.
    EXPECT_EQ(created.mode, S_IFREG | 0644);
    EXPECT_FALSE(hasMark(target));
  }
  // As root, a rename over this path would replace the device for the whole system, so the test
  // makes sure that a character device is still there.
  if (target == "/dev/null") {
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSave, testing::ValuesIn(HostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           // The row's name becomes part of the test's name, so it has to be
                           // unique in the table and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

// --- Many saves in one folder ------------------------------------------------------------------

// Saves of many files of a folder within a sweep list the folder once: each save still removes
// the stale temporary files of its own file and no other's, and one that a killed save left
// after the listing stays for the next run.
TEST(StaleTempSweep, EachSaveRemovesItsOwnStaleTemporariesFromOneListing) {
  if (!datatest::canFilterSyscalls()) GTEST_SKIP() << "no seccomp filter here";
  datatest::TempDir dir;
  const Fixture castle{dir.path(), dir / "castle.grid", {}};
  const Fixture tower{dir.path(), dir / "tower.grid", {}};
  const Fixture keep{dir.path(), dir / "keep.grid", {}};
  for (const Fixture* f : {&castle, &tower, &keep}) writeOld(*f);
  // The names of these two leftovers are not kept, because both files have to be gone at the end.
  // The one of keep.grid is kept, because no save of that file runs and it has to stay.
  leaveKilledSaveTemp(castle);
  leaveKilledSaveTemp(tower);
  const std::string keepTemp = leaveKilledSaveTemp(keep);
  std::string bytes;
  const GridData grid = datatest::fullGrid(bytes);

  std::string lateTemp;
  const datatest::ChildResult result = writeInChild(RLIM_INFINITY, [&] {
    const safefile::StaleTempSweep sweep;
    // This save has to come before the next leftover is made: it causes the one listing of the
    // sweep, which therefore does not contain `lateTemp`.
    grid.saveToFile(castle.target);
    // The killed save runs in a child of this child, so its filter does not reach the tower save
    // on the next line.
    lateTemp = leaveKilledSaveTemp(tower);
    grid.saveToFile(tower.target);
    // The child works on its own copy of `lateTemp`, and setting it does not change the parent's.
    // The name goes back through this file, which is why "late" is among the expected names.
    datatest::writeBytes(dir / "late", lateTemp);
  });
  ASSERT_TRUE(result.finished) << "signal " << result.signal << ": " << result.text;
  EXPECT_EQ(result.text, "");
  lateTemp = datatest::readBytes(dir / "late");
  ASSERT_FALSE(lateTemp.empty());
  EXPECT_EQ(datatest::namesIn(dir.path()),
            (std::set<std::string>{"castle.grid", "tower.grid", "keep.grid", keepTemp, lateTemp,
                                   "late"}));
  EXPECT_EQ(datatest::readBytes(castle.target), bytes);
  EXPECT_EQ(datatest::readBytes(tower.target), bytes);
  EXPECT_EQ(datatest::readBytes(keep.target), OldBytes);

  // Without a sweep the save looks again.
  const datatest::ChildResult again =
      writeInChild(RLIM_INFINITY, [&] { grid.saveToFile(tower.target); });
  ASSERT_TRUE(again.finished) << again.text;
  // Only `lateTemp` has gone since the last comparison: the tower save took a fresh listing and
  // found it. The leftover of keep.grid belongs to another file and stays.
  EXPECT_EQ(datatest::namesIn(dir.path()),
            (std::set<std::string>{"castle.grid", "tower.grid", "keep.grid", keepTemp, "late"}));
}

// --- Writing in place --------------------------------------------------------------------------

// What writeInPlace leaves at the name it was given (or where its link leads).
enum class Left { NewBytesSameFile, NewFile, Empty, Nothing, Untouched };

// One row for writeInPlace. The write is given fixture.target, while `left` describes the file
// that `prepare` returns; the two differ when the target is a link.
struct InPlaceCase {
  const char* name;
  // Makes the folder; the target is dir / "castle.png" unless it says otherwise. Returns the
  // file that is to receive the bytes (the target, or where its links lead).
  std::function<fs::path(Fixture&)> prepare;
  rlim_t limit;
  const char* message;  // "" for a write that succeeds
  Left left;
};

// clang-format off
const InPlaceCase InPlaceCases[] = {
  {"ExistingFileKeepsInodeAndMode", [](Fixture& f) {
     writeOld(f);
     if (::chmod(f.target.c_str(), 0640) != 0) throw std::logic_error("chmod");
     return f.target;
   }, RLIM_INFINITY, "", Left::NewBytesSameFile},
  {"LongerFileIsCut", [](Fixture& f) {
     // 15000 bytes are there before 5000 are written. Without the cut, 10000 old bytes would
     // remain behind the new ones.
     datatest::writeBytes(f.target, std::string(3 * NewBytes.size(), 'o'));
     return f.target;
   }, RLIM_INFINITY, "", Left::NewBytesSameFile},
  {"NewFileTakesTheUmask", [](Fixture& f) {
     return f.target;
   }, RLIM_INFINITY, "", Left::NewFile},
  {"LinkLeadsToTheFile", [](Fixture& f) {
     datatest::writeBytes(f.dir / "real.png", OldBytes);
     fs::create_symlink("real.png", f.target);
     return f.dir / "real.png";
   }, RLIM_INFINITY, "", Left::NewBytesSameFile},
  {"LinkToAFileNotYetMade", [](Fixture& f) {
     // The link leads to a name that does not exist, so the write has to make real.png there and
     // leave the link itself alone.
     fs::create_symlink("real.png", f.target);
     return f.dir / "real.png";
   }, RLIM_INFINITY, "", Left::NewFile},
  {"FifoRefusedWithoutWaiting", [](Fixture& f) {
     if (::mkfifo(f.target.c_str(), 0644) != 0) throw std::logic_error("mkfifo");
     return f.target;
   }, RLIM_INFINITY, "it is not a regular file", Left::Untouched},
  {"LinkToDevNullRefused", [](Fixture& f) {
     fs::create_symlink("/dev/null", f.target);
     // Naming the device as the receiver makes the test compare the inode and mode of /dev/null
     // itself, not those of the link.
     return fs::path("/dev/null");
   }, RLIM_INFINITY, "it is not a regular file", Left::Untouched},
  {"DirectoryRefused", [](Fixture& f) {
     fs::create_directory(f.target);
     return f.target;
   }, RLIM_INFINITY, "it is a directory", Left::Untouched},
  {"MissingFolder", [](Fixture& f) {
     f.target = f.dir / "no-folder" / "castle.png";
     return f.target;
   }, RLIM_INFINITY, "No such file or directory", Left::Nothing},
  {"SizeLimitLeavesTheFileEmpty", [](Fixture& f) {
     // Unlike replaceWithBytes, which has to keep the old content under this limit, writeInPlace
     // cannot bring it back. It leaves the file empty rather than with a part of the new bytes.
     writeOld(f);
     return f.target;
   }, SizeLimit, "File too large", Left::Empty},
  {"SizeLimitRemovesTheNewFile", [](Fixture& f) {
     // Here the write made the file itself, so after the failure the name has to be gone again and
     // not left as an empty file.
     return f.target;
   }, SizeLimit, "File too large", Left::Nothing},
};
// clang-format on

void PrintTo(const InPlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class WriteInPlace : public testing::TestWithParam<InPlaceCase> {};

TEST_P(WriteInPlace, LeavesTheBytesInTheSameFileOrNoPartOfThem) {
  const InPlaceCase& c = GetParam();
  datatest::TempDir dir;
  Fixture fixture{dir.path(), dir / "castle.png", {}};
  datatest::writeBytes(dir / "other.grid", "1 1 1 1\n");
  const fs::path receiver = c.prepare(fixture);
  const auto before = folderState(dir.path());
  struct stat previous {};
  // lstat looks at the receiver itself. When it is missing, `previous` stays zeroed; the results
  // that compare with it belong to rows whose receiver exists.
  const bool existed = ::lstat(receiver.c_str(), &previous) == 0;
  // Held open throughout, as a thumbnail service holds the file it made.
  const FileDescriptor held(
      existed && S_ISREG(previous.st_mode) ? ::open(receiver.c_str(), O_RDONLY | O_CLOEXEC) : -1);

  const datatest::ChildResult result =
      writeInChild(c.limit, [&] { safefile::writeInPlace(fixture.target, NewBytes); });
  ASSERT_TRUE(result.finished) << "signal " << result.signal << ": " << result.text;
  EXPECT_EQ(result.text, c.message);

  // Nothing else in the folder changed, and nothing was left beside the file.
  auto after = folderState(dir.path());
  auto others = before;
  // Empty when the receiver is outside the folder, as with /dev/null. The two erase calls then
  // remove nothing and the whole folder is compared.
  const std::string receiverName =
      receiver.parent_path() == dir.path() ? receiver.filename().string() : "";
  // The receiver is taken out of both states because it is checked on its own below. A link at the
  // target's name stays in, so it has to come through unchanged.
  others.erase(receiverName);
  after.erase(receiverName);
  EXPECT_TRUE(after == others) << "another entry of the folder changed";

  struct stat now {};
  const bool exists = ::lstat(receiver.c_str(), &now) == 0;
  switch (c.left) {
    case Left::NewBytesSameFile:
      ASSERT_TRUE(exists);
      EXPECT_EQ(now.st_ino, previous.st_ino);
      EXPECT_EQ(now.st_mode, previous.st_mode);
      EXPECT_EQ(datatest::readBytes(receiver), NewBytes);
      if (held.valid()) {
        // One byte more than expected is asked for, so a file that is too long gives 5001 instead
        // of 5000. Reading through the descriptor opened before the write shows that its holder
        // sees the new bytes.
        std::string seen(NewBytes.size() + 1, '\0');
        EXPECT_EQ(::pread(held.get(), seen.data(), seen.size(), 0),
                  static_cast<ssize_t>(NewBytes.size()));
      }
      break;
    case Left::NewFile:
      ASSERT_TRUE(exists);
      EXPECT_EQ(now.st_mode, S_IFREG | 0644);
      EXPECT_EQ(datatest::readBytes(receiver), NewBytes);
      break;
    case Left::Empty:
      ASSERT_TRUE(exists);
      EXPECT_EQ(now.st_ino, previous.st_ino);
      // An exact 0 is required: the up to 100 bytes that fit under the limit have to be cut away
      // again.
      EXPECT_EQ(now.st_size, 0);
      break;
    case Left::Nothing:
      EXPECT_FALSE(exists);
      break;
    case Left::Untouched:
      ASSERT_TRUE(exists);
      EXPECT_EQ(now.st_ino, previous.st_ino);
      EXPECT_EQ(now.st_mode, previous.st_mode);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WriteInPlace, testing::ValuesIn(InPlaceCases),
                         [](const testing::TestParamInfo<InPlaceCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Where a write goes ------------------------------------------------------------------------

// A path walked to its place: the folder (relative to the test's folder, "" for itself) and the
// name the write would make or replace, or the reason it names none.
struct LocateCase {
  const char* name;
  // Makes the folder's entries.
  std::function<void(const fs::path& dir)> prepare;
  std::string path;  // relative to the test's folder; "" for an empty path
  std::string folder;
  std::string file;
  // A row with a reason leaves `folder` and `file` empty, since the test goes no further once the
  // place is refused.
  std::string reason;
};

// A relative `text` is resolved from the folder that holds the link, not from the working
// directory, so "sub" at dir/ln leads to dir/sub.
void makeLink(const std::string& text, const fs::path& at) {
  fs::create_symlink(text, at);
}

// clang-format off
const LocateCase LocateCases[] = {
  {"PlainName", [](const fs::path&) {}, "a.png", "", "a.png", ""},
  {"ThroughAFolderLink", [](const fs::path& d) { makeLink("sub", d / "ln"); },
   "ln/a.png", "sub", "a.png", ""},
  {"FileLinkLeadsToItsFile", [](const fs::path& d) { makeLink("sub/real.png", d / "f.png"); },
   "f.png", "sub", "real.png", ""},
  {"AbsoluteLink", [](const fs::path& d) { makeLink((d / "sub/real.png").string(), d / "f.png"); },
   "f.png", "sub", "real.png", ""},
  {"LinkToAFileNotYetMade", [](const fs::path& d) { makeLink("sub/new.png", d / "d.png"); },
   "d.png", "sub", "new.png", ""},
  {"ChainOfLinks", [](const fs::path& d) {
     makeLink("hop", d / "f.png");
     // The walk goes f.png, hop, then sub, back up, sub, deep, and ends at the name end.png in
     // sub/deep. That file does not exist, which is no obstacle to naming the place.
     makeLink("sub/../sub/deep/end.png", d / "hop");
   }, "f.png", "sub/deep", "end.png", ""},
  // ".." after a link is the parent of the folder it reached, as the kernel resolves it.
  {"DotDotAfterALinkIsPhysical", [](const fs::path& d) { makeLink("sub/deep", d / "ln"); },
   "ln/../a.png", "sub", "a.png", ""},
  {"TrailingSlash", [](const fs::path&) {}, "a.png/", "", "", "it is a directory"},
  {"DotOfTheFolder", [](const fs::path&) {}, "sub/.", "", "", "it is a directory"},
  {"DotDotOfTheFolder", [](const fs::path&) {}, "sub/..", "", "", "it is a directory"},
  {"LinkToAFolderName", [](const fs::path& d) { makeLink("sub/", d / "ln"); },
   "ln", "", "", "it is a directory"},
  {"LoopOfLinks", [](const fs::path& d) {
     // The two links lead to each other, so the walk has to stop by a limit of its own or the
     // system's and give the ELOOP text.
     makeLink("b", d / "a");
     makeLink("a", d / "b");
   }, "a", "", "", "Too many levels of symbolic links"},
  {"ThroughAFile", [](const fs::path& d) { datatest::writeBytes(d / "file.txt", "x"); },
   "file.txt/a.png", "", "", "Not a directory"},
  {"MissingFolder", [](const fs::path&) {}, "none/a.png", "", "", "No such file or directory"},
  {"EmptyPath", [](const fs::path&) {}, "", "", "", "No such file or directory"},
};
// clang-format on

bool sameFile(int fd, const fs::path& path) {
  struct stat opened {};
  struct stat named {};
  // The device and the inode are compared together, because an inode number is unique only within
  // one file system. A descriptor that is not open makes fstat fail and gives false.
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Nothing is written here: locate only hands back the open folder and the last name, and these are
// held against the row.
TEST(Locate, WalksEachLinkToThePlaceOfTheWrite) {
  for (const LocateCase& c : LocateCases) {
    SCOPED_TRACE(c.name);
    datatest::TempDir dir;
    fs::create_directories(dir / "sub/deep");
    c.prepare(dir.path());
    safefile::Place place;
    FileRefusal refusal;
    // An empty path is passed on as it is. Joined to the folder it would name the folder itself,
    // and the row for the empty path would test something else.
    const bool found = safefile::locate(c.path.empty() ? fs::path() : dir / c.path, place, refusal);
    EXPECT_EQ(found ? "" : refusal.words(), c.reason);
    if (!found || !c.reason.empty()) continue;
    EXPECT_EQ(place.name, c.file);
    // The folder comes as a descriptor, so it is compared by identity. A comparison of paths would
    // fail for rows that reach the same folder through a link.
    EXPECT_TRUE(sameFile(place.folder.get(), c.folder.empty() ? dir.path() : dir / c.folder))
        << "not the folder " << c.folder;
  }
}

// --- Links in sticky world-writable folders -----------------------------------------------------

constexpr uid_t FolderOwner = 4003;
// Differs from all that the writers put down, so finding it in the victim afterwards proves that
// no write arrived there.
const std::string Secret = "root's own\n";

// One combination of folder mode and link owners. The test runs each row with three writers, and
// all of them have to agree on `followed`.
struct StickyCase {
  const char* name;
  mode_t folderMode;
  // Makes links in the folder `shared` (owned by FolderOwner, mode folderMode) that lead to the
  // file `victim`; gives the path the write is given.
  std::function<fs::path(const fs::path& shared, const fs::path& victim)> prepare;
  bool followed;
};

// A link made by root and given to `owner`.
void plantLink(const std::string& text, const fs::path& at, uid_t owner) {
  fs::create_symlink(text, at);
  // lchown gives away the link itself; chown would follow it and change the owner of the victim.
  if (::lchown(at.c_str(), owner, owner) != 0) throw std::logic_error("lchown");
}

// clang-format off
const StickyCase StickyCases[] = {
  {"OwnLinkIsFollowed", 01777, [](const fs::path& s, const fs::path& v) {
     plantLink(v.string(), s / "out.png", 0);
     return s / "out.png";
   }, true},
  {"FolderOwnersLinkIsFollowed", 01777, [](const fs::path& s, const fs::path& v) {
     plantLink(v.string(), s / "out.png", FolderOwner);
     return s / "out.png";
   }, true},
  {"AnotherUsersLinkIsRefused", 01777, [](const fs::path& s, const fs::path& v) {
     plantLink(v.string(), s / "out.png", AnotherUser);
     return s / "out.png";
   }, false},
  {"PlantedSecondHopIsRefused", 01777, [](const fs::path& s, const fs::path& v) {
     plantLink("hop", s / "out.png", 0);
     // The first link is root's own and may be followed, the second is not. A check of the first
     // link alone would let the write through.
     plantLink(v.string(), s / "hop", AnotherUser);
     return s / "out.png";
   }, false},
  {"PlantedHopAfterALinkElsewhere", 01777, [](const fs::path& s, const fs::path& v) {
     plantLink(v.string(), s / "hop", AnotherUser);
     // The path starts at a link outside the shared folder and enters that folder only on the
     // second hop, so the rule has to be applied where each link lies, not where the path begins.
     plantLink((s / "hop").string(), s.parent_path() / "mine.png", 0);
     return s.parent_path() / "mine.png";
   }, false},
  {"PlantedFolderLinkIsRefused", 01777, [](const fs::path& s, const fs::path& v) {
     // The planted link stands in the middle of the path, in place of a folder, and the last name
     // is an ordinary file. Checking only the last part would miss it.
     plantLink(v.parent_path().string(), s / "folder", AnotherUser);
     return s / "folder" / v.filename();
   }, false},
  {"StickyFolderNotWorldWritable", 01770, [](const fs::path& s, const fs::path& v) {
     // 01770 has the sticky bit but no write permission for others. The rule needs both, so the
     // same foreign link is followed here.
     plantLink(v.string(), s / "out.png", AnotherUser);
     return s / "out.png";
   }, true},
  {"WorldWritableFolderNotSticky", 0777, [](const fs::path& s, const fs::path& v) {
     // The other half of the condition: 0777 is writable by everyone but not sticky, so the rule
     // does not apply either.
     plantLink(v.string(), s / "out.png", AnotherUser);
     return s / "out.png";
   }, true},
};
// clang-format on

// Whatever the system's fs.protected_symlinks says, every writer follows a link in a sticky
// world-writable folder only when it is root's own (the writer's) or the folder owner's.
TEST(StickyFolderLinks, AreFollowedOnlyAsTheKernelsRuleAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root";
  enum class Write { Replace, InPlace, Grid };
  for (const StickyCase& c : StickyCases) {
    for (const Write write : {Write::Replace, Write::InPlace, Write::Grid}) {
      SCOPED_TRACE(std::string(c.name) + (write == Write::Replace   ? " (replace)"
                                          : write == Write::InPlace ? " (in place)"
                                                                    : " (grid save)"));
      datatest::TempDir dir;
      const fs::path shared = dir / "shared";
      const fs::path victim = dir / "private" / "victim";
      fs::create_directories(victim.parent_path());
      fs::create_directory(shared);
      datatest::writeBytes(victim, Secret);
      ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
      const fs::path target = c.prepare(shared, victim);
      ASSERT_EQ(::chown(shared.c_str(), FolderOwner, FolderOwner), 0);
      // Set explicitly because the mode given when a folder is made passes through the umask,
      // which would take away the write permission for others that the rule looks for.
      ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
      const auto sharedBefore = folderState(shared);
      struct stat before {};
      ASSERT_EQ(::stat(victim.c_str(), &before), 0);
      std::string gridBytes;
      const GridData grid = datatest::fullGrid(gridBytes);

      const datatest::ChildResult result = writeInChild(RLIM_INFINITY, [&] {
        if (write == Write::Replace) safefile::replaceWithBytes(target, NewBytes);
        if (write == Write::InPlace) safefile::writeInPlace(target, NewBytes);
        if (write == Write::Grid) grid.saveToFile(target);
      });
      ASSERT_TRUE(result.finished) << result.text;
      // The grid save reports any refusal to open as its own message about the path, while the
      // other two writers give the reason itself.
      const std::string refused = write == Write::Grid
                                      ? datatest::saveOpenError(target)
                                      : FileRefusal::of(Refused::ForeignLink).words();
      EXPECT_EQ(result.text, c.followed ? "" : refused);
      EXPECT_EQ(datatest::readBytes(victim),
                c.followed ? (write == Write::Grid ? gridBytes : NewBytes) : Secret);
      struct stat after {};
      ASSERT_EQ(::stat(victim.c_str(), &after), 0);
      // Compared only for a refused link. When the link is followed, a replacement may rightly
      // give the victim a new inode.
      if (!c.followed) {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
      }
      // Holds for followed links too: the link has to stay a link, and no temporary file may be
      // left in the shared folder.
      EXPECT_TRUE(folderState(shared) == sharedBefore) << "the shared folder changed";
    }
  }
}

// --- Names the program chooses ------------------------------------------------------------------

// The folder of chosen names is dir/"project"; files outside it (dir/"victim", dir/"twin.png")
// must never change.
struct ChosenCase {
  const char* name;
  std::function<void(const fs::path& project, const fs::path& dir)> prepare;
  // When true, a regular file already at the name is left as it is, whatever its bytes; a link
  // there is still refused.
  bool keepExisting;
  rlim_t limit;
  // What writeBeneath did ("created", "replaced", "unchanged", "kept") or the reason it threw.
  std::string outcome;
};

const char* const ChosenName = "quellon-bricks.png";
// These texts come from the program's own table of reasons, so the rows follow a change of
// wording. They have to stand above the tables: objects of one file are initialised from top to
// bottom, and the rows copy them.
const std::string ChosenLinkWords = FileRefusal::of(Refused::ChosenLink).words();
const std::string HardLinksWords = FileRefusal::of(Refused::HardLinks).words();
const std::string NotAFolderWords = FileRefusal::of(Refused::NotAFolder).words();

std::string outcomeName(safefile::Chosen outcome) {
  switch (outcome) {
    case safefile::Chosen::Created:
      return "created";
    case safefile::Chosen::Replaced:
      return "replaced";
    case safefile::Chosen::Unchanged:
      return "unchanged";
    case safefile::Chosen::Kept:
      return "kept";
  }
  // Reached only by a value that is none of the enumerators; "?" matches no row. Without a default
  // label the compiler can warn when an enumerator is added and not handled.
  return "?";
}

// clang-format off
const ChosenCase ChosenCases[] = {
  {"NothingThereIsCreated", [](const fs::path&, const fs::path&) {}, false, RLIM_INFINITY,
   "created"},
  {"SameBytesAreLeftAlone", [](const fs::path& p, const fs::path&) {
     datatest::writeBytes(p / ChosenName, NewBytes);
   }, false, RLIM_INFINITY, "unchanged"},
  {"OtherBytesAreReplacedByANewFile", [](const fs::path& p, const fs::path&) {
     datatest::writeBytes(p / ChosenName, OldBytes);
   }, false, RLIM_INFINITY, "replaced"},
  {"LongerFileOfTheSameStartIsReplaced", [](const fs::path& p, const fs::path&) {
     // The file is 5004 bytes and its first 5000 equal the new ones, so a comparison that stopped
     // at the length of the new bytes would wrongly say "unchanged".
     datatest::writeBytes(p / ChosenName, NewBytes + "more");
   }, false, RLIM_INFINITY, "replaced"},
  {"LinkOutsideIsRefused", [](const fs::path& p, const fs::path&) {
     makeLink("../victim", p / ChosenName);
   }, false, RLIM_INFINITY, ChosenLinkWords},
  {"LinkToTheSameBytesIsRefused", [](const fs::path& p, const fs::path&) {
     datatest::writeBytes(p / "real.png", NewBytes);
     // Read through the link the bytes are equal, so this row fails if the comparison of bytes
     // comes before the refusal of links.
     makeLink("real.png", p / ChosenName);
   }, false, RLIM_INFINITY, ChosenLinkWords},
  {"LinkLeadingNowhereIsRefused", [](const fs::path& p, const fs::path&) {
     // An open that followed this link and created its file would make dir/made-outside, which the
     // test looks for by name.
     makeLink("../made-outside", p / ChosenName);
   }, false, RLIM_INFINITY, ChosenLinkWords},
  {"FifoIsRefusedWithoutWaiting", [](const fs::path& p, const fs::path&) {
     if (::mkfifo((p / ChosenName).c_str(), 0644) != 0) throw std::logic_error("mkfifo");
   }, false, RLIM_INFINITY, "it is not a regular file"},
  {"FolderIsRefused", [](const fs::path& p, const fs::path&) {
     fs::create_directory(p / ChosenName);
   }, false, RLIM_INFINITY, "it is a directory"},
  {"SecondHardLinkIsRefused", [](const fs::path& p, const fs::path& d) {
     datatest::writeBytes(p / ChosenName, OldBytes);
     fs::create_hard_link(p / ChosenName, d / "twin.png");
   }, false, RLIM_INFINITY, HardLinksWords},
  {"SizeLimitKeepsTheOldFile", [](const fs::path& p, const fs::path&) {
     datatest::writeBytes(p / ChosenName, OldBytes);
   }, false, SizeLimit, "File too large"},
  {"SizeLimitMakesNoFile", [](const fs::path&, const fs::path&) {}, false, SizeLimit,
   "File too large"},
  {"KeptFileOfOtherBytes", [](const fs::path& p, const fs::path&) {
     datatest::writeBytes(p / ChosenName, OldBytes);
   }, true, RLIM_INFINITY, "kept"},
  {"KeptFileWithASecondHardLink", [](const fs::path& p, const fs::path& d) {
     datatest::writeBytes(p / ChosenName, OldBytes);
     // The same set-up as SecondHardLinkIsRefused, but with `keepExisting`: a file that is not
     // going to be written needs no refusal for its second link.
     fs::create_hard_link(p / ChosenName, d / "twin.png");
   }, true, RLIM_INFINITY, "kept"},
  {"KeepingStillRefusesALink", [](const fs::path& p, const fs::path&) {
     makeLink("../victim", p / ChosenName);
   }, true, RLIM_INFINITY, ChosenLinkWords},
  {"KeepingMakesAMissingFile", [](const fs::path&, const fs::path&) {}, true, RLIM_INFINITY,
   "created"},
};
// clang-format on

TEST(WriteBeneath, MakesOrReplacesTheChosenNameAndFollowsNothing) {
  for (const ChosenCase& c : ChosenCases) {
    SCOPED_TRACE(c.name);
    datatest::TempDir dir;
    const fs::path project = dir / "project";
    fs::create_directory(project);
    datatest::writeBytes(dir / "victim", Secret);
    c.prepare(project, dir.path());
    const fs::path file = project / ChosenName;
    const auto outsideBefore = folderState(dir.path());
    auto projectBefore = folderState(project);
    struct stat before {};
    const bool existed = ::lstat(file.c_str(), &before) == 0;
    // Held open throughout: a file renamed over the name leaves this one as it was.
    const FileDescriptor held(
        existed && S_ISREG(before.st_mode) ? ::open(file.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    ::timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    if (held.valid()) {
      // The times are set to a moment long past (1000000000 seconds), so any write shows as a
      // newer time, even one made within the same second as the set-up.
      ASSERT_EQ(::futimens(held.get(), past), 0);
    }

    const std::string oldBytes = held.valid() ? datatest::readBytes(file) : "";

    // The child's text is what writeBeneath did, or the reason it threw.
    const datatest::ChildResult result = writeInChild(c.limit, [&] {
      const FileDescriptor folder(::open(project.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      const safefile::Chosen outcome =
          safefile::writeBeneath(folder.get(), ChosenName, NewBytes, c.keepExisting);
      // writeInChild takes a function without a result and passes on the message of a
      // runtime_error. Throwing the outcome sends it the same way as a refusal, and the row needs
      // just one expected text.
      throw std::runtime_error(outcomeName(outcome));
    });
    ASSERT_TRUE(result.finished) << "signal " << result.signal << ": " << result.text;
    EXPECT_EQ(result.text, c.outcome);

    // Nothing outside the project changed, and no stray file is left in it.
    auto outsideAfter = folderState(dir.path());
    EXPECT_TRUE(outsideAfter.at("victim") == outsideBefore.at("victim"));
    EXPECT_EQ(outsideAfter.count("made-outside"), 0u);
    if (outsideBefore.count("twin.png") != 0) {
      // The state includes the link count of 2, so this also shows that the name in the project
      // was not taken from the shared file.
      EXPECT_TRUE(outsideAfter.at("twin.png") == outsideBefore.at("twin.png"));
      EXPECT_EQ(datatest::readBytes(dir / "twin.png"), OldBytes);
    }
    auto projectAfter = folderState(project);
    struct stat after {};
    const bool exists = ::lstat(file.c_str(), &after) == 0;
    if (c.outcome == "created" || c.outcome == "replaced") {
      ASSERT_TRUE(exists);
      EXPECT_EQ(after.st_mode, S_IFREG | 0644);
      EXPECT_EQ(after.st_nlink, 1u);
      EXPECT_EQ(datatest::readBytes(file), NewBytes);
      EXPECT_FALSE(hasMark(file));
      // The chosen file has been checked above and is taken out of both sides. For other outcomes
      // it stays in, so there it has to be identical.
      projectAfter.erase(ChosenName);
      projectBefore.erase(ChosenName);
    }
    EXPECT_TRUE(projectAfter == projectBefore) << "the project's folder changed";
    if (c.outcome == "replaced") {
      // `held` keeps the old file in existence, so the system cannot give its inode number to the
      // new file, and equal numbers would really mean the same file.
      EXPECT_NE(after.st_ino, before.st_ino);
      // Eight bytes more than the old length are asked for, so text added to the old file would be
      // read as well and break the comparison.
      std::string old(oldBytes.size() + 8, '\0');
      old.resize(static_cast<std::size_t>(::pread(held.get(), old.data(), old.size(), 0)));
      EXPECT_EQ(old, oldBytes) << "the old file was written into";
    } else if (existed) {
      ASSERT_TRUE(exists);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      if (S_ISREG(before.st_mode)) {
        // Compared with the time set above and not with `before`, which was taken before that time
        // was set.
        EXPECT_EQ(after.st_mtim.tv_sec, past[1].tv_sec) << "the file was written";
      }
    } else if (c.outcome != "created") {
      // Covers a refusal or a failed write where nothing stood at the name: no file may appear.
      EXPECT_FALSE(exists);
    }
  }
}

// One table for two functions: `beneath` chooses makeFolderBeneath, which gets an open parent and
// a name, or openFolder, which gets a whole path and follows a link to an existing folder.
struct FolderCase {
  const char* name;
  // Makes the entries of dir; gives the path opened (openFolder) or, for a folder beneath,
  // the name in dir (makeFolderBeneath).
  std::function<std::string(const fs::path& dir)> prepare;
  bool beneath;
  // Used only for openFolder; rows with `beneath` set have it true without effect.
  bool create;
  // The folder the descriptor is open on, relative to dir, or the reason thrown.
  std::string opened;
  std::string reason;
};

// clang-format off
const FolderCase FolderCases[] = {
  {"BeneathMissingIsMade", [](const fs::path&) { return "extensions"; }, true, true,
   "extensions", ""},
  {"BeneathExistingIsOpened", [](const fs::path& d) {
     fs::create_directory(d / "extensions");
     return "extensions";
   }, true, true, "extensions", ""},
  {"BeneathLinkToAFolderIsRefused", [](const fs::path& d) {
     fs::create_directory(d / "outside");
     makeLink("outside", d / "extensions");
     return "extensions";
   }, true, true, "", ChosenLinkWords},
  {"BeneathLinkLeadingNowhereIsRefused", [](const fs::path& d) {
     makeLink("outside", d / "extensions");
     return "extensions";
   }, true, true, "", ChosenLinkWords},
  {"BeneathFileIsRefused", [](const fs::path& d) {
     datatest::writeBytes(d / "extensions", "x");
     return "extensions";
   }, true, true, "", NotAFolderWords},
  {"NamedLinkIsFollowed", [](const fs::path& d) {
     fs::create_directory(d / "real");
     makeLink("real", d / "levels");
     return "levels";
   }, false, true, "real", ""},
  {"NamedMissingIsMade", [](const fs::path&) { return "levels"; }, false, true, "levels", ""},
  {"NamedMissingWithTrailingSlashIsMade", [](const fs::path&) { return "levels//"; }, false,
   true, "levels", ""},
  {"NamedMissingIsNotMadeUnasked", [](const fs::path&) { return "levels"; }, false, false, "",
   "No such file or directory"},
  {"NamedDotDot", [](const fs::path& d) {
     fs::create_directory(d / "sub");
     // Opening this gives the test's own folder, hence the "." in the row. Asking for creation
     // must not get in the way of a path that already leads to a folder.
     return "sub/..";
   }, false, true, ".", ""},
  {"NamedFileIsRefused", [](const fs::path& d) {
     datatest::writeBytes(d / "levels", "x");
     return "levels";
   }, false, true, "", NotAFolderWords},
  // As mkdir(2): a link at the name is no place for a new folder, even one leading nowhere.
  {"NamedLinkLeadingNowhereIsNotMade", [](const fs::path& d) {
     makeLink("elsewhere", d / "levels");
     return "levels";
   }, false, true, "", "No such file or directory"},
  {"NamedInAMissingFolder", [](const fs::path&) { return "none/levels"; }, false, true, "",
   "No such file or directory"},
};
// clang-format on

TEST(ChosenFolders, AreMadeBeneathTheirParentAndNeverThroughALink) {
  for (const FolderCase& c : FolderCases) {
    SCOPED_TRACE(c.name);
    datatest::TempDir dir;
    const std::string name = c.prepare(dir.path());
    const auto before = datatest::namesIn(dir.path());
    std::string reason;
    FileDescriptor fd;
    try {
      if (c.beneath) {
        const FileDescriptor parent(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        fd = safefile::makeFolderBeneath(parent.get(), name);
      } else {
        fd = safefile::openFolder(dir / name, c.create);
      }
    } catch (const std::runtime_error& error) {
      reason = error.what();
    }
    EXPECT_EQ(reason, c.reason);
    if (c.reason.empty()) {
      // Compares the open folder itself with the expected one, so for NamedLinkIsFollowed it has
      // to be "real", which the link named "levels" leads to.
      EXPECT_TRUE(sameFile(fd.get(), dir / c.opened)) << "not the folder " << c.opened;
      // Open for reading: it can be listed.
      const FileDescriptor listing(::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      EXPECT_TRUE(listing.valid());
    } else {
      // A refusal may leave nothing behind, for example no folder "outside" made through the link
      // that leads to it.
      EXPECT_EQ(datatest::namesIn(dir.path()), before);
    }
  }
}

}  // namespace
