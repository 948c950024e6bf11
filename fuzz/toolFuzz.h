#ifndef QUELLON_FUZZ_TOOLFUZZ_H
#define QUELLON_FUZZ_TOOLFUZZ_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gridTool/output.h"
#include "level/brickPacks.h"
#include "level/levelRender.h"

// What the libFuzzer targets of quellon-grid's commands share: a workspace with a runtime tree,
// the commands run in-process as the program runs them once its command line is parsed, and the
// checks that end a run as a finding. Each target runs a family of commands on levels made of
// its input; none encodes a picture unless it is about pictures, so that each runs hundreds of
// inputs a second.
namespace toolfuzz {

namespace fs = std::filesystem;

// Ends the run as a finding: the target's name and `what` on standard error, then abort.
[[noreturn]] void fail(const std::string& what);
void check(bool condition, const std::string& what);

void writeFile(const fs::path& path, std::string_view bytes);
std::string readFile(const fs::path& path);

// The fuzzer's own folder, in memory-backed /dev/shm where it exists, removed at exit; only
// this process writes in it. It holds a runtime tree, loaded once, and a fixed level. The tree's
// first category has an image drawn with cairo, a file that is no image and a missing one; its
// second is a two-cell brick, both halves drawn; its third pack file is missing.
struct Workspace {
  fs::path folder;
  fs::path tree;
  // The fixed level: a one-cell brick, a whole two-cell brick, a left half in the last column
  // (its right half would be outside the grid) and, in the last cell, a brick that draws
  // nothing.
  fs::path old;
  level::BrickPacks packs;
  std::optional<level::LevelRenderer> renderer;

  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // A file of the folder, for the target to write.
  fs::path file(const char* name) const { return folder / name; }
};
Workspace& workspace();

// A target that takes two levels splits its input at the first LevelSeparator (in the grid
// dictionary), wherever it is, so that either level may end without a line feed; without one,
// the second level is the workspace's fixed level.
inline constexpr std::string_view LevelSeparator = "====\n";
struct TwoLevels {
  std::string_view first;
  std::optional<std::string_view> second;
};
TwoLevels splitLevels(std::string_view input);

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs one command on the workspace's packs and renderer as runGridTool runs it after parsing:
// a std::runtime_error out of the command is the program's one error style and gives status 2.
// A status other than 0, 1 or 2, or any other exception, is a finding; `what` names the
// command in the message.
Outcome run(const std::string& what, const std::function<int(const gridtool::Context&)>& command,
            std::size_t problemLimit = level::DefaultProblemLimit);

// A finding unless the output is one JSON array (checked when the command did its job).
void checkJsonArray(const Outcome& outcome, const std::string& what);

}  // namespace toolfuzz

#endif
