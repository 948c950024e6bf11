// quellon-grid tiled-setup run as a process: what it says it made and what to do next, and the
// folder's .gitignore that keeps Tiled's session file out of git, a user's own lines kept and
// nothing written through what the folder holds at that name. git itself reads the result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "gridToolProcess.h"
#include "testFiles.h"
#include "tiledLevels.h"

namespace {

using namespace gridtooltest;
using namespace tiledtest;

const std::string NextStep =
    "next: open levels/quellon.tiled-project in Tiled (File > Open File or Project) and click "
    "Enable Extensions once; its .grid files then open as maps and save as levels\n";
const std::string AllMade =
    "made levels/extensions/quellon.js, levels/quellon-bricks.png, "
    "levels/quellon.tiled-project, levels/.gitignore\n";
const std::string Precious = "a file of the designer's, outside the folder\n";

class TiledSetup : public TiledWork {
 protected:
  fs::path levels() const { return work / "levels"; }
  std::string ignoreList() const { return testfiles::readBytes(levels() / ".gitignore"); }
};

struct IgnoreCase {
  const char* what;
  // The .gitignore before the run (none when null).
  const char* before;
  const char* after;
  // tiled-setup's line about it.
  const char* said;
};

TEST_F(TiledSetup, SaysWhatItMadeAndWhatToDoNext) {
  const Outcome first = run({"tiled-setup", "levels"});
  EXPECT_TRUE(quietSuccess(first));
  EXPECT_EQ(first.out, AllMade + NextStep);
  EXPECT_EQ(ignoreList(), "*.tiled-session\n");

  // A second run makes nothing and says so; the folder named with a trailing slash reads the same.
  const Outcome second = run({"tiled-setup", "levels/"});
  EXPECT_TRUE(quietSuccess(second));
  EXPECT_EQ(second.out,
            "kept levels/extensions/quellon.js, levels/quellon-bricks.png, "
            "levels/quellon.tiled-project, levels/.gitignore\n" +
                NextStep);

  // An older extension is replaced, which standard error warns of too; the team's own project
  // stays.
  testfiles::writeBytes(levels() / "extensions/quellon.js", "// an older extension\n");
  testfiles::writeBytes(levels() / "quellon.tiled-project", "{\"folders\": [\"levels\"]}\n");
  const Outcome third = run({"tiled-setup", "levels"});
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(third.err,
            "quellon-grid: warning: replaced 'levels/extensions/quellon.js', which held other "
            "bytes\n");
  EXPECT_EQ(third.out,
            "replaced levels/extensions/quellon.js\n"
            "kept levels/quellon-bricks.png, levels/quellon.tiled-project, levels/.gitignore\n" +
                NextStep);
  EXPECT_EQ(testfiles::readBytes(levels() / "quellon.tiled-project"),
            "{\"folders\": [\"levels\"]}\n");
}

TEST_F(TiledSetup, AddsTheSessionFilesToTheFoldersGitignoreOnce) {
  const IgnoreCase cases[] = {
      {"no .gitignore", nullptr, "*.tiled-session\n", "made"},
      {"an empty one", "", "*.tiled-session\n", "added"},
      {"the user's own lines", "build/\n# scratch\n*.tmp\n",
       "build/\n# scratch\n*.tmp\n*.tiled-session\n", "added"},
      {"a last line without its newline", "build/", "build/\n*.tiled-session\n", "added"},
      {"the line already there", "*.tmp\n*.tiled-session\n", "*.tmp\n*.tiled-session\n", "kept"},
      // git ignores a line's trailing blanks and its CR.
      {"the line with trailing blanks", "*.tiled-session  \n", "*.tiled-session  \n", "kept"},
      {"the line ending in CR LF", "a\r\n*.tiled-session\r\n", "a\r\n*.tiled-session\r\n", "kept"},
      {"the line without its newline", "*.tiled-session", "*.tiled-session", "kept"},
      // Other patterns are the user's; the line is added beside them.
      {"a negated line", "!*.tiled-session\n", "!*.tiled-session\n*.tiled-session\n", "added"},
      {"a commented line", "# *.tiled-session\n", "# *.tiled-session\n*.tiled-session\n", "added"},
  };
  for (const IgnoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(levels());
    fs::create_directory(levels());
    if (c.before != nullptr) testfiles::writeBytes(levels() / ".gitignore", c.before);
    const Outcome result = run({"tiled-setup", "levels"});
    EXPECT_TRUE(quietSuccess(result));
    EXPECT_EQ(ignoreList(), c.after);
    const std::string said = c.said;
    const std::string expected =
        said == "made"    ? AllMade
        : said == "added" ? "made levels/extensions/quellon.js, levels/quellon-bricks.png, "
                            "levels/quellon.tiled-project\nadded *.tiled-session to "
                            "levels/.gitignore\n"
                          : "made levels/extensions/quellon.js, levels/quellon-bricks.png, "
                            "levels/quellon.tiled-project\nkept levels/.gitignore\n";
    EXPECT_EQ(result.out, expected + NextStep);
    // Run again, the line is not added twice.
    EXPECT_TRUE(quietSuccess(run({"tiled-setup", "levels"})));
    EXPECT_EQ(ignoreList(), c.after);
  }
}

// What a cloned folder may hold at the name: refused with one line, status 2, nothing of it or
// of what it leads to touched.
struct PlantedCase {
  const char* what;
  std::function<void(const fs::path& work)> plant;
  const char* error;
};

TEST_F(TiledSetup, NeverWritesTheGitignoreThroughWhatTheFolderHoldsThere) {
  const PlantedCase cases[] = {
      {"a link to a file outside",
       [](const fs::path& w) { fs::create_symlink("../victim", w / "levels/.gitignore"); },
       "cannot write 'levels/.gitignore': it is a symbolic link, which is not followed for a "
       "name the program chose"},
      {"a link leading nowhere",
       [](const fs::path& w) { fs::create_symlink("../made-by-a-link", w / "levels/.gitignore"); },
       "cannot write 'levels/.gitignore': it is a symbolic link, which is not followed for a "
       "name the program chose"},
      {"a FIFO",
       [](const fs::path& w) { ASSERT_EQ(::mkfifo((w / "levels/.gitignore").c_str(), 0644), 0); },
       "cannot write 'levels/.gitignore': it is not a regular file"},
      {"a folder", [](const fs::path& w) { fs::create_directory(w / "levels/.gitignore"); },
       "cannot write 'levels/.gitignore': it is a directory"},
      {"a second hard link to a file outside",
       [](const fs::path& w) { fs::create_hard_link(w / "victim", w / "levels/.gitignore"); },
       "cannot write 'levels/.gitignore': it has more than one hard link, which replacing it "
       "would part"},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(levels());
    fs::remove_all(work / "made-by-a-link");
    fs::create_directory(levels());
    file("victim", Precious);
    c.plant(work.path());
    struct stat before {};
    ASSERT_EQ(::lstat((levels() / ".gitignore").c_str(), &before), 0);
    RunOptions options;
    options.timeoutSeconds = 20;  // a FIFO opened by mistake would block
    const Outcome result = run({"tiled-setup", "levels"}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, std::string("quellon-grid: error: ") + c.error + "\n");
    EXPECT_EQ(result.out, "");
    struct stat after {};
    ASSERT_EQ(::lstat((levels() / ".gitignore").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(testfiles::readBytes(work / "victim"), Precious);
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "made-by-a-link")));
  }
}

// git itself, run in the folder once Tiled has written its session file there: the session is
// left out, the project's files and the user's own ignores as they were.
TEST_F(TiledSetup, GitLeavesTheSessionFileOut) {
  if (!fs::exists("/usr/bin/git")) GTEST_SKIP() << "git is not installed";
  fs::create_directory(levels());
  testfiles::writeBytes(levels() / ".gitignore", "*.tmp\n");
  ASSERT_TRUE(quietSuccess(run({"tiled-setup", "levels"})));
  testfiles::writeBytes(levels() / "castle.grid", "0 0 1 0\n");
  testfiles::writeBytes(levels() / "scratch.tmp", "");
  testfiles::writeBytes(levels() / "quellon.tiled-session",
                        "{\"project\": \"quellon.tiled-project\", \"openFiles\": [\"" +
                            (levels() / "castle.grid").string() + "\"]}\n");
  const std::vector<std::string> environment = {"HOME=" + work.path().string(),
                                                "GIT_CONFIG_NOSYSTEM=1"};
  ASSERT_EQ(runProgram("git", {"init", "-q"}, levels(), environment).status, 0);
  const Outcome status =
      runProgram("git", {"status", "--porcelain", "--untracked-files=all"}, levels(), environment);
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out,
            "?? .gitignore\n?? castle.grid\n?? extensions/quellon.js\n?? quellon-bricks.png\n"
            "?? quellon.tiled-project\n");
}

}  // namespace
