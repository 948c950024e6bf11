#include "gridTool/commands/show.h"

#include "data/displayName.h"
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
  // Only the lines the editor refuses are shown.
  ReadOptions showOptions = readOptions(context);
  showOptions.keptCodes = RefusalCodes;
  const Level level = readLevel(options.file, showOptions);
  if (unopenable(level)) {
    printProblems(level, context.err);
    return ExitTrouble;
  }
  for (const PlacedBrick& placed : placedBricks(level.grid))
    context.out << placeText(placed.row, placed.column) << ": " << placedName(placed) << '\n';
  for (const Problem& problem : level.problems) {
    if (problem.code == Code::TooLarge) {
      context.out << "the file is larger than any level can be; the rest is not shown\n";
    } else {
      context.out << "line " << problem.line << ": "
                  << (problem.code == Code::OutsideGrid ? "outside the grid: " : "cannot be read: ")
                  << quoted(problem.excerpt, problem.excerptCut) << '\n';
    }
  }
  if (level.omitted != 0) {
    context.out << plural(level.omitted, "more line") << " that cannot be read not shown\n";
  }
  context.out.flush();
  return ExitSuccess;
}

}  // namespace gridtool
