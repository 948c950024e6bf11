/*
 * Prints a level as plain text, so that git can compare two versions line by line. runShow reads
 * the level, writes a line for each brick in the order placedBricks gives, then has the kept
 * problems delivered to a sink that adds the refused lines to the same output. A flag tells the
 * sink's two uses apart: for a file that cannot be opened the problems go to standard error and
 * the command fails, otherwise they are part of the text and it succeeds.
 */
#include "gridTool/commands/show.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "data/displayName.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/output.h"
#include "level/brickNames.h"

namespace gridtool {

using namespace level;

namespace {

// A line of a level as show prints it: always quoted, "..." after a line that was cut.
std::string quoted(const std::string& text, bool cut) {
  std::string shown = displayName(text);
  // displayName may have quoted the text already, and a second pair is avoided by looking at the
  // first character. The test for empty comes first, as an empty string has no front; it becomes a
  // bare pair of quotes.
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
  // False throughout the read, so problems handed on during it are treated as part of the level's
  // text.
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
    // Must change before deliverProblems, because the sink looks at it for each problem.
    unopened = true;
    deliverProblems(level);
    if (level.omitted() != 0)
      context.err << omittedText(level.file, level.omitted(), context.colourErr);
    return ExitTrouble;
  }
  for (const PlacedBrick& placed : placedBricks(level.grid))
    context.out << placeText(placed.row, placed.column) << ": " << placedName(placed) << '\n';
  // The sink writes straight to context.out, so the place of this call decides where the refused
  // lines appear.
  deliverProblems(level);
  if (level.omitted() != 0) {
    // Goes to standard output with the rest, so that a change in the number of lines left out also
    // shows in git's diff.
    context.out << plural(level.omitted(), "more line") << " that cannot be read not shown\n";
  }
  context.out.flush();
  // Refused lines do not alter the status: git gives up on a diff when its textconv command fails.
  return ExitSuccess;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  // Held by the returned function as well, since the parsed path is read only when the command
  // runs.
  auto options = std::make_shared<ShowOptions>();
  levelArgument(kinds, command.add_option("PATH", options->file, "Level file or -"))->required();
  return [options](const Context& context) { return runShow(*options, context); };
}

}  // namespace

const Command& showCommand() {
  static const Command command{
      "show",
      "Print a level as text for git's textconv: one brick per line in row-major order, 'row R, "
      "column C: NAME' with its catalogue name.",
      "prints it as text for git",
      "A two-cell brick is one line, at its left half's cell; an empty level prints "
      "nothing. A line the editor cannot read is shown as 'line N: cannot be read: "
      "\"...\"' after the bricks, so that git can diff any level. With '*.grid "
      "diff=quellon' in .gitattributes and 'git config diff.quellon.textconv "
      "\"quellon-grid show\"', git diff and git log -p name the bricks that changed. "
      "It needs no runtime tree.",
      {{ExitSuccess, "the level was shown, problems or not"},
       {ExitTrouble,
        "a file that cannot be opened, standard output that cannot be written or a usage "
        "error"}},
      false,
      define};
  return command;
}

}  // namespace gridtool
