#ifndef QUELLON_TESTS_GRIDTOOL_GRIDTOOLPROCESS_H
#define QUELLON_TESTS_GRIDTOOL_GRIDTOOLPROCESS_H

// The built quellon-grid (or another program) run as a process, as a build pipeline runs it: no
// display, no input, its output, error output and exit status caught.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testFiles.h"

namespace gridtooltest {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
  // The process's peak resident memory.
  std::uint64_t peakKiB = 0;
};

// How a run differs from a quiet pipeline's: what it reads and where its output goes, a file-size
// limit, and the seconds after which it is killed (a run that hangs fails, it does not block).
struct RunOptions {
  fs::path input = "/dev/null";
  // Empty: the output is caught.
  fs::path output = {};
  rlim_t fileSizeLimit = RLIM_INFINITY;
  unsigned timeoutSeconds = 60;
};

// Sets each "NAME=VALUE" of `environment`, and unsets each "NAME" alone: in a child process.
inline void setEnvironment(const std::vector<std::string>& environment) {
  for (const std::string& setting : environment) {
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos) {
      unsetenv(setting.c_str());
    } else {
      setenv(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1, 1);
    }
  }
}

// The bytes a base64 text stands for; a character that is not base64 fails the test.
inline std::string fromBase64(const std::string& text) {
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const std::size_t digit = digits.find(c);
    if (digit == std::string::npos) {
      ADD_FAILURE() << "not base64: " << text;
      return {};
    }
    group = (group << 6) | static_cast<std::uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xff);
    }
  }
  return bytes;
}

// Runs the program (found on the PATH when its name has no slash) in `cwd` with DISPLAY and
// WAYLAND_DISPLAY unset and no input. Each of `environment` is "NAME=VALUE" to set, or "NAME" to
// unset.
inline Outcome runProgram(const fs::path& program, const std::vector<std::string>& args,
                          const fs::path& cwd, const std::vector<std::string>& environment = {},
                          const RunOptions& options = {}) {
  testfiles::TempDir io;
  const fs::path out = options.output.empty() ? io / "out" : options.output;
  const fs::path err = io / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(options.input.c_str(), O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || outFd < 0 || errFd < 0) _exit(125);
    dup2(in, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setEnvironment(environment);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const rlimit size{options.fileSizeLimit, options.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(124);
    alarm(options.timeoutSeconds);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          options.output.empty() ? testfiles::readBytes(out) : std::string(),
          testfiles::readBytes(err), static_cast<std::uint64_t>(usage.ru_maxrss)};
}

// The built quellon-grid run in `cwd` with the build's runtime tree.
inline Outcome runGridTool(const fs::path& cwd, std::vector<std::string> args,
                           const RunOptions& options = {}) {
  args.insert(args.begin(), {"--data", QUELLON_RUNTIME_DIR});
  return runProgram(QUELLON_GRID_EXE, args, cwd, {}, options);
}

// The peak memory a run of the tool may take: `kib` in a plain build. Under the sanitizers their
// own bookkeeping needs far more, 512 MiB, still nothing near the gigabytes of an unbounded run.
constexpr std::uint64_t peakBoundKiB(std::uint64_t kib) {
#if defined(__SANITIZE_ADDRESS__)
  return kib > 512 * 1024 ? kib : 512 * 1024;
#else
  return kib;
#endif
}

// A run that succeeded: status 0 and nothing at all on standard error.
inline testing::AssertionResult quietSuccess(const Outcome& result) {
  if (result.status == 0 && result.err.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "status " << result.status << ", standard error \"" << result.err << "\"";
}

// A temporary working folder, and quellon-grid run there with the build's runtime tree.
class GridTool : public testing::Test {
 protected:
  Outcome run(std::vector<std::string> args, const RunOptions& options = {}) {
    return runGridTool(work.path(), std::move(args), options);
  }
  fs::path file(const std::string& name, const std::string& bytes) {
    testfiles::writeBytes(work / name, bytes);
    return work / name;
  }

  testfiles::TempDir work;
};

}  // namespace gridtooltest

#endif
