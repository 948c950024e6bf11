#ifndef QUELLON_GRIDTOOL_COMMANDS_H
#define QUELLON_GRIDTOOL_COMMANDS_H

#include <ostream>
#include <string>
#include <vector>

#include "data/data.h"
#include "gridTool/brickPacks.h"
#include "gridTool/levelRender.h"

// The commands of quellon-grid, once their arguments are parsed and the packs loaded. Each
// returns the process's exit status.
namespace gridtool {

// Exit statuses.
inline constexpr int ExitSuccess = 0;
// A problem found in a level (check, fmt --check), or a level that cannot be used.
inline constexpr int ExitProblems = 1;
// A usage error, or a runtime tree that cannot be loaded.
inline constexpr int ExitUsage = 2;
// diff's statuses, those of diff(1): 0 the same, 1 different, 2 trouble (a level that cannot be
// read or has errors, a picture that cannot be written, and the usage errors above).
inline constexpr int ExitDifferent = 1;
inline constexpr int ExitTrouble = 2;

enum class Format { Text, Json };

struct CheckOptions {
  bool strict = false;
  Format format = Format::Text;
  std::vector<std::string> files;
};
// Every problem of every file on `out`, one line each (or one JSON array).
int runCheck(const CheckOptions& options, const BrickPacks& packs, std::ostream& out);

struct RenderOptions {
  std::string file;
  // "-" for standard output.
  std::string output;
};
// Writes the PNG picture; a level the editor would not open is reported on `err` instead.
int runRender(const RenderOptions& options, const BrickPacks& packs, std::ostream& out,
              std::ostream& err);

struct InfoOptions {
  Format format = Format::Text;
  std::vector<std::string> files;
};
int runInfo(const InfoOptions& options, std::ostream& out, std::ostream& err);

struct FmtOptions {
  bool check = false;
  std::vector<std::string> files;
};
// Rewrites with the editor's own save the files that are not in the form it writes; with
// `check`, lists them on `out` and writes nothing. A file with errors is left alone and its
// errors go to `err`.
int runFmt(const FmtOptions& options, const BrickPacks& packs, std::ostream& out,
           std::ostream& err);

struct DiffOptions {
  Format format = Format::Text;
  std::string before;
  std::string after;
  // The picture's PNG file; empty for none.
  std::string picture;
};
// Lists on `out` the entries that differ between the two levels (levelDiff.h), one line each
// (or one JSON array); each level's errors go to `err` instead. `renderer`, when given, holds
// the packs' images already decoded; else they are decoded when a picture is asked for.
int runDiff(const DiffOptions& options, const BrickPacks& packs, std::ostream& out,
            std::ostream& err, const LevelRenderer* renderer = nullptr);

struct ShowOptions {
  std::string file;
};
// The level's bricks as text, one line each in row-major order ("row 0, column 5: Silver
// brick"), for git's textconv; nothing for an empty level. A file the editor would not open is
// reported on `err` with ExitTrouble.
int runShow(const ShowOptions& options, std::ostream& out, std::ostream& err);

// Writes an output file of a command (or standard output for "-"); a failure is reported on
// `err` as one line and gives false.
bool writeOutputFile(const std::string& path, const std::string& bytes, std::ostream& out,
                     std::ostream& err);
// The picture as a PNG output file, as writeOutputFile writes it.
bool writePicture(const std::string& path, const Picture& picture, std::ostream& out,
                  std::ostream& err);

// The bytes the editor's save writes for the grid: one line per non-empty cell, row-major.
std::string savedForm(const GridData& grid);

}  // namespace gridtool

#endif
