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
  const std::string art =
      "the brick art cannot draw a brick of " +
      (files == 1 ? plural(undrawable, "file")
                  : std::to_string(undrawable) + " of " + plural(files, "file"));
  if (errors + warnings == 0) return art;
  return problemSummary(files, filesWithProblems, errors, warnings) + "; " + art;
}

}  // namespace

int runCheck(const CheckOptions& options, const Context& context) {
  bool failed = false;
  std::uint64_t files = 0, errors = 0, warnings = 0, filesWithProblems = 0;
  // The levels the editor opens whose bricks the tree cannot draw all: render fails on them.
  std::uint64_t undrawable = 0;
  bool fails = false;
  std::optional<JsonArrayWriter> json;
  if (options.format == Format::Json) json.emplace(context.out);
  const auto report = [&](const Level& level) {
    ++files;
    errors += level.errors();
    warnings += level.warnings();
    if (level.errors() + level.warnings() != 0) ++filesWithProblems;
    fails = fails || level.hasErrors() || (options.strict && level.hasWarnings());
    if (level.editorOpensIt() && !packsDraw(level.grid, *context.packs)) ++undrawable;
    // The problems were printed as they were found: only the count of the others is left.
    if (level.omitted() != 0) {
      if (json) {
        JsonValue note = JsonValue::object();
        addName(note, "file", level.file);
        note["line"] = nullptr;
        note["column"] = nullptr;
        note["severity"] = "note";
        note["code"] = "more-problems";
        note["message"] = plural(level.omitted(), "more problem") + " not shown";
        note["text"] = nullptr;
        json->add(note);
      } else if (options.format == Format::Concise) {
        context.out << omittedLine(level.file, level.omitted()) << '\n';
      } else {
        context.out << omittedText(level.file, level.omitted(), context.colourOut);
      }
    }
    context.out.flush();
  };
  ReadOptions reading = readOptions(context);
  reading.sink = [&json, &context, &options](const Level& level, const Problem& problem) {
    if (json) {
      json->add(problemJson(level.file, problem));
    } else if (options.format == Format::Concise) {
      context.out << problemLine(level.file, problem) << '\n';
    } else {
      context.out << problemText(level.file, problem, context.colourOut);
    }
  };
  forEachLevel(
      options.files, context.err, failed,
      [&context, &reading](const LevelSource& source) {
        Level level = source.read(reading);
        checkBricks(level, *context.packs);
        return level;
      },
      report);
  if (json) json->finish();
  if (!options.quiet)
    context.err << summary(files, filesWithProblems, errors, warnings, undrawable) << '\n';
  if (failed || undrawable != 0) return ExitTrouble;
  return fails ? ExitFound : ExitSuccess;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  auto options = std::make_shared<CheckOptions>();
  CheckOptions& check = *options;
  command.add_flag("--strict", check.strict, "Warnings fail the check too");
  command.add_flag("-q,--quiet", check.quiet, "Print the problems only, without the summary");
  addFormatOption(
      command, kinds, check.format, {"text", "concise", "json"},
      "Output: text (default: each problem with its line quoted and a caret under the "
      "place), concise (one line per problem, FILE:LINE:COLUMN: severity: message [code]) "
      "or json, one array of {\"file\", \"line\", \"column\", \"severity\", \"code\", "
      "\"message\", \"text\"}");
  levelsArgument(kinds, command.add_option("PATH", check.files, "Level files, folders or -"))
      ->required();
  return [options](const Context& context) { return runCheck(*options, context); };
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
