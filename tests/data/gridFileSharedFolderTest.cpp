// Saving levels in folders that designers share: which files a save may replace, what it
// keeps of them (owner, group, mode, links, extended attributes), and what it leaves in the
// folder, when the save succeeds, when the disk is full and when the saving process is killed.
//
// Each save runs as an ordinary user in a child process. The users and groups are ids with no
// account on the machine; the fixtures are made by root (the tests run as root) and given to
// them with chown.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "data/data.h"
#include "data/saveAndReadGrids.h"
#include "dataTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t Designer = 4001;    // owns the shared levels of the team
constexpr uid_t Saver = 4002;       // the user who saves
constexpr gid_t Team = 4100;        // the designers' group; Saver is a member
constexpr gid_t SaverGroup = 4200;  // Saver's own (primary) group

const std::string OldBytes = "3 3 3 3\n";
// A second name, in the same folder, for rows whose file has two hard links.
const char* const TwinName = "twin.grid";

// --- Fixture making ---------------------------------------------------------------------------

// An ACL as stored in the system.posix_acl_* attributes: version 2, then tag, permissions, id.
struct AclEntry {
  std::uint16_t tag;  // 0x01 owner, 0x02 named user, 0x04 owning group, 0x08 named group,
                      // 0x10 mask, 0x20 others
  std::uint16_t permissions;
  std::uint32_t id;
};

std::string aclBytes(const std::vector<AclEntry>& entries) {
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

constexpr std::uint32_t NoId = 0xffffffff;

using datatest::setAttribute;

void setOwnerAndMode(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("cannot set the owner of " + path.string());
  }
}

// --- What a file is ---------------------------------------------------------------------------

struct FileState {
  bool exists = false;
  std::string bytes;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  ino_t inode = 0;
  std::map<std::string, std::string> attributes;  // every extended attribute, ACLs included
};

FileState stateOf(const fs::path& path) {
  FileState state;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return state;
  state.exists = true;
  state.bytes = datatest::readBytes(path);
  state.uid = info.st_uid;
  state.gid = info.st_gid;
  state.mode = info.st_mode & 07777;
  state.links = info.st_nlink;
  state.inode = info.st_ino;
  char names[4096];
  const ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t start = 0; start < size;) {
    const std::string name(names + start);
    start += static_cast<ssize_t>(name.size()) + 1;
    char value[4096];
    const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    state.attributes[name] = std::string(value, length < 0 ? 0 : static_cast<std::size_t>(length));
  }
  return state;
}

// --- Running a save as another user -----------------------------------------------------------

using datatest::canFilterSyscalls;
using datatest::RenameCalls;
using datatest::restrictSyscalls;
using datatest::SyncCalls;
using datatest::Syscalls;

// Becomes Saver: primary group SaverGroup, member of Team, umask 022.
void becomeSaver() {
  const gid_t groups[] = {Team};
  if (::setgroups(1, groups) != 0 || ::setgid(SaverGroup) != 0 || ::setuid(Saver) != 0) {
    throw std::logic_error("cannot become the saving user");
  }
  ::umask(022);
}

datatest::ChildResult saveAsSaver(const GridData& grid, const fs::path& path,
                                  const Syscalls& syscalls, rlim_t fileSizeLimit = RLIM_INFINITY) {
  return datatest::runInChild([&] {
    if (fileSizeLimit != RLIM_INFINITY) datatest::limitFileSize(fileSizeLimit);
    if (!syscalls.unnamedFiles || !syscalls.killAt.empty()) restrictSyscalls(syscalls);
    becomeSaver();
    grid.saveToFile(path);
    return std::string();
  });
}

// --- The table --------------------------------------------------------------------------------

enum class Outcome {
  Refused,   // the open-failure message; nothing changes
  Replaced,  // a new file (new inode) with the old one's owner, group, mode and attributes
  InPlace,   // the same file (same inode, owner, group, mode, links, attributes), new bytes
  Created,   // there was no file: a new one of Saver's with the mode the umask gives
};

enum class Extra {
  None,
  SecondLink,          // the file has a second name, TwinName
  AttributesAndAcl,    // a user attribute and an access ACL naming Designer
  FolderDefaultAcl,    // the folder gives its new files an ACL; the file has none
  PrivilegedAttribute  // an attribute only root may set (security.*), as a security label
};

struct ShareCase {
  const char* name;
  uid_t folderUid;
  gid_t folderGid;
  mode_t folderMode;
  bool fileExists;
  uid_t fileUid;
  gid_t fileGid;
  mode_t fileMode;
  Extra extra;
  Outcome expected;
};

// clang-format off
const ShareCase ShareCases[] = {
  // name                          folder                        file
  {"OwnFile",                      Saver, SaverGroup, 0755,  true,  Saver, SaverGroup, 0644, Extra::None,                Outcome::Replaced},
  {"OwnReadOnlyFile",              Saver, SaverGroup, 0755,  true,  Saver, SaverGroup, 0444, Extra::None,                Outcome::Refused},
  {"NewFile",                      Saver, SaverGroup, 0755,  false, 0, 0, 0,                 Extra::None,                Outcome::Created},
  {"NewFileInReadOnlyFolder",      Designer, Team,    0555,  false, 0, 0, 0,                 Extra::None,                Outcome::Refused},
  {"WritableFileInReadOnlyFolder", Designer, Team,    0555,  true,  Designer, Team,    0666, Extra::None,                Outcome::InPlace},
  {"TeamFileOfAnotherDesigner",    Designer, Team,    0775,  true,  Designer, Team,    0660, Extra::None,                Outcome::InPlace},
  {"OwnFileOfTheTeam",             Designer, Team,    0775,  true,  Saver, Team,       0660, Extra::None,                Outcome::Replaced},
  {"AnotherDesignersReadOnlyFile", Designer, Team,    0777,  true,  Designer, Team,    0644, Extra::None,                Outcome::Refused},
  {"TeamFileWriteOnly",            Designer, Team,    0775,  true,  Designer, Team,    0620, Extra::None,                Outcome::Refused},
  {"OthersFileInStickyFolder",     0, 0,             01777,  true,  Designer, Team,    0666, Extra::None,                Outcome::InPlace},
  {"OwnFileInStickyFolder",        0, 0,             01777,  true,  Saver, SaverGroup, 0644, Extra::None,                Outcome::Replaced},
  {"TwoHardLinks",                 Saver, SaverGroup, 0755,  true,  Saver, SaverGroup, 0644, Extra::SecondLink,          Outcome::InPlace},
  {"AttributesAndAcl",             Saver, SaverGroup, 0755,  true,  Saver, SaverGroup, 0664, Extra::AttributesAndAcl,    Outcome::Replaced},
  {"FolderWithDefaultAcl",         Saver, Team,       0775,  true,  Saver, SaverGroup, 0644, Extra::FolderDefaultAcl,    Outcome::Replaced},
  {"PrivilegedAttribute",          Saver, SaverGroup, 0755,  true,  Saver, SaverGroup, 0644, Extra::PrivilegedAttribute, Outcome::InPlace},
};
// clang-format on

enum class Disk { Room, FileSizeLimit };
enum class Temps { Unnamed, Named };

// How gtest names the cases in its messages.
void PrintTo(const ShareCase& c, std::ostream* out) {
  *out << c.name;
}
void PrintTo(Disk disk, std::ostream* out) {
  *out << (disk == Disk::Room ? "room on the disk" : "file size limit");
}
void PrintTo(Temps temps, std::ostream* out) {
  *out << (temps == Temps::Unnamed ? "unnamed temporary files" : "named temporary files");
}

using ShareParam = std::tuple<ShareCase, Disk, Temps>;

class SharedFolder : public testing::TestWithParam<ShareParam> {};

// Less than the new file (2,900 bytes), more than the old one.
constexpr rlim_t FileSizeLimit = 100;

TEST_P(SharedFolder, SaveKeepsIdentityAndLeavesNoStrayFile) {
  const ShareCase& c = std::get<0>(GetParam());
  const Disk disk = std::get<1>(GetParam());
  const Temps temps = std::get<2>(GetParam());
  if (::geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  if (temps == Temps::Named && !canFilterSyscalls()) GTEST_SKIP() << "no seccomp filter here";

  datatest::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fs::path folder = dir / "shared";
  const fs::path path = folder / "level.grid";
  fs::create_directory(folder);
  if (c.fileExists) {
    datatest::writeBytes(path, OldBytes);
    setOwnerAndMode(path, c.fileUid, c.fileGid, c.fileMode);
  }
  // A file of another level beside it, which no save may touch.
  datatest::writeBytes(folder / "other.grid", "1 1 1 1\n");
  switch (c.extra) {
    case Extra::None:
      break;
    case Extra::SecondLink:
      fs::create_hard_link(path, folder / TwinName);
      break;
    case Extra::AttributesAndAcl:
      setAttribute(path, "user.quellon.note", "the castle level");
      setAttribute(path, "system.posix_acl_access",
                   aclBytes({{0x01, 6, NoId},
                             {0x02, 6, Designer},
                             {0x04, 4, NoId},
                             {0x10, 6, NoId},
                             {0x20, 4, NoId}}));
      break;
    case Extra::FolderDefaultAcl:
      setAttribute(folder, "system.posix_acl_default",
                   aclBytes({{0x01, 7, NoId},
                             {0x04, 5, NoId},
                             {0x08, 7, Team},
                             {0x10, 7, NoId},
                             {0x20, 5, NoId}}));
      break;
    case Extra::PrivilegedAttribute:
      setAttribute(path, "security.quellon", "label");
      break;
  }
  setOwnerAndMode(folder, c.folderUid, c.folderGid, c.folderMode);

  const FileState before = stateOf(path);
  const FileState twinBefore = stateOf(folder / TwinName);
  auto namesBefore = datatest::namesIn(folder);
  std::string bytes;
  const GridData grid = datatest::fullGrid(bytes);
  Syscalls syscalls;
  syscalls.unnamedFiles = temps == Temps::Unnamed;

  const datatest::ChildResult result = saveAsSaver(
      grid, path, syscalls, disk == Disk::FileSizeLimit ? FileSizeLimit : RLIM_INFINITY);
  ASSERT_TRUE(result.finished) << result.text;

  const FileState after = stateOf(path);
  const bool saved = c.expected != Outcome::Refused && disk == Disk::Room;
  if (c.expected == Outcome::Refused) {
    EXPECT_EQ(result.text, datatest::saveOpenError(path));
  } else if (disk == Disk::FileSizeLimit) {
    EXPECT_EQ(result.text, datatest::fullGridWriteError(path, FileSizeLimit));
  } else {
    EXPECT_EQ(result.text, "");
  }
  if (saved && c.expected == Outcome::Created) {
    EXPECT_EQ(after.bytes, bytes);
    EXPECT_EQ(after.uid, Saver);
    EXPECT_EQ(after.gid, SaverGroup);
    EXPECT_EQ(after.mode, 0644u);
    EXPECT_EQ(after.links, 1u);
    namesBefore.insert("level.grid");
  } else {
    EXPECT_EQ(after.exists, before.exists);
    EXPECT_EQ(after.bytes, saved ? bytes : before.bytes);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode) << std::oct << after.mode << " " << before.mode;
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.attributes, before.attributes);
    // Only a replacement makes a new file; a failed one leaves the old file in place.
    if (saved && c.expected == Outcome::Replaced) {
      EXPECT_NE(after.inode, before.inode);
    } else {
      EXPECT_EQ(after.inode, before.inode);
    }
  }
  if (c.extra == Extra::SecondLink) {
    EXPECT_EQ(stateOf(folder / TwinName).bytes, after.bytes);
    EXPECT_EQ(stateOf(folder / TwinName).inode, twinBefore.inode);
  }
  EXPECT_EQ(datatest::readBytes(folder / "other.grid"), "1 1 1 1\n");
  EXPECT_EQ(datatest::namesIn(folder), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedFolder,
                         testing::Combine(testing::ValuesIn(ShareCases),
                                          testing::Values(Disk::Room, Disk::FileSizeLimit),
                                          testing::Values(Temps::Unnamed, Temps::Named)),
                         [](const testing::TestParamInfo<ShareParam>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Disk::Room ? "" : "FileSizeLimit") +
                                  (std::get<2>(info.param) == Temps::Unnamed ? "" : "NamedTemp");
                         });

// --- A killed save ----------------------------------------------------------------------------

// The save is killed at a system call. Where that leaves its temporary file in the folder, the
// next save of the same file by the same user removes it, and only it: not a live save's,
// another user's, another file's, nor a file that only looks alike.
struct KillCase {
  const char* name;
  Temps temps;
  std::vector<long> killAt;
  bool leavesTemp;
};

void PrintTo(const KillCase& c, std::ostream* out) {
  *out << c.name;
}

class KilledSave : public testing::TestWithParam<KillCase> {};

TEST_P(KilledSave, NextSaveRemovesWhatItLeft) {
  const KillCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  if (!canFilterSyscalls()) GTEST_SKIP() << "no seccomp filter here";

  datatest::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fs::path folder = dir / "shared";
  const fs::path path = folder / "level.grid";
  fs::create_directory(folder);
  datatest::writeBytes(path, OldBytes);
  const std::vector<std::pair<std::string, uid_t>> lookalikes = {
      {".level.grid.tmp-byOthers", Designer},  // another user's
      {".level.grid.tmp-liveSave", Saver},     // a save still running holds it locked
      {".other.grid.tmp-abcdefgh", Saver},     // another file's
      {".level.grid.tmp-short", Saver},        // not a temporary name
      {".level.grid.tmp-abcdefghi", Saver},
  };
  for (const auto& [name, uid] : lookalikes) {
    datatest::writeBytes(folder / name, "x");
    setOwnerAndMode(folder / name, uid, uid == Saver ? SaverGroup : Team, 0644);
  }
  setOwnerAndMode(path, Saver, SaverGroup, 0644);
  setOwnerAndMode(folder, Saver, SaverGroup, 0755);
  const int live = ::open((folder / ".level.grid.tmp-liveSave").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  const auto namesBefore = datatest::namesIn(folder);

  std::string bytes;
  const GridData grid = datatest::fullGrid(bytes);
  Syscalls killed;
  killed.unnamedFiles = c.temps == Temps::Unnamed;
  killed.killAt = c.killAt;
  const datatest::ChildResult first = saveAsSaver(grid, path, killed);
  EXPECT_EQ(first.signal, SIGSYS) << first.text;
  EXPECT_EQ(datatest::readBytes(path), OldBytes);
  const std::set<std::string> left = datatest::namesAddedSince(folder, namesBefore);
  ASSERT_EQ(left.size(), c.leavesTemp ? 1u : 0u);
  if (c.leavesTemp) {
    const std::string temp = *left.begin();
    EXPECT_EQ(temp.rfind(".level.grid.tmp-", 0), 0u) << temp;
    EXPECT_EQ(temp.size(), std::string(".level.grid.tmp-").size() + 8) << temp;
    EXPECT_EQ(stateOf(folder / temp).uid, Saver);
  }

  const datatest::ChildResult next = saveAsSaver(grid, path, Syscalls{});
  ASSERT_TRUE(next.finished);
  EXPECT_EQ(next.text, "");
  EXPECT_EQ(datatest::readBytes(path), bytes);
  EXPECT_EQ(datatest::namesIn(folder), namesBefore);
  ::close(live);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KilledSave,
    testing::Values(KillCase{"UnnamedTempAtSync", Temps::Unnamed, SyncCalls, false},
                    KillCase{"UnnamedTempAtRename", Temps::Unnamed, RenameCalls, true},
                    KillCase{"NamedTempAtSync", Temps::Named, SyncCalls, true},
                    KillCase{"NamedTempAtRename", Temps::Named, RenameCalls, true}),
    [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// --- A link in a sticky folder ----------------------------------------------------------------

// Saving through a link in a sticky world-writable folder (such as /tmp): the save follows a
// link of the saver's own or of the folder's owner, never one another user put there, whatever
// the system's fs.protected_symlinks says.
struct StickyLinkCase {
  const char* name;
  uid_t linkOwner;
  uid_t folderOwner;
  bool followed;
};

void PrintTo(const StickyLinkCase& c, std::ostream* out) {
  *out << c.name;
}

class StickyFolderLink : public testing::TestWithParam<StickyLinkCase> {};

TEST_P(StickyFolderLink, IsFollowedOnlyWhenTheSaverOrTheFolderOwnerMadeIt) {
  const StickyLinkCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "making files of other users needs root";
  datatest::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fs::path levels = dir / "levels";
  const fs::path level = levels / "level.grid";
  const fs::path sticky = dir / "sticky";
  const fs::path link = sticky / "level.grid";
  fs::create_directory(levels);
  fs::create_directory(sticky);
  datatest::writeBytes(level, OldBytes);
  setOwnerAndMode(level, Saver, SaverGroup, 0644);
  setOwnerAndMode(levels, Saver, SaverGroup, 0755);
  fs::create_symlink(level, link);
  ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
  setOwnerAndMode(sticky, c.folderOwner, c.folderOwner, 01777);
  const FileState before = stateOf(level);

  std::string bytes;
  const GridData grid = datatest::fullGrid(bytes);
  const datatest::ChildResult result = saveAsSaver(grid, link, Syscalls{});
  ASSERT_TRUE(result.finished) << result.text;
  EXPECT_EQ(result.text, c.followed ? "" : datatest::saveOpenError(link));
  EXPECT_EQ(datatest::readBytes(level), c.followed ? bytes : OldBytes);
  if (!c.followed) {
    EXPECT_EQ(stateOf(level).inode, before.inode);
  }
  EXPECT_EQ(fs::read_symlink(link), level);
  EXPECT_EQ(datatest::namesIn(sticky), std::set<std::string>{"level.grid"});
}

INSTANTIATE_TEST_SUITE_P(Table, StickyFolderLink,
                         testing::Values(StickyLinkCase{"SaversOwnLink", Saver, 0, true},
                                         StickyLinkCase{"FolderOwnersLink", Designer, Designer,
                                                        true},
                                         StickyLinkCase{"AnotherUsersLink", Designer, 0, false}),
                         [](const testing::TestParamInfo<StickyLinkCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
