#include "gridTool/commands/fmt.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "data/displayName.h"
#include "data/safeFile.h"
#include "data/saveAndReadGrids.h"
#include "gridTool/levelPaths.h"
#include "gridTool/output.h"
#include "level/levelCheck.h"

namespace gridtool {

using namespace level;

int runFmt(const FmtOptions& options, const Context& context) {
  bool failed = false;
  int status = ExitSuccess;
  ReadOptions readingOptions = readOptions(context);
  // Its first bytes tell a file already in the saved form.
  readingOptions.keepHead = true;
  const auto read = [&context, &readingOptions](const LevelSource& source) {
    Level level = source.read(readingOptions);
    checkBricks(level, *context.packs);
    return level;
  };
  // Each folder is looked at once for the temporary files killed saves left, not once per file.
  const safefile::StaleTempSweep sweep;
  forEachLevel(options.files, context.err, failed, read, [&](const Level& level) {
    const std::string shown = displayName(level.file);
    if (unopenable(level)) {
      printProblems(level, context.err, Severity::Error);
      status = ExitTrouble;
      return;
    }
    if (level.hasErrors()) {
      printProblems(level, context.err, Severity::Error);
      context.err << shown << ": error: not rewritten: it has errors\n";
      status = std::max(status, ExitFound);
      return;
    }
    if (level.found(Code::IgnoredText)) {
      for (const Problem& problem : level.problems)
        if (problem.code == Code::IgnoredText)
          context.err << problemLine(level.file, problem) << '\n';
      context.err << shown << ": error: not rewritten: the text the editor ignores would be lost\n";
      status = std::max(status, ExitFound);
      return;
    }
    const std::string wanted = savedGridForm(level.grid.getMatrix());
    if (level.path == "-" && !options.check) {
      context.out << wanted;
      return;
    }
    if (level.headIsWhole && level.head == wanted) return;
    if (options.check) {
      context.out << shown << '\n';
      status = std::max(status, ExitFound);
      return;
    }
    try {
      saveStdGridToFile(std::filesystem::path(level.path), level.grid.getMatrix());
    } catch (const std::exception& error) {
      std::string message = error.what();
      while (!message.empty() && message.back() == '\n') message.pop_back();
      context.err << shown << ": error: cannot rewrite it: " << displayName(message) << '\n';
      status = ExitTrouble;
    }
  });
  context.out.flush();
  return failed ? ExitTrouble : status;
}

}  // namespace gridtool
