// Runs the built editor as a process, the way a user starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testFiles.h"

namespace {

namespace fs = std::filesystem;

using TestDir = testfiles::TempDir;
using testfiles::readBytes;

// The editor started in the runtime tree with XDG_DATA_HOME and HOME as given (nullopt: unset);
// standard output and standard error go to files.
class EditorProcess {
 public:
  EditorProcess(const std::optional<std::string>& dataHome, const std::optional<std::string>& home,
                const fs::path& stdoutFile, const fs::path& stderrFile) {
    pid_ = fork();
    if (pid_ < 0) {
      // No process to signal or wait for: kill(-1, ...) or waitpid(-1, ...) would reach every
      // process or child of ours. Reported as a start that ended at once.
      exited_ = true;
      status_ = 127;
      return;
    }
    if (pid_ == 0) {
      const int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, STDERR_FILENO);
      testfiles::setOrUnset("XDG_DATA_HOME", dataHome);
      testfiles::setOrUnset("HOME", home);
      if (chdir(QUELLON_RUNTIME_DIR) != 0) _exit(126);
      execl(QUELLON_EDITOR_EXE, QUELLON_EDITOR_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~EditorProcess() {
    if (!exited_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  EditorProcess(const EditorProcess&) = delete;
  EditorProcess& operator=(const EditorProcess&) = delete;

  // The exit status if the process has ended.
  std::optional<int> exitStatus() {
    int status = 0;
    if (!exited_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exited_ ? std::optional<int>(status_) : std::nullopt;
  }

  // The exit status if the process ends within the timeout.
  std::optional<int> waitForExit(std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!exitStatus() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitStatus();
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// True once an X window titled "wxEditor" belonging to the process is visible; false when
// the process ends first or the timeout passes.
bool editorWindowShown(EditorProcess& editor, std::chrono::seconds timeout) {
  const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(editor.pid()) +
                              " --name '^wxEditor$' >/dev/null 2>&1";
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end && !editor.exitStatus()) {
    if (std::system(command.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

const char* const FolderInDataHome = "Ostrafen/Quellon sqr48";

// Where the editor finds its per-user folder for each environment, in a fresh folder D holding a
// plain file "file" and a per-user folder "blocked" with a directory at the error log's place:
// the error log is made (emptied when it is there) in the folder SDL gives and the window
// shows, or one line on standard output says why not, no window shows and no log is made.
TEST(EditorProcessTest, StartsInThePerUserFolderOrSaysWhyNot) {
  const std::string notFound = "Error: couldn' t initialize pref path finder.\n";
  struct Case {
    const char* name;
    std::optional<fs::path> dataHome;  // relative to D
    std::optional<fs::path> home;      // relative to D
    std::string folder;                // relative to D; empty when no window may show
    bool earlierLog;                   // whether an error log is left from an earlier run
    std::string expectedStdout;        // "D/" stands for D
  } const cases[] = {
      {"XDG_DATA_HOME set", "data", "home", std::string("data/") + FolderInDataHome, true, ""},
      {"only HOME set", std::nullopt, "home", std::string("home/.local/share/") + FolderInDataHome,
       false, ""},
      {"neither set", std::nullopt, std::nullopt, "", false, notFound},
      {"a folder that cannot be made", "file", "home", "", false, notFound},
      {"a directory at the error log's place", "blocked", "home", "", false,
       std::string("Error: couldn't open 'wxLevelEditorErrors.txt' in 'D/blocked/") +
           FolderInDataHome + "/' path to log errors.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    const fs::path root = dir.path();
    testfiles::writeBytes(root / "file", "not a folder");
    fs::create_directories(root / "blocked" / FolderInDataHome / "wxLevelEditorErrors.txt");
    const auto inD = [&root](const std::optional<fs::path>& p) {
      return p ? std::optional<std::string>((root / *p).string()) : std::nullopt;
    };
    const std::string expectedStdout = testfiles::withFolder(c.expectedStdout, root);
    const fs::path out = root / "stdout.txt";
    const fs::path err = root / "stderr.txt";

    if (c.folder.empty()) {
      EditorProcess editor(inD(c.dataHome), inD(c.home), out, err);
      const std::optional<int> status = editor.waitForExit(std::chrono::seconds(30));
      ASSERT_TRUE(status.has_value()) << "the editor kept running";
      EXPECT_NE(*status, 0);
      EXPECT_EQ(readBytes(out), expectedStdout);
      EXPECT_FALSE(fs::exists(root / "home"));
      EXPECT_TRUE(
          fs::is_directory(root / "blocked" / FolderInDataHome / "wxLevelEditorErrors.txt"));
      continue;
    }

    const fs::path errorLog = root / c.folder / "wxLevelEditorErrors.txt";
    if (c.earlierLog) {
      fs::create_directories(errorLog.parent_path());
      testfiles::writeBytes(errorLog, "left from an earlier run\n");
    }
    // Xvfb now and then drops a connection made right after other clients went away (about one
    // start in forty here): GTK then cannot start and the editor ends at once. That is the test
    // display's doing, so such a start is tried again; any other failure counts.
    std::optional<EditorProcess> editor;
    for (int attempt = 0; attempt < 3; ++attempt) {
      editor.emplace(inD(c.dataHome), inD(c.home), out, err);
      if (editorWindowShown(*editor, std::chrono::seconds(30))) break;
      const bool displayRefused =
          editor->exitStatus().has_value() &&
          readBytes(err).find("Unable to initialize GTK+") != std::string::npos;
      ASSERT_TRUE(displayRefused && attempt < 2) << "no editor window; standard error:\n"
                                                 << readBytes(err);
    }
    editor.reset();
    EXPECT_TRUE(fs::exists(errorLog));
    EXPECT_EQ(readBytes(errorLog), "");
    EXPECT_EQ(readBytes(out), expectedStdout);
  }
}

}  // namespace
