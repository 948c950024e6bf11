// Runs the built editor as a process, the way a user starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The editor started with the given data home (none: no XDG_DATA_HOME and no HOME) in the
// runtime tree; standard output goes to a file.
class EditorProcess {
 public:
  EditorProcess(const std::optional<fs::path>& dataHome, const fs::path& stdoutFile,
                const fs::path& stderrFile = "/dev/null") {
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
      if (dataHome) {
        setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
      } else {
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
      }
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

TEST(EditorProcessTest, NormalStartShowsTheWindowAndLeavesAnEmptyErrorLog) {
  TestDir dir;
  const fs::path dataHome = dir.path() / "data";
  fs::create_directory(dataHome);
  const fs::path errorLog = dataHome / FolderInDataHome / "wxLevelEditorErrors.txt";
  fs::create_directories(errorLog.parent_path());
  std::ofstream(errorLog) << "left from an earlier run\n";

  // Xvfb now and then drops a connection made right after other clients went away (about one
  // start in forty here): GTK then cannot start and the editor ends at once. That is the test
  // display's doing, so such a start is tried again; any other failure counts.
  std::optional<EditorProcess> editor;
  for (int attempt = 0; attempt < 3; ++attempt) {
    editor.emplace(dataHome, dir.path() / "stdout.txt", dir.path() / "stderr.txt");
    if (editorWindowShown(*editor, std::chrono::seconds(30))) break;
    const bool displayRefused =
        editor->exitStatus().has_value() &&
        readBytes(dir.path() / "stderr.txt").find("Unable to initialize GTK+") != std::string::npos;
    ASSERT_TRUE(displayRefused && attempt < 2) << "no editor window; standard error:\n"
                                               << readBytes(dir.path() / "stderr.txt");
  }
  EXPECT_TRUE(fs::exists(errorLog));
  EXPECT_EQ(readBytes(errorLog), "");
  EXPECT_EQ(readBytes(dir.path() / "stdout.txt"), "");
}

TEST(EditorProcessTest, StartUpFailuresPrintOneLineAndShowNoWindow) {
  TestDir dir;
  const fs::path dataHome = dir.path() / "data";
  const fs::path blockedHome = dir.path() / "blocked";
  const fs::path blockedFolder = blockedHome / FolderInDataHome;
  fs::create_directories(blockedFolder / "wxLevelEditorErrors.txt");
  struct Case {
    const char* name;
    std::optional<fs::path> dataHome;
    std::string expectedStdout;
  } const cases[] = {
      {"no per-user folder", std::nullopt, "Error: couldn' t initialize pref path finder.\n"},
      {"a directory at the error log's place", blockedHome,
       "Error: couldn't open 'wxLevelEditorErrors.txt' in '" + blockedFolder.string() +
           "/' path to log errors.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path() / "stdout.txt";
    EditorProcess editor(c.dataHome, out);
    const std::optional<int> status = editor.waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the editor kept running";
    EXPECT_NE(*status, 0);
    EXPECT_EQ(readBytes(out), c.expectedStdout);
    EXPECT_TRUE(fs::is_directory(blockedFolder / "wxLevelEditorErrors.txt"));
  }
}

}  // namespace
