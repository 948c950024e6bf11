// Where quellon-grid writes, in a repository that may hold anything: the names it chooses itself
// (convert's tileset image beside the map, tiled-setup's project, extension, image and
// extensions folder) met as links to files elsewhere, links leading nowhere, files of other
// bytes, files with a second hard link, FIFOs; and an output the user names met as a link that
// another user planted in a sticky world-writable folder. Nothing outside the folder is ever
// written, a refusal is one line and status 2, and a replaced file is said so.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

// The map used by both tests below, valid input so that a refusal comes from the output's side.
const std::string Level = "0 0 1 0\n5 5 8 3\n";
// The content of "victim", read back after every case; a write that went through a link would show
// as other bytes.
const std::string Precious = "a file of the designer's, outside the repository\n";
// Starts at the colon so that it can follow both "cannot write '...'" and "cannot make the folder
// '...'". It ends the line, because standard error is compared whole.
const std::string ChosenLink =
    ": it is a symbolic link, which is not followed for a name the program chose\n";

// What a file is: it keeps all of it when nothing writes it.
struct FileState {
  // Stays false when lstat fails. The other fields then keep their zero values, so two states of a
  // missing file compare equal.
  bool exists = false;
  // Tells a file replaced by a new one from a file written in place, which keeps its inode.
  ino_t inode = 0;
  mode_t mode = 0;
  // Drops when another name of the same file is replaced or removed, so it shows a parted hard
  // link.
  nlink_t links = 0;
  // Shows a rewrite with identical bytes, which the content alone would hide. For a folder it
  // changes when an entry is added or removed.
  timespec modified{};
  std::string content;  // a regular file's bytes, a link's text
};

// Describes the name itself and not what it leads to: lstat does not follow a last symbolic link,
// so a link that was replaced by a file is seen as a change of mode and inode.
FileState stateOf(const fs::path& path) {
  FileState state;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return state;
  state.exists = true;
  state.inode = info.st_ino;
  state.mode = info.st_mode;
  state.links = info.st_nlink;
  state.modified = info.st_mtim;
  // Only regular files are opened. Reading a FIFO that has no writer would block the test, and a
  // folder has no bytes to read.
  if (S_ISREG(info.st_mode)) state.content = readBytes(path);
  if (S_ISLNK(info.st_mode)) state.content = fs::read_symlink(path).string();
  return state;
}

// Compares field by field, so a failure tells how the file changed: the inode for a replacement,
// the time for a rewrite, the links for a parted hard link. The two parts of the time are compared
// one by one because timespec has no comparison operator.
void expectSame(const FileState& now, const FileState& before, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(now.exists, before.exists);
  EXPECT_EQ(now.inode, before.inode);
  EXPECT_EQ(now.mode, before.mode);
  EXPECT_EQ(now.links, before.links);
  EXPECT_EQ(now.modified.tv_sec, before.modified.tv_sec);
  EXPECT_EQ(now.modified.tv_nsec, before.modified.tv_nsec);
  EXPECT_EQ(now.content, before.content);
}

// The files a first run writes: the tileset image beside a map and the extension.
struct Made {
  std::string atlas;
  std::string extension;
};

// Runs the tool once, at the first call, and keeps the bytes for all later cases, since a static
// local is initialized a single time. The image comes from a real convert run in a folder of its
// own; the extension is read from the runtime folder, so the tests expect tiled-setup to copy it
// byte for byte.
const Made& made() {
  static const Made files = [] {
    testfiles::TempDir folder;
    writeBytes(folder / "level.grid", Level);
    const Outcome result = runGridTool(folder.path(), {"convert", "level.grid", "level.tmj"});
    // Recorded without stopping, because gtest's fatal checks return from the function and so need
    // one that returns nothing.
    if (result.status != 0) ADD_FAILURE() << result.err;
    // The bytes are copied into strings while `folder` is still in scope.
    return Made{readBytes(folder / "quellon-bricks.png"),
                readBytes(fs::path(QUELLON_RUNTIME_DIR) / "tiled/quellon.js")};
  }();
  return files;
}

void makeFifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) ADD_FAILURE() << "mkfifo " << path;
}

// One row: `setup` builds the folder, the tool runs with `args`, and the remaining fields say what
// must hold afterwards. Rows are filled by position, and the last three fields have defaults, so a
// row may stop early but cannot skip a field in the middle; an empty {} stands in for one that is
// not needed.
struct WriteCase {
  const char* name;
  // Makes the files in the working folder, which always holds the file "victim" outside the
  // repository "repo".
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> args;
  int status;
  // The whole of standard error.
  std::string err;
  // Entries (relative to the working folder) that keep inode, mode, links, time and bytes.
  std::vector<std::string> untouched;
  // Files that must hold the bytes of the tool's (relative to the working folder): "atlas" or
  // "extension", by name.
  std::map<std::string, std::string> written = {};
  // Names that must not exist afterwards.
  std::vector<std::string> absent = {};
  // Files that must be new files (another inode than after the setup).
  std::vector<std::string> renewed = {};
};

// The rows share one pattern: something is already at a name the tool picks, and the tool must
// refuse it, replace it with a new file or leave it alone. Links that are part of a path the user
// typed are followed instead, as the rows with "repo/maps" and a linked "repo" show.
TEST_F(GridTool, NamesTheToolChoosesAreNeverWrittenThroughWhatTheRepositoryHolds) {
  const std::vector<std::string> convertArgs = {"convert", "repo/level.grid", "repo/level.tmj"};
  const std::vector<std::string> setupArgs = {"tiled-setup", "repo"};
  // Comes first in the setups that use it, because links and files can be made in "repo" only once
  // the folder exists.
  const auto repo = [](const fs::path& w) {
    fs::create_directory(w / "repo");
    writeBytes(w / "repo/level.grid", Level);
  };
  const std::string error = "quellon-grid: error: cannot write ";
  // The three files one tiled-setup run leaves, used to show that a second run touches none of
  // them.
  const std::string allSet[] = {"repo/quellon.tiled-project", "repo/extensions/quellon.js",
                                "repo/quellon-bricks.png"};

  // Link texts are relative and resolve from the folder that holds the link: "../victim" in repo
  // leads to the file beside repo, while a link in repo/extensions needs "../../victim".
  const WriteCase cases[] = {
      {"convert: the tileset image's name is a link to a file outside",
       [&](const fs::path& w) {
         repo(w);
         fs::create_symlink("../victim", w / "repo/quellon-bricks.png");
       },
       convertArgs,
       2,
       error + "'repo/quellon-bricks.png'" + ChosenLink,
       {"victim", "repo/quellon-bricks.png"},
       {},
       {"repo/level.tmj"}},
      {"convert: the tileset image's name is a link leading nowhere",
       [&](const fs::path& w) {
         repo(w);
         // Opening such a link for creation would make its target, a new file outside the
         // repository. That is why the target is listed as absent.
         fs::create_symlink("../made-by-the-link", w / "repo/quellon-bricks.png");
       },
       convertArgs,
       2,
       error + "'repo/quellon-bricks.png'" + ChosenLink,
       {"victim", "repo/quellon-bricks.png"},
       {},
       {"made-by-the-link", "repo/level.tmj"}},
      {"convert: a tileset image of other bytes is replaced by a new file",
       [&](const fs::path& w) {
         repo(w);
         // Differs from the tool's image, so it has to be replaced and the warning has to say so.
         // Listing the name in `renewed` asks for another inode, not a rewrite of the old file.
         writeBytes(w / "repo/quellon-bricks.png", "an older picture");
       },
       convertArgs,
       0,
       "quellon-grid: warning: replaced 'repo/quellon-bricks.png', which held other bytes\n",
       {"victim"},
       {{"repo/quellon-bricks.png", "atlas"}},
       {},
       {"repo/quellon-bricks.png"}},
      {"convert: a tileset image with a second hard link is refused",
       [&](const fs::path& w) {
         repo(w);
         writeBytes(w / "repo/quellon-bricks.png", "an older picture");
         // Both names now share one inode with a link count of 2. Putting a new file at the first
         // name would leave the old bytes under "elsewhere.png" only, so the tool refuses and both
         // names must keep their state.
         fs::create_hard_link(w / "repo/quellon-bricks.png", w / "elsewhere.png");
       },
       convertArgs,
       2,
       error +
           "'repo/quellon-bricks.png': it has more than one hard link, which replacing it would "
           "part\n",
       {"victim", "repo/quellon-bricks.png", "elsewhere.png"},
       {},
       {"repo/level.tmj"}},
      {"convert: a tileset image of the same bytes is left alone",
       [&](const fs::path& w) {
         repo(w);
         // Identical bytes, yet the row lists the image as untouched: a rewrite with the same
         // content would still change its time or inode and fail.
         writeBytes(w / "repo/quellon-bricks.png", made().atlas);
       },
       convertArgs,
       0,
       "",
       {"victim", "repo/quellon-bricks.png"},
       {{"repo/level.tmj", ""}}},
      {"convert: a FIFO at the tileset image's name",
       [&](const fs::path& w) {
         repo(w);
         // Opening it for writing would wait for a reader, so the tool has to see what it is
         // before it opens it.
         makeFifo(w / "repo/quellon-bricks.png");
       },
       convertArgs,
       2,
       error + "'repo/quellon-bricks.png': it is not a regular file\n",
       {"victim", "repo/quellon-bricks.png"},
       {},
       {"repo/level.tmj"}},
      {"convert: the map's folder, named through the user's link",
       [&](const fs::path& w) {
         repo(w);
         fs::create_directory(w / "maps");
         // The user typed this link as part of the output path, so it is followed: the map and the
         // image beside it land in "maps", and the link itself stays as it was.
         fs::create_symlink("../maps", w / "repo/maps");
       },
       {"convert", "repo/level.grid", "repo/maps/level.tmj"},
       0,
       "",
       {"victim", "repo/maps"},
       {{"maps/quellon-bricks.png", "atlas"}, {"maps/level.tmj", ""}}},

      {"tiled-setup: the extensions folder is a link to a folder outside",
       [&](const fs::path& w) {
         repo(w);
         fs::create_directory(w / "outside");
         // The folder "outside" is listed as untouched, and its modification time would show an
         // entry added there. The image and the project are listed as absent, so the refusal has
         // to come before any of the set is written.
         fs::create_symlink("../outside", w / "repo/extensions");
       },
       setupArgs,
       2,
       "quellon-grid: error: cannot make the folder 'repo/extensions'" + ChosenLink,
       {"victim", "repo/extensions", "outside"},
       {},
       {"outside/quellon.js", "repo/quellon-bricks.png", "repo/quellon.tiled-project"}},
      {"tiled-setup: the extensions folder is a link leading nowhere",
       [&](const fs::path& w) {
         repo(w);
         // Here the target does not exist, so making the folder through the link would create
         // "outside"; the row asks that it stays missing.
         fs::create_symlink("../outside", w / "repo/extensions");
       },
       setupArgs,
       2,
       "quellon-grid: error: cannot make the folder 'repo/extensions'" + ChosenLink,
       {"victim", "repo/extensions"},
       {},
       {"outside"}},
      {"tiled-setup: the extensions folder is a file",
       [&](const fs::path& w) {
         repo(w);
         writeBytes(w / "repo/extensions", "not a folder");
       },
       setupArgs,
       2,
       "quellon-grid: error: cannot make the folder 'repo/extensions': it is not a folder\n",
       {"victim", "repo/extensions"}},
      {"tiled-setup: the extension's name is a link to a file outside",
       [&](const fs::path& w) {
         repo(w);
         fs::create_directory(w / "repo/extensions");
         // The extensions folder is a real one here, so this reaches the check on the file's own
         // name and not the one on the folder.
         fs::create_symlink("../../victim", w / "repo/extensions/quellon.js");
       },
       setupArgs,
       2,
       error + "'repo/extensions/quellon.js'" + ChosenLink,
       {"victim", "repo/extensions/quellon.js"}},
      {"tiled-setup: the tileset image's name is a link to a file outside",
       [&](const fs::path& w) {
         repo(w);
         fs::create_symlink("../victim", w / "repo/quellon-bricks.png");
       },
       setupArgs,
       2,
       error + "'repo/quellon-bricks.png'" + ChosenLink,
       {"victim", "repo/quellon-bricks.png"}},
      {"tiled-setup: the project's name is a link to a file outside",
       [&](const fs::path& w) {
         repo(w);
         fs::create_symlink("../victim", w / "repo/quellon.tiled-project");
       },
       setupArgs,
       2,
       error + "'repo/quellon.tiled-project'" + ChosenLink,
       {"victim", "repo/quellon.tiled-project"}},
      {"tiled-setup: the project's name is a link leading nowhere",
       [&](const fs::path& w) {
         repo(w);
         // The name counts as taken although nothing is behind it. A test that follows links would
         // report it as free and create the target.
         fs::create_symlink("../made-by-the-link", w / "repo/quellon.tiled-project");
       },
       setupArgs,
       2,
       error + "'repo/quellon.tiled-project'" + ChosenLink,
       {"victim", "repo/quellon.tiled-project"},
       {},
       {"made-by-the-link"}},
      {"tiled-setup: a FIFO at the project's name",
       [&](const fs::path& w) {
         repo(w);
         makeFifo(w / "repo/quellon.tiled-project");
       },
       setupArgs,
       2,
       error + "'repo/quellon.tiled-project': it is not a regular file\n",
       {"victim", "repo/quellon.tiled-project"}},
      {"tiled-setup: a FIFO at the extension's name",
       [&](const fs::path& w) {
         repo(w);
         fs::create_directory(w / "repo/extensions");
         makeFifo(w / "repo/extensions/quellon.js");
       },
       setupArgs,
       2,
       error + "'repo/extensions/quellon.js': it is not a regular file\n",
       {"victim", "repo/extensions/quellon.js"}},
      {"tiled-setup: the team's own project stays",
       [&](const fs::path& w) {
         repo(w);
         // Unlike the image and the extension, a project that is already there is kept whatever
         // its bytes, without a warning, and the other two files are still written.
         writeBytes(w / "repo/quellon.tiled-project", "{\"folders\": [\"levels\"]}\n");
       },
       setupArgs,
       0,
       "",
       {"victim", "repo/quellon.tiled-project"},
       {{"repo/extensions/quellon.js", "extension"}, {"repo/quellon-bricks.png", "atlas"}}},
      {"tiled-setup: an older extension is replaced by a new file",
       [&](const fs::path& w) {
         repo(w);
         fs::create_directory(w / "repo/extensions");
         // The same rule as for an older tileset image: a warning, the tool's own bytes and a new
         // inode.
         writeBytes(w / "repo/extensions/quellon.js", "// an older extension\n");
       },
       setupArgs,
       0,
       "quellon-grid: warning: replaced 'repo/extensions/quellon.js', which held other bytes\n",
       {"victim"},
       {{"repo/extensions/quellon.js", "extension"}},
       {},
       {"repo/extensions/quellon.js"}},
      {"tiled-setup: a second run leaves every file alone",
       [&](const fs::path& w) {
         repo(w);
         // The first run belongs to the setup, so the states are recorded after it and the second
         // run is what gets compared. The extensions folder is listed too: making and renaming a
         // temporary file in it would change its time.
         const Outcome first = runGridTool(w, {"tiled-setup", "repo"});
         EXPECT_TRUE(quietSuccess(first));
       },
       setupArgs,
       0,
       "",
       {"victim", allSet[0], allSet[1], allSet[2], "repo/extensions"}},
      {"tiled-setup: the folder named through the user's link",
       [&](const fs::path& w) {
         fs::create_directory(w / "real");
         // The folder the user names is itself a link and is followed, so the files appear under
         // "real" while the link keeps its state.
         fs::create_symlink("real", w / "repo");
       },
       setupArgs,
       0,
       "",
       {"victim", "repo"},
       {{"real/extensions/quellon.js", "extension"}, {"real/quellon-bricks.png", "atlas"}}},
      {"tiled-setup: a missing folder is made",
       [](const fs::path&) {},
       setupArgs,
       0,
       "",
       {"victim"},
       {{"repo/extensions/quellon.js", "extension"}, {"repo/quellon-bricks.png", "atlas"}}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so nothing a row leaves behind reaches the next.
    testfiles::TempDir folder;
    writeBytes(folder / "victim", Precious);
    c.setup(folder.path());
    // Taken after the setup and before the run, since the comparison is with what the tool found.
    // Untouched and renewed names share the map: the first must match their old state, the second
    // must have another inode.
    std::map<std::string, FileState> before;
    for (const std::string& name : c.untouched) before[name] = stateOf(folder / name);
    for (const std::string& name : c.renewed) before[name] = stateOf(folder / name);
    RunOptions options;
    options.timeoutSeconds = 20;  // a FIFO opened by mistake would block
    const Outcome result = runGridTool(folder.path(), c.args, options);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, c.err);
    for (const std::string& name : c.untouched)
      expectSame(stateOf(folder / name), before[name], name);
    // Checked for every row, whether or not it lists the file as untouched.
    EXPECT_EQ(readBytes(folder / "victim"), Precious);
    for (const auto& [name, which] : c.written) {
      SCOPED_TRACE(name);
      const FileState now = stateOf(folder / name);
      // Fatal: a missing file ends the whole test here, not just this row.
      ASSERT_TRUE(now.exists);
      // The state comes from lstat, so a link at this name fails even if it leads to the right
      // bytes.
      EXPECT_TRUE(S_ISREG(now.mode));
      // Any word other than these two gives a null pointer, and the row then asks only for a
      // regular file, as for "repo/level.tmj", whose bytes are not compared.
      const std::string* expected = which == "atlas"       ? &made().atlas
                                    : which == "extension" ? &made().extension
                                                           : nullptr;
      if (expected != nullptr) {
        EXPECT_EQ(now.content, *expected);
      }
    }
    for (const std::string& name : c.absent) {
      struct stat info {};
      // lstat again, so a link leading nowhere also counts as existing.
      EXPECT_NE(::lstat((folder / name).c_str(), &info), 0) << name << " exists";
    }
    for (const std::string& name : c.renewed) {
      const FileState now = stateOf(folder / name);
      EXPECT_TRUE(now.exists) << name;
      // A file written in place keeps its inode. One made while the old file still exists, and
      // then renamed over it, has to have another.
      EXPECT_NE(now.inode, before[name].inode) << name << " was written in place";
    }
  }
}

// --- Outputs through links in a sticky world-writable folder -----------------------------------

// A user of the machine made for the test (useradd -M) and removed again, who plants links.
class SecondUser {
 public:
  // The process id in the name keeps test runs going on at the same time apart. `made_` is set
  // last, once the ids are known; on a failure `error_` holds the reason and the test skips itself
  // with it.
  SecondUser() : name_("qgrid" + std::to_string(::getpid())) {
    const Outcome made = runProgram("useradd", {"-M", "-s", "/usr/sbin/nologin", name_}, "/");
    if (made.status != 0) {
      error_ = made.err;
      return;
    }
    // The entry lies in storage that a later lookup may overwrite, so the two ids are copied out
    // at once.
    const passwd* entry = ::getpwnam(name_.c_str());
    if (entry == nullptr) {
      error_ = "no entry for " + name_;
      return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    made_ = true;
  }
  // Forced, as a process of the user's (runuser's session) may not have ended yet.
  ~SecondUser() {
    if (made_) runProgram("userdel", {"-f", name_}, "/");
  }
  // A copy would run userdel for the same name a second time.
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  bool made() const { return made_; }
  const std::string& error() const { return error_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Makes the symbolic link `at` holding `text`, as this user.
  void link(const std::string& text, const fs::path& at) const {
    // runuser with -u starts ln directly and not through the user's login shell, which is nologin.
    // The command runs in "/", so `at` has to be an absolute path.
    const Outcome result =
        runProgram("runuser", {"-u", name_, "--", "ln", "-s", text, at.string()}, "/");
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(::lstat(at.c_str(), &info), 0);
    // The rule under test depends on who owns the link, so a link that ended up as root's would
    // make the case prove something else.
    ASSERT_EQ(info.st_uid, uid_);
  }

 private:
  std::string name_;
  std::string error_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool made_ = false;
};

// Making a user and running a command as that user both need root, and the three tools are not
// installed on every system.
bool canMakeUsers() {
  return ::geteuid() == 0 && ::access("/usr/sbin/useradd", X_OK) == 0 &&
         ::access("/usr/sbin/userdel", X_OK) == 0 && ::access("/usr/sbin/runuser", X_OK) == 0;
}

// root's run follows a link in /tmp (or any sticky world-writable folder) only as the kernel's
// protected_symlinks rule allows, whatever fs.protected_symlinks says on the machine.
TEST_F(GridTool, OutputsFollowLinksInStickyFoldersOnlyAsTheKernelsRuleAllows) {
  // Skipped, not failed: without these rights the situation cannot be set up.
  if (!canMakeUsers()) GTEST_SKIP() << "needs root and useradd, userdel and runuser";
  // Lives to the end of the test, and its destructor also runs when a fatal check returns early.
  const SecondUser other;
  if (!other.made()) GTEST_SKIP() << "useradd failed: " << other.error();
  // The other user has to pass through this folder to reach "sticky" inside it, which needs the
  // execute bit for others.
  ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
  file("level.grid", Level);
  const std::string secretText = "root's own, mode 0600\n";

  struct StickyCase {
    const char* name;
    // Makes the links in the sticky folder `sticky` leading to `secret`; gives the output.
    std::function<std::string(const fs::path& sticky, const fs::path& secret)> plant;
    // Whether the folder belongs to the other user rather than to root.
    bool folderOfTheOther;
    // The outcome expected: true when the picture must arrive in `secret`, false when the run must
    // be refused and `secret` keep its state.
    bool followed;
  };
  // In a sticky world-writable folder a link is followed if it belongs to the user who follows it
  // or to the folder's owner. The tool runs as root, so another user's link in root's folder is
  // refused, the same link in that user's own folder is followed, and so is root's own link.
  const StickyCase cases[] = {
      {"another user's link",
       [&](const fs::path& sticky, const fs::path& secret) {
         other.link(secret.string(), sticky / "out.png");
         return "sticky/out.png";
       },
       false, false},
      {"a chain whose second link is another user's",
       [&](const fs::path& sticky, const fs::path& secret) {
         // Root's first link would pass by itself; the second, which it leads to, must not.
         // Checking only the name the user gave would miss this.
         fs::create_symlink("second.png", sticky / "first.png");
         other.link(secret.string(), sticky / "second.png");
         return "sticky/first.png";
       },
       false, false},
      {"a link of the folder's owner",
       [&](const fs::path& sticky, const fs::path& secret) {
         // The same link as in the first row. Only the folder's owner differs, and that alone
         // turns the refusal into a success.
         other.link(secret.string(), sticky / "out.png");
         return "sticky/out.png";
       },
       true, true},
      {"root's own link",
       [&](const fs::path& sticky, const fs::path& secret) {
         fs::create_symlink(secret, sticky / "out.png");
         return "sticky/out.png";
       },
       false, true},
  };
  for (const StickyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path sticky = work / "sticky";
    const fs::path secret = work / "secret";
    // The rows reuse the same two paths, so the last row's links, owner and picture have to go
    // first. remove_all deletes links without following them.
    fs::remove_all(sticky);
    fs::remove(secret);
    fs::create_directory(sticky);
    // Set explicitly because create_directory's mode is narrowed by the umask. 01777 is the sticky
    // bit plus write access for everyone, the two conditions the rule needs.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    if (c.folderOfTheOther) {
      ASSERT_EQ(::chown(sticky.c_str(), other.uid(), other.gid()), 0);
    }
    writeBytes(secret, secretText);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    // Planted after the mode and owner are set, since the other user can make an entry only in a
    // folder open to them.
    const std::string output = c.plant(sticky, secret);
    // Recorded last before the run, so that the writing and chmod above are not taken for the
    // tool's doing.
    const FileState before = stateOf(secret);

    const Outcome result = run({"render", "level.grid", "-o", output});
    if (c.followed) {
      EXPECT_TRUE(quietSuccess(result));
      // The file held plain text before, so the first four bytes of a PNG prove that the picture
      // went through the link.
      EXPECT_EQ(readBytes(secret).substr(0, 4), "\x89PNG");
    } else {
      EXPECT_EQ(result.status, 2);
      // The message quotes the output as the user typed it, "sticky/first.png" for the chain, and
      // not the link further on that caused the refusal.
      EXPECT_EQ(result.err, "quellon-grid: error: cannot write '" + output +
                                "': it leads through another user's symbolic link in a sticky "
                                "world-writable folder (Permission denied)\n");
      // Beyond the bytes, this also holds the file's inode, mode and time, so replacing it with a
      // copy would fail too.
      expectSame(stateOf(secret), before, "secret");
    }
  }
}

}  // namespace
