#include "gridTool/commands/check.h"

#include <cstdint>
#include <optional>

#include "data/displayName.h"
#include "gridTool/levelPaths.h"
#include "gridTool/output.h"
#include "level/levelCheck.h"

namespace gridtool {

using namespace level;

namespace {

JsonValue problemJson(const Level& level, const Problem& problem) {
  return {{"file", displayName(level.file)},
          {"line", problem.line == 0 ? JsonValue(nullptr) : JsonValue(problem.line)},
          {"severity", severityName(problem.severity)},
          {"code", codeName(problem.code)},
          {"message", problem.message}};
}

}  // namespace

int runCheck(const CheckOptions& options, const Context& context) {
  bool failed = false;
  std::uint64_t files = 0, errors = 0, warnings = 0, filesWithProblems = 0;
  bool fails = false;
  std::optional<JsonArrayWriter> json;
  if (options.format == Format::Json) json.emplace(context.out);
  const auto report = [&](const Level& level) {
    ++files;
    errors += level.errors;
    warnings += level.warnings;
    if (level.errors + level.warnings != 0) ++filesWithProblems;
    fails = fails || level.hasErrors() || (options.strict && level.hasWarnings());
    // The problems were printed as they were found: only the count of the others is left.
    if (json) {
      if (level.omitted != 0) {
        json->add({{"file", displayName(level.file)},
                   {"line", nullptr},
                   {"severity", "note"},
                   {"code", "more-problems"},
                   {"message", plural(level.omitted, "more problem") + " not shown"}});
      }
    } else if (level.omitted != 0) {
      context.out << omittedLine(level.file, level.omitted) << '\n';
    }
    context.out.flush();
  };
  ReadOptions reading = readOptions(context);
  reading.sink = [&json, &context](const Level& level, const Problem& problem) {
    if (json) {
      json->add(problemJson(level, problem));
    } else {
      context.out << problemLine(level.file, problem) << '\n';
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
  if (!options.quiet) {
    std::string summary;
    if (errors + warnings == 0) {
      summary = "no problems in " + plural(files, "file");
    } else {
      if (errors != 0) summary = plural(errors, "error");
      if (errors != 0 && warnings != 0) summary += " and ";
      if (warnings != 0) summary += plural(warnings, "warning");
      summary += files == 1
                     ? " in 1 file"
                     : " in " + std::to_string(filesWithProblems) + " of " + plural(files, "file");
    }
    context.err << summary << '\n';
  }
  if (failed) return ExitTrouble;
  return fails ? ExitFound : ExitSuccess;
}

}  // namespace gridtool
