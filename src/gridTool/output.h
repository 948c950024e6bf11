#ifndef QUELLON_GRIDTOOL_OUTPUT_H
#define QUELLON_GRIDTOOL_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "gridTool/fileIdentity.h"
#include "gridTool/jsonOutput.h"
#include "gridTool/outputFile.h"
#include "gridTool/terminal.h"
#include "level/brickPacks.h"
#include "level/levelRead.h"
#include "level/levelRender.h"

// What every command of quellon-grid works with: its context, its exit statuses and the words
// of its closing lines; and, through the headers it includes, its terminal, its JSON and its
// output files.
namespace gridtool {

// The program's name, which begins its messages ("quellon-grid: error: ...").
inline constexpr const char* ProgramName = "quellon-grid";

// Exit statuses. Each command's --help names those it ends with and what each means for it.
inline constexpr int ExitSuccess = 0;
// The command found what it looks for: problems in a level (for check, a file that cannot be
// opened is one), levels that differ, a file not in the saved form.
inline constexpr int ExitFound = 1;
// The command could not do its job: a usage error, an input it cannot open, an output that
// cannot be written, a folder that cannot be listed, no runtime tree.
inline constexpr int ExitTrouble = 2;

// Text: each problem with its line quoted and a caret under the place; Concise: one line per
// problem, for programs; Json: one array.
enum class Format { Text, Json, Concise };

// What every command is given besides its own options.
struct Context {
  std::ostream& out;
  std::ostream& err;
  // Problems kept per level (0: all).
  std::size_t problemLimit = level::DefaultProblemLimit;
  // The loaded packs, for the commands that need them.
  const level::BrickPacks* packs = nullptr;
  // Loads the runtime tree for a command that needs its packs only for some of its work (the
  // packs, or null once the failure is reported on `err`); the packs stay loaded for the run.
  std::function<const level::BrickPacks*()> loadPacks = {};
  // The packs' images ready to draw, when the caller has them; else made when needed.
  const level::LevelRenderer* renderer = nullptr;
  // Whether what goes to `out` and to `err` is coloured (colourFor).
  bool colourOut = false;
  bool colourErr = false;
};

// How a command reads a level: keeping the problems the context allows.
level::ReadOptions readOptions(const Context& context);

// The context's renderer when it has one, else one made for its packs and held in `own`.
const level::LevelRenderer& rendererFor(const Context& context,
                                        std::optional<level::LevelRenderer>& own);

// The count and the noun, an "s" added unless the count is 1: "1 file", "3 files".
std::string plural(std::uint64_t count, const char* noun);
// Two sizes as messages and help texts give them, the width first: "20 x 15".
std::string sizeText(std::uint64_t width, std::uint64_t height);
// The closing line of the commands that read many levels, counting their errors and warnings:
// "2 errors and 1 warning in 2 of 5 files", "1 error in 1 file", "no problems in 5 files".
std::string problemSummary(std::uint64_t files, std::uint64_t filesWithProblems,
                           std::uint64_t errors, std::uint64_t warnings);

// A level that cannot be opened at all: the command cannot do its job.
bool unopenable(const level::Level& level);

}  // namespace gridtool

#endif
