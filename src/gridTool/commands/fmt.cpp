#include "gridTool/commands/fmt.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/displayName.h"
#include "data/fileAttributes.h"
#include "data/safeFile.h"
#include "data/saveAndReadGrids.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/levelPaths.h"
#include "gridTool/output.h"
#include "gridTool/outputFiles.h"
#include "gridTool/unifiedDiff.h"
#include "level/levelCheck.h"
#include "level/levelRead.h"

namespace gridtool {

using namespace level;

namespace {

// The longest file whose diff is shown: the first bytes the reader keeps of every file, more than
// three times the fullest level the editor saves (300 lines of at most 15 bytes). A longer file
// without errors is mostly lines the save drops (repeated cells, empty cells, padding), so it is
// reported as too long to show rather than read a second time, which a pipe cannot be; memory
// stays bounded whatever the input.
constexpr std::size_t DiffedBytes = Level::HeadBytes;

// The name a file has in the headers of a diff: as messages show it (GNU patch reads the quoted
// form back), with a tab after a name with a space, as diff and git write one, so that patch
// takes the whole name.
std::string headerName(const Level& level) {
  std::string name = displayName(level.file);
  if (name.find(' ') != std::string::npos) name += '\t';
  return name;
}

// The file's path as a word a shell reads back, for a command a message suggests. A name
// displayName would quote has no such word; it is shown as displayName shows it.
std::string shellWord(const std::string& path) {
  if (path == "-" || !isPlainName(path)) return displayName(path);
  const std::string_view safe = "+,-./:=@_%^";
  const bool plain = std::all_of(path.begin(), path.end(), [&safe](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           safe.find(c) != std::string_view::npos;
  });
  // A name starting with '-' would be read as an option.
  const std::string name = !path.empty() && path.front() == '-' ? "./" + path : path;
  return plain ? name : shellQuoted(name);
}

// Whether the file's line ends are carriage returns only (as old Mac editors wrote them): the
// reader then sees one line and everything after its fourth number as ignored text.
bool crLineEnds(const Level& level) {
  return level.head.find('\n') == std::string::npos && level.head.find('\r') != std::string::npos;
}

// Why a file with errors or ignored text is not rewritten and what makes it rewritable, after
// its problems: one line, the same for fmt, --check and --diff.
std::string refusal(const Level& level) {
  const std::string shown = displayName(level.file);
  const std::string word = shellWord(level.path);
  if (level.hasErrors())
    return shown + ": error: has errors: not rewritten; run quellon-grid check " + word +
           " and fix them first";
  if (crLineEnds(level)) {
    const std::string convert =
        level.path == "-" ? "sed 's/\\r/\\n/g'" : "sed -i 's/\\r/\\n/g' " + word;
    return shown +
           ": error: has text the editor ignores: not rewritten; its line ends are CR only: "
           "make them line feeds first, for example with " +
           convert;
  }
  return shown + ": error: has text the editor ignores: not rewritten; run quellon-grid check " +
         word + " and remove what follows the fourth number on the lines it names";
}

// What fmt prints of a level's problems, as the reader hands them on: for a level with errors
// its errors, else for one with text the editor ignores the ignored-text warnings, as each is
// found, so that a level of any number of problems takes bounded memory. Ignored text is held
// until the level's first error (which drops it) or its end; past IgnoredHeldBytes it is
// printed as found, and a later error's lines follow it.
class FmtProblems {
 public:
  FmtProblems(const Context& context, std::ostream& err) : context_(context), err_(err) {}

  // The kinds of problem fmt prints (ReadOptions::describedCodes).
  static constexpr std::uint32_t Printed = ~WarningCodes | Level::bit(Code::IgnoredText);

  void take(const Level& level, const Problem& problem) {
    if (problem.severity == Severity::Error) {
      if (!errorFound_) {
        errorFound_ = true;
        ignored_.clear();
      }
      err_.add(problemText(level.file, problem, context_.colourErr));
    } else if (problem.code == Code::IgnoredText && !errorFound_) {
      const std::string text = problemText(level.file, problem, context_.colourErr);
      if (ignoredStreaming_) {
        err_.add(text);
        return;
      }
      ignored_ += text;
      if (ignored_.size() > IgnoredHeldBytes) {
        ignoredStreaming_ = true;
        err_.add(ignored_);
        ignored_.clear();
      }
    }
  }

  // At the end of a level: what it printed written, and the ignored-text warnings held when it
  // has no errors; ready for the next level.
  void finish(const Level& level) {
    if (!level.hasErrors()) err_.add(ignored_);
    err_.flush();
    ignored_.clear();
    errorFound_ = false;
    ignoredStreaming_ = false;
  }

 private:
  static constexpr std::size_t IgnoredHeldBytes = std::size_t{1} << 20;
  const Context& context_;
  PiecedStream err_;
  std::string ignored_;
  bool errorFound_ = false;
  bool ignoredStreaming_ = false;
};

// Whether fmt rewrites the file of a level it can open, without errors or ignored text, whose
// saved form is `wanted`.
bool rewrites(const FmtOptions& options, const Level& level, const std::string& wanted) {
  return !options.check && !options.diff && level.path != "-" &&
         !(level.headIsWhole && level.head == wanted);
}

// Rewrites the level's file on its own, with the editor's save; false, having reported it on
// `err`, when that fails.
bool rewriteAlone(const std::string& path, const std::string& shown,
                  const MatrixTemp2D<BrickData>& matrix, std::ostream& err) {
  try {
    saveStdGridToFile(std::filesystem::path(path), matrix);
    return true;
  } catch (const std::exception& error) {
    std::string message = error.what();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    err << shown << ": error: cannot rewrite it: " << displayName(message) << '\n';
    return false;
  }
}

}  // namespace

int runFmt(const FmtOptions& options, const Context& context) {
  bool failed = false;
  int status = ExitSuccess;
  // The rewritten files wait to be flushed to the disk together; everything printed meanwhile
  // goes through `files`, which keeps it in the order of the files.
  OutputFiles files(context.out, context.err);
  std::ostream& out = files.out();
  std::ostream& err = files.err();
  FmtProblems problems(context, err);
  ReadOptions readingOptions = readOptions(context);
  // Its first bytes tell a file already in the saved form, and are what a diff is made from.
  readingOptions.keepHead = true;
  readingOptions.describedCodes = FmtProblems::Printed;
  readingOptions.sink = [&problems](const Level& level, const Problem& problem) {
    problems.take(level, problem);
  };
  // The saved form of the level just read, when it can be rewritten, and the file it was read
  // from, looked at through the descriptor it was read through while that is open.
  std::string wanted;
  safefile::TargetLook look;
  bool looked = false;
  const auto read = [&](const LevelSource& source) {
    Level level = source.read(readingOptions);
    checkBricks(level, *context.packs);
    wanted.clear();
    looked = false;
    if (!unopenable(level) && !level.hasErrors() && !level.found(Code::IgnoredText)) {
      wanted = savedGridForm(level.grid.getMatrix());
      looked = rewrites(options, level, wanted) && source.fd.valid() &&
               safefile::lookAt(source.fd.get(), look);
    }
    return level;
  };
  // Each folder is looked at once for the temporary files killed saves left, not once per file.
  const safefile::StaleTempSweep sweep;
  forEachLevel(options.files, err, failed, read, [&](const Level& level) {
    problems.finish(level);
    const std::string shown = displayName(level.file);
    if (unopenable(level)) {
      if (level.omitted() != 0) err << omittedText(level.file, level.omitted(), context.colourErr);
      status = ExitTrouble;
      return;
    }
    if (level.hasErrors()) {
      if (level.omitted() != 0) err << omittedText(level.file, level.omitted(), context.colourErr);
      err << refusal(level) << '\n';
      status = std::max(status, ExitFound);
      return;
    }
    if (level.found(Code::IgnoredText)) {
      err << refusal(level) << '\n';
      status = std::max(status, ExitFound);
      return;
    }
    if (level.path == "-" && !options.check && !options.diff) {
      out << wanted;
      return;
    }
    if (level.headIsWhole && level.head == wanted) return;
    if (options.diff) {
      status = std::max(status, ExitFound);
      if (!level.headIsWhole) {
        err << shown << ": not in the saved form; too long to show as a diff (over " << DiffedBytes
            << " bytes)\n";
        return;
      }
      printUnifiedDiff(headerName(level), level.head, wanted, out, context.colourOut);
      return;
    }
    if (options.check) {
      out << shown << ": not in the saved form\n";
      status = std::max(status, ExitFound);
      return;
    }
    if (!looked) {
      if (!rewriteAlone(level.path, shown, level.grid.getMatrix(), err)) status = ExitTrouble;
      return;
    }
    // Left to fmt, the file is rewritten on its own from the bytes the batch was given: a level
    // of those bytes is the level read.
    const auto alone = [&err, &status, shown, path = level.path](std::string_view bytes) {
      const Level tidied = readLevelBytes(path, bytes);
      if (!rewriteAlone(path, shown, tidied.grid.getMatrix(), err)) status = ExitTrouble;
    };
    files.replace(level.path, look, wanted, alone, [&err, &status, shown](const std::string& why) {
      err << shown << ": error: cannot rewrite it: " << why << '\n';
      status = ExitTrouble;
    });
  });
  files.settle();
  out.flush();
  return failed ? ExitTrouble : status;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  auto options = std::make_shared<FmtOptions>();
  FmtOptions& fmt = *options;
  command.add_flag(
      "--check", fmt.check,
      "Write nothing; list each file not in that form (\"FILE: not in the saved form\") "
      "and exit 1 if any");
  command.add_flag("--diff", fmt.diff,
                   "Write nothing; print the unified diff of what would change and exit 1 if "
                   "anything would");
  levelsArgument(
      kinds, command.add_option("PATH", fmt.files, "Level files, folders or - (printed tidied)"))
      ->required();
  return [options](const Context& context) { return runFmt(*options, context); };
}

}  // namespace

const Command& fmtCommand() {
  static const Command command{
      "fmt",
      "Rewrite each level file in the form the editor's save writes (row by row, a later line for "
      "the same cell winning, lines of category 0 dropped), with the editor's safe save.",
      "tidies it",
      std::string(LevelPathsText) +
          " A file with errors, or with text after a line's fourth number (which the "
          "editor ignores), is never rewritten: its problems go to standard error, then "
          "one line with the reason and what to do (\"FILE: error: has errors: not "
          "rewritten; run quellon-grid check FILE and fix them first\"); line ends that "
          "are CR only are named, with a command that converts them. --diff prints what "
          "would change as diff -u does, 3 lines of context, the file's name on both "
          "header lines (patch -p0 applies it); a file longer than 16384 bytes is named on "
          "standard error as too long to show.",
      {{ExitSuccess, "every file is (now) in the form the editor saves"},
       {ExitFound,
        "a file was not rewritten for its errors or for text the editor ignores, or, "
        "with --check or --diff, a file is not in that form"},
       {ExitTrouble,
        "a file cannot be opened or rewritten, a folder cannot be listed, a usage error "
        "or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
