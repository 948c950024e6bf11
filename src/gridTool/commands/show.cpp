#include "gridTool/commands/show.h"

#include "data/displayName.h"
#include "gridTool/diagnostics.h"
#include "gridTool/output.h"
#include "level/brickNames.h"

namespace gridtool {

using namespace level;

namespace {

// A line of a level as show prints it: always quoted, "..." after a line that was cut.
std::string quoted(const std::string& text, bool cut) {
  std::string shown = displayName(text);
  if (shown.empty() || shown.front() != '"') shown = '"' + shown + '"';
  if (cut) shown += "...";
  return shown;
}

}  // namespace

int runShow(const ShowOptions& options, const Context& context) {
  // Only the lines the editor refuses are shown, after the bricks; past SortedProblemLimit of
  // them (with --max-problems 0), before the bricks, as they are found.
  ReadOptions showOptions = readOptions(context);
  showOptions.keptCodes = RefusalCodes;
  bool unopened = false;
  showOptions.sink = [&context, &unopened](const Level& level, const Problem& problem) {
    if (unopened) {
      context.err << problemText(level.file, problem, context.colourErr);
    } else if (problem.code == Code::TooLarge) {
      context.out << "the file is larger than this tool reads; the rest is not shown\n";
    } else if (problem.code != Code::CannotOpen) {
      context.out << "line " << problem.line << ": "
                  << (problem.code == Code::OutsideGrid ? "outside the grid: " : "cannot be read: ")
                  << quoted(problem.excerpt, problem.excerptCut) << '\n';
    }
  };
  Level level = readLevel(options.file, showOptions);
  if (unopenable(level)) {
    unopened = true;
    deliverProblems(level);
    if (level.omitted != 0)
      context.err << omittedText(level.file, level.omitted, context.colourErr);
    return ExitTrouble;
  }
  for (const PlacedBrick& placed : placedBricks(level.grid))
    context.out << placeText(placed.row, placed.column) << ": " << placedName(placed) << '\n';
  deliverProblems(level);
  if (level.omitted != 0) {
    context.out << plural(level.omitted, "more line") << " that cannot be read not shown\n";
  }
  context.out.flush();
  return ExitSuccess;
}

}  // namespace gridtool
