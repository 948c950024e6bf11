/*
 * Checks level files and prints their problems while they are being read, then sums them up in one
 * line and an exit status. checkLevels does the work: forEachLevel obtains each level through a
 * reading callback, whose sink passes problems to the printer, and then hands it to `report`,
 * which updates the totals. The command line chooses a ProblemFormat directly, while runCheck maps
 * the Format enum to one. Both ways need context.packs to be loaded, since it is dereferenced for
 * every level read.
 */
#include "gridTool/commands/check.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/levelPaths.h"
#include "gridTool/output.h"
#include "gridTool/printers/problemPrinter.h"
#include "level/levelCheck.h"

namespace gridtool {

using namespace level;

namespace {

// check's closing line, then, when the tree cannot draw a brick of some levels, how many:
// "1 error in 1 of 3 files; the brick art cannot draw a brick of 2 of 3 files", or that part
// alone for levels without problems, which would not be said to have none.
std::string summary(std::uint64_t files, std::uint64_t filesWithProblems, std::uint64_t errors,
                    std::uint64_t warnings, std::uint64_t undrawable) {
  if (undrawable == 0) return problemSummary(files, filesWithProblems, errors, warnings);
  // With a single file the count stands alone, as \"a brick of 1 file\", instead of the clumsy \"1
  // of 1 file\".
  const std::string art =
      "the brick art cannot draw a brick of " +
      (files == 1 ? plural(undrawable, "file")
                  : std::to_string(undrawable) + " of " + plural(files, "file"));
  if (errors + warnings == 0) return art;
  return problemSummary(files, filesWithProblems, errors, warnings) + "; " + art;
}

}  // namespace

namespace {

// check's run with its problems printed by `format`.
int checkLevels(const CheckOptions& options, const ProblemFormat& format, const Context& context) {
  // `failed` is handed to forEachLevel and leads to ExitTrouble; `fails`, further down, is set
  // from the levels' own errors and warnings and leads to ExitFound.
  bool failed = false;
  std::uint64_t files = 0, errors = 0, warnings = 0, filesWithProblems = 0;
  // The levels the editor opens whose bricks the tree cannot draw all: render fails on them.
  std::uint64_t undrawable = 0;
  bool fails = false;
  PrinterSettings settings;
  settings.colour = context.colourOut;
  settings.strict = options.strict;
  const std::unique_ptr<ProblemPrinter> printer = format.make(context.out, settings);
  const auto report = [&](const Level& level) {
    ++files;
    errors += level.errors();
    warnings += level.warnings();
    if (level.errors() + level.warnings() != 0) ++filesWithProblems;
    // Once set it stays set, so one bad level decides the result whatever follows. With --strict,
    // a level that has only warnings counts as bad too.
    fails = fails || level.hasErrors() || (options.strict && level.hasWarnings());
    // Only levels the editor opens are tested, so one it refuses is counted by its errors and not
    // a second time as undrawable.
    if (level.editorOpensIt() && !packsDraw(level.grid, *context.packs)) ++undrawable;
    // The problems were printed as they were found: only the count of the others is left.
    if (level.omitted() != 0) printer->omitted(level, level.omitted());
    printer->levelDone(level);
    // Flushed after every level, so results appear file by file and reach the output before the
    // closing summary goes to the other stream.
    context.out.flush();
  };
  ReadOptions reading = readOptions(context);
  // Must be set before forEachLevel starts, because the reading callback uses these options for
  // each level. The printer is captured by reference and lives until the end of this function.
  reading.sink = [&printer](const Level& level, const Problem& problem) {
    printer->problem(level, problem);
  };
  forEachLevel(
      options.files, context.err, failed,
      [&context, &reading](const LevelSource& source) {
        Level level = source.read(reading);
        // Runs before `report` sees the level, so whatever it adds is part of the counts taken
        // there.
        checkBricks(level, *context.packs);
        return level;
      },
      report);
  printer->finish();
  // Written to the error stream, which keeps the JSON or text on standard output free of it.
  if (!options.quiet)
    context.err << summary(files, filesWithProblems, errors, warnings, undrawable) << '\n';
  // Trouble outranks found problems: a run with one faulty level and another that cannot be drawn
  // ends with 2, not 1.
  if (failed || undrawable != 0) return ExitTrouble;
  return fails ? ExitFound : ExitSuccess;
}

}  // namespace

int runCheck(const CheckOptions& options, const Context& context) {
  const char* name = options.format == Format::Json      ? "json"
                     : options.format == Format::Concise ? "concise"
                                                         : "text";
  // The result is dereferenced without a test, so these three names must remain in the table of
  // problem formats.
  return checkLevels(options, *problemFormat(name), context);
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  struct Run {
    CheckOptions options;
    // The first format in the table is the default when --format is not given, so the table's
    // order matters.
    const ProblemFormat* format = &problemFormats().front();
  };
  // Shared by the --format callback and the returned closure. The flags and PATH are bound to
  // fields inside it by reference, so it has to stay alive from the definition through the parse
  // to the run.
  auto run = std::make_shared<Run>();
  CheckOptions& check = run->options;
  command.add_flag("--strict", check.strict, "Warnings fail the check too");
  command.add_flag("-q,--quiet", check.quiet, "Print the problems only, without the summary");
  kinds.choice(
      command.add_option_function<std::string>(
          "--format", [run](const std::string& name) { run->format = problemFormat(name); },
          "Output: " + problemFormatsHelp()),
      problemFormatNames());
  levelsArgument(kinds, command.add_option("PATH", check.files, "Level files, folders or -"))
      ->required();
  return [run](const Context& context) { return checkLevels(run->options, *run->format, context); };
}

}  // namespace

const Command& checkCommand() {
  static const Command command{
      "check",
      "Report every problem of each level file in the form compilers use, FILE:LINE:COLUMN: "
      "error|warning: MESSAGE [code], the line quoted with a caret under the place. Exit 1 on "
      "any error (or warning with --strict).",
      "reports every problem of a level",
      std::string(LevelPathsText) +
          " A closing line on standard error counts the errors and warnings, and the files "
          "with a brick the brick art cannot draw, unless --quiet. --max-problems N "
          "(default 50, 0 for all) limits the problems printed per level, a problem of the "
          "whole file always among them.",
      {{ExitSuccess, "no level has an error (nor a warning, with --strict)"},
       {ExitFound, "a level has one, a file that cannot be opened being such an error"},
       {ExitTrouble,
        "a folder that cannot be listed, a brick image a level the editor opens needs "
        "that cannot be drawn, standard output that cannot be written, a usage error or "
        "no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
