#ifndef QUELLON_GRIDTOOL_COMMANDS_H
#define QUELLON_GRIDTOOL_COMMANDS_H

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/data.h"
#include "gridTool/brickPacks.h"
#include "gridTool/levelCheck.h"
#include "gridTool/levelRender.h"

// The commands of quellon-grid, once their arguments are parsed and the packs loaded. Each
// returns the process's exit status.
namespace gridtool {

// The program's name, which begins its messages ("quellon-grid: error: ...").
inline constexpr const char* ProgramName = "quellon-grid";

// Exit statuses. Each command's --help names those it ends with and what each means for it.
inline constexpr int ExitSuccess = 0;
// Problems found in a level (for check, a file that cannot be opened is one; for diff, the
// levels differ).
inline constexpr int ExitProblems = 1;
inline constexpr int ExitDifferent = 1;
// The command could not do its job: a usage error, an input it cannot open, an output that
// cannot be written, no runtime tree.
inline constexpr int ExitTrouble = 2;
inline constexpr int ExitUsage = 2;

enum class Format { Text, Json };

// What every command is given besides its own options.
struct Context {
  std::ostream& out;
  std::ostream& err;
  // Problems kept per level (0: all).
  std::size_t problemLimit = DefaultProblemLimit;
  // The loaded packs, for the commands that need them.
  const BrickPacks* packs = nullptr;
  // The packs' images ready to draw, when the caller has them; else made when needed.
  const LevelRenderer* renderer = nullptr;
};

// The context's renderer when it has one, else one made for its packs and held in `own`.
const LevelRenderer& rendererFor(const Context& context, std::optional<LevelRenderer>& own);

struct CheckOptions {
  bool strict = false;
  bool quiet = false;
  Format format = Format::Text;
  std::vector<std::string> files;
};
// Every problem of every file on `out`, one line each (or one JSON array), file by file as each
// is read; a closing summary line on `err` unless quiet.
int runCheck(const CheckOptions& options, const Context& context);

struct RenderOptions {
  std::string file;
  // "-" for standard output.
  std::string output;
};
// Writes the PNG picture; the level's errors go to `err`.
int runRender(const RenderOptions& options, const Context& context);

struct InfoOptions {
  Format format = Format::Text;
  std::vector<std::string> files;
};
// Describes on `out` each level the editor opens, its errors (not its warnings) going to `err`
// as render reports them; a level the editor refuses is not described, only its errors reported.
int runInfo(const InfoOptions& options, const Context& context);

struct FmtOptions {
  bool check = false;
  std::vector<std::string> files;
};
// Rewrites with the editor's own save the files that are not in the form it writes; with
// `check`, lists them on `out` and writes nothing. A file with errors, or with text the editor
// ignores, is left alone and the reason goes to `err`. "-" prints the tidied level on `out`.
int runFmt(const FmtOptions& options, const Context& context);

struct DiffOptions {
  Format format = Format::Text;
  std::string before;
  std::string after;
  // The picture's PNG file; empty for none.
  std::string picture;
};
// Lists on `out` the entries that differ between the two levels (levelDiff.h), after a
// "--- OLD" / "+++ NEW" header (or one JSON array); each level's errors go to `err` instead.
int runDiff(const DiffOptions& options, const Context& context);

struct ShowOptions {
  std::string file;
};
// The level's bricks as text, one line each in row-major order ("row 0, column 5: Silver
// brick"), for git's textconv, then one line per line the editor cannot read; nothing for an
// empty level. Only a file that cannot be opened is trouble.
int runShow(const ShowOptions& options, const Context& context);

struct BricksOptions {
  Format format = Format::Text;
};
// The catalogue's bricks, the pairs a level may use.
int runBricks(const BricksOptions& options, const Context& context);

// Writes an output file of a command (or standard output for "-"), replacing the file safely;
// a failure is reported on `err` as one line and gives false.
bool writeOutputFile(const std::string& path, const std::string& bytes, std::ostream& out,
                     std::ostream& err);
// The picture as a PNG output file, as writeOutputFile writes it.
bool writePicture(const std::string& path, const Picture& picture, std::ostream& out,
                  std::ostream& err);
// Whether `output` names an existing file that is one of `inputs` (the same file, by any name);
// reported on `err`.
bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::ostream& err);

// The bytes the editor's save writes for the grid: one line per non-empty cell, row-major.
std::string savedForm(const GridData& grid);

}  // namespace gridtool

#endif
