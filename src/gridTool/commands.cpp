/*
 * Carries out the grid tool's commands on levels and the brick catalogue, and turns what happened
 * into an exit status. Check, info and fmt give forEachLevel a reader and a visitor, and it
 * expands folders and handles one level at a time; render, diff and show read their levels
 * directly. A level's grid and its problems travel together: readLevel fills them, checkBricks
 * runs next where it is used, and only then are the errors judged. All commands but show and
 * bricks dereference the context's packs without a test, so the caller must have loaded them. JSON
 * results pass through a JsonArrayWriter, whose finish() has to close the array.
 */
#include "gridTool/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <tuple>

#include "data/brickCatalogue.h"
#include "data/displayName.h"
#include "data/gridLine.h"
#include "data/safeFile.h"
#include "data/saveAndReadGrids.h"
#include "gridTool/brickNames.h"
#include "gridTool/gallery.h"
#include "gridTool/levelDiff.h"

namespace gridtool {

namespace {

namespace fs = std::filesystem;

// Keys keep the order they are written in.
using json = nlohmann::ordered_json;

// Names are shown as displayName shows them, in JSON too, so that two different names never
// print the same and nothing that is not UTF-8 reaches the document.
std::string dumpJson(const json& value) {
  // The replace handler puts U+FFFD in place of invalid UTF-8. The default handler would throw
  // instead, which could leave a half-written array on the stream.
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// One JSON array written element by element as each is known, laid out as a whole array dumped
// at once would be.
class JsonArrayWriter {
 public:
  // No newline follows the bracket yet, so that an array with no elements can still close as "[]".
  explicit JsonArrayWriter(std::ostream& out) : out_(out) { out_ << '['; }
  void add(const json& element) {
    // The separator goes before an element, not after it, because the writer cannot know whether
    // another one will come.
    out_ << (first_ ? "\n" : ",\n");
    first_ = false;
    const std::string text = dumpJson(element);
    std::size_t start = 0;
    // Indents each line of the element by two more spaces. dump escapes newlines inside strings,
    // so a raw newline here is always layout: an object dumped as the lines `{`, `  "a": 1`, `}`
    // comes out as `  {`, `    "a": 1`, `  }`.
    for (;;) {
      const std::size_t end = text.find('\n', start);
      out_ << "  " << text.substr(start, end == std::string::npos ? end : end - start);
      // The last line is left without a newline; the next add() or finish() supplies it.
      if (end == std::string::npos) break;
      out_ << '\n';
      start = end + 1;
    }
  }
  // To be called once, after the last add(): without it the document has no closing bracket.
  void finish() {
    out_ << (first_ ? "]\n" : "\n]\n");
    out_.flush();
  }

 private:
  std::ostream& out_;
  bool first_ = true;
};

json problemJson(const Level& level, const Problem& problem) {
  return {{"file", displayName(level.file)},
          {"line", problem.line == 0 ? json(nullptr) : json(problem.line)},
          {"severity", severityName(problem.severity)},
          {"code", codeName(problem.code)},
          {"message", problem.message}};
}

// The problems of a level as check prints them, those of `severity` only when given, then the
// count of those not kept.
void printProblems(const Level& level, std::ostream& stream,
                   std::optional<Severity> severity = std::nullopt) {
  for (const Problem& problem : level.problems)
    if (!severity || problem.severity == *severity)
      stream << problemLine(level.file, problem) << '\n';
  // The omitted count is not split by severity, so it is printed even when a severity was asked
  // for.
  if (level.omitted != 0) stream << omittedLine(level.file, level.omitted) << '\n';
}

// A level that cannot be opened at all: the command cannot do its job.
bool unopenable(const Level& level) {
  return !level.opened || level.found(Code::CannotOpen);
}

// A line of a level as show prints it: always quoted, "..." after a line that was cut.
std::string quoted(const std::string& text, bool cut) {
  // displayName may already have quoted the text, and a second pair of quotes is then not added.
  // An empty text still gets its pair, so the line shows as "" and not as nothing.
  std::string shown = displayName(text);
  if (shown.empty() || shown.front() != '"') shown = '"' + shown + '"';
  // The dots go outside the closing quote, where they cannot be mistaken for the line's own text.
  if (cut) shown += "...";
  return shown;
}

// ---------------------------------------------------------------------------------------------
// info

struct BrickCount {
  std::string name;
  // The first cell met under this name; summaryJson takes the category and subCategory from it.
  BrickData cell;
  std::uint64_t count = 0;
};

struct CategoryCount {
  std::uint32_t category = 0;
  // The sum of the counts in `bricks`.
  std::uint64_t count = 0;
  std::vector<BrickCount> bricks;
};

struct LevelSummary {
  std::uint64_t bricks = 0;
  // Ascending and without duplicates, as rowRanges needs them.
  std::vector<std::uint64_t> rows;
  std::vector<CategoryCount> categories;
};

// Complete two-cell bricks count once, under their name; a half without its other half counts
// apart, named with its half.
LevelSummary summarize(const GridData& grid) {
  // Ordered by category, then by the brick's catalogue position, then by its half.
  using Key = std::tuple<std::uint32_t, std::uint32_t, int>;
  // Both maps iterate in key order, which is what sorts the summary. The category inside Key is
  // the same throughout one inner map, so position and half decide the order there.
  std::map<std::uint32_t, std::map<Key, BrickCount>> byCategory;
  std::set<std::uint64_t> rows;
  LevelSummary summary;
  for (const PlacedBrick& placed : placedBricks(grid)) {
    const BrickKind kind = kindOf(placed.cell);
    // A catalogued brick is placed by the catalogue's subCategory and not by the cell's own, so
    // that a stray right half, whose cell is one higher, sorts beside its brick. A cell with no
    // catalogue brick falls back on its own number.
    const std::uint32_t position =
        kind.brick != nullptr ? kind.brick->subCategory : placed.cell.subCategory;
    const int half = placed.complete ? 0 : static_cast<int>(placed.part);
    BrickCount& count = byCategory[placed.cell.category][Key(placed.cell.category, position, half)];
    // operator[] creates a missing entry with count 0, so 0 means that this key is new and still
    // needs its name and cell.
    if (count.count == 0) {
      count.name = placedName(placed);
      count.cell = placed.cell;
    }
    ++count.count;
    ++summary.bricks;
    // The set drops repeats: ten bricks in one row still make one row in use.
    rows.insert(placed.row);
  }
  summary.rows.assign(rows.begin(), rows.end());
  for (const auto& [category, bricks] : byCategory) {
    // The reference stays valid for this pass only; the next emplace_back may move the vector's
    // elements.
    CategoryCount& entry = summary.categories.emplace_back();
    entry.category = category;
    for (const auto& [key, count] : bricks) {
      entry.bricks.push_back(count);
      entry.count += count.count;
    }
  }
  return summary;
}

// "0-2, 5, 7-8"
std::string rowRanges(const std::vector<std::uint64_t>& rows) {
  // Expects ascending rows without duplicates. For 0, 1, 2, 5, 7, 8 the first run starts at index
  // 0 and ends at index 2, giving "0-2"; index 3 stands alone as "5"; indexes 4 and 5 give "7-8".
  std::string text;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t last = i;
    while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(rows[i]);
    if (last != i) text += "-" + std::to_string(rows[last]);
    // Jumps past the whole run, so none of its rows starts another range.
    i = last + 1;
  }
  return text.empty() ? "none" : text;
}

// `file` is printed as given, so callers pass it through displayName first.
void printSummary(const std::string& file, const LevelSummary& summary, std::ostream& out) {
  out << file << '\n';
  out << "  bricks: " << summary.bricks << '\n';
  out << "  rows in use: " << rowRanges(summary.rows) << " (" << summary.rows.size() << " of "
      << GridRows << ")\n";
  for (const CategoryCount& category : summary.categories) {
    out << "  " << categoryTitle(category.category) << ": " << category.count << '\n';
    for (const BrickCount& brick : category.bricks)
      out << "    " << brick.name << ": " << brick.count << '\n';
  }
}

// An absent side of a change, as for a brick added or removed, becomes null.
json placedJson(const std::optional<PlacedBrick>& placed) {
  return placed ? json(placedName(*placed)) : json(nullptr);
}

json summaryJson(const std::string& file, const LevelSummary& summary) {
  // Made explicitly as an array: a default json value is null, and a level without bricks would
  // then print null instead of [].
  json categories = json::array();
  for (const CategoryCount& category : summary.categories) {
    json bricks = json::array();
    for (const BrickCount& brick : category.bricks) {
      // nlohmann reads a braced list as an object when each element is a pair that begins with a
      // string; an element of another shape would turn the whole into an array.
      bricks.push_back({{"name", brick.name},
                        {"category", brick.cell.category},
                        {"subCategory", brick.cell.subCategory},
                        {"count", brick.count}});
    }
    categories.push_back({{"category", category.category},
                          {"title", categoryTitle(category.category)},
                          {"count", category.count},
                          {"bricks", bricks}});
  }
  return {{"file", file},
          {"bricks", summary.bricks},
          {"rows", summary.rows},
          {"categories", categories}};
}

bool writeBytes(const std::string& path, const std::string& bytes, std::ostream& out,
                std::ostream& err) {
  if (path == "-") {
    // Unformatted output with an explicit length, because a PNG holds zero bytes.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the stream is tested, so that a failure held back by buffering shows here and
    // not after success was returned.
    out.flush();
    if (out) return true;
    err << ProgramName << ": error: cannot write to standard output\n";
    return false;
  }
  // replaceWithBytes reports failure by throwing; the exception stops here and becomes one line on
  // `err` and false.
  try {
    safefile::replaceWithBytes(fs::path(path), bytes);
    return true;
  } catch (const std::exception& error) {
    err << ProgramName << ": error: cannot write " << quotedName(path) << ": " << error.what()
        << '\n';
    return false;
  }
}

// The level files below a folder (findLevelFiles), as paths that begin with it. A folder that
// cannot be listed is reported on `err` and sets `failed`; one without levels is warned of.
std::vector<std::string> folderLevels(const std::string& folder, std::ostream& err, bool& failed) {
  std::vector<std::string> files;
  std::vector<std::string> unreadable;
  try {
    const std::vector<fs::path> found = findLevelFiles(fs::path(folder), unreadable);
    if (found.empty()) {
      // Only a warning: `failed` stays as it was, so an empty folder alone does not change the
      // exit status.
      err << ProgramName << ": warning: no level file (*.grid) under the folder "
          << quotedName(folder) << '\n';
    }
    // The search gives paths relative to the folder, so the folder is put back in front for the
    // later read to find them.
    for (const fs::path& file : found) files.push_back((fs::path(folder) / file).native());
  } catch (const std::exception& listError) {
    // The message names the folder as displayName shows it: one line.
    err << ProgramName << ": error: " << listError.what() << '\n';
    failed = true;
  }
  // A folder that cannot be read may hold levels: the command cannot vouch for them.
  for (const std::string& unlisted : unreadable) {
    // The levels that could be found are still returned and handled; `failed` makes the command
    // end with ExitTrouble afterwards.
    err << ProgramName << ": error: cannot list the folder " << unlisted << '\n';
    failed = true;
  }
  return files;
}

}  // namespace

// The result may refer into `own`, so the caller must keep `own` alive as long as it draws. With
// no renderer in the context, the packs must be set.
const LevelRenderer& rendererFor(const Context& context, std::optional<LevelRenderer>& own) {
  if (context.renderer != nullptr) return *context.renderer;
  return own.emplace(*context.packs);
}

bool writePicture(const std::string& path, const Picture& picture, std::ostream& out,
                  std::ostream& err) {
  return writeBytes(path, picture.png(), out, err);
}

bool writeOutputFile(const std::string& path, const std::string& bytes, std::ostream& out,
                     std::ostream& err) {
  return writeBytes(path, bytes, out, err);
}

bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::ostream& err) {
  if (output == "-") return false;
  struct stat target {};
  // An output that does not exist yet cannot be one of the inputs.
  if (::stat(output.c_str(), &target) != 0) return false;
  for (const std::string& input : inputs) {
    struct stat source {};
    // An input that stat cannot reach is passed over here; reading it later reports the trouble.
    if (input == "-" || ::stat(input.c_str(), &source) != 0) continue;
    // Device and inode together identify a file, so "a.grid", "./a.grid", a hard link and a
    // symbolic link (which stat follows) all count as the same one.
    if (source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
      err << ProgramName << ": error: the output " << quotedName(output) << " is the level "
          << quotedName(input) << "; give another file\n";
      return true;
    }
  }
  return false;
}

std::string savedForm(const GridData& grid) {
  std::string text;
  for (std::uint64_t row = 0; row < grid.height(); ++row) {
    for (std::uint64_t column = 0; column < grid.width(); ++column) {
      // getData takes the column first, while GridLine below begins with the row.
      const BrickData& cell = grid.getData(column, row);
      // Category 0 marks an empty cell, which the saved form leaves out; an empty grid therefore
      // gives an empty string.
      if (cell.category == 0) continue;
      char line[GridLineCapacity];
      const char* const end =
          formatGridLine(line, GridLine{row, column, cell.category, cell.subCategory});
      // The length comes from the returned end pointer, so no terminating zero is needed. Nothing
      // is added between lines: formatGridLine's text has to bring its own line end.
      text.append(line, static_cast<std::size_t>(end - line));
    }
  }
  return text;
}

namespace {

// Each level the paths name, read with `read` and handed to `visit` in order: a file as it is, a
// folder as every *.grid below it. A folder is told by the level's own open, which saves a look
// at each file beforehand; a folder that cannot be listed sets `failed`.
template <typename Read, typename Visit>
void forEachLevel(const std::vector<std::string>& paths, std::ostream& err, bool& failed,
                  const Read& read, const Visit& visit) {
  for (const std::string& path : paths) {
    // For a folder this read only reveals that it is one, and the level is dropped. Otherwise the
    // same read serves the visit, so a file is opened once.
    const Level level = read(path);
    if (!level.isFolder) {
      visit(level);
      continue;
    }
    // Files are read one by one between visits, so only one file's level is held at a time. What
    // the folder search returns goes straight to `visit` without another folder test.
    for (const std::string& file : folderLevels(path, err, failed)) visit(read(file));
  }
}

}  // namespace

int runCheck(const CheckOptions& options, const Context& context) {
  // Two different outcomes: `failed` means a folder could not be listed and leads to ExitTrouble,
  // while `fails` below means a level's problems count against it and leads to ExitProblems.
  bool failed = false;
  std::uint64_t files = 0, errors = 0, warnings = 0, filesWithProblems = 0;
  bool fails = false;
  // Constructing the writer prints the opening bracket at once, before a level is read. From here
  // on the variable hides the type named json in this function.
  std::optional<JsonArrayWriter> json;
  if (options.format == Format::Json) json.emplace(context.out);
  const auto report = [&](const Level& level) {
    ++files;
    errors += level.errors;
    warnings += level.warnings;
    if (level.errors + level.warnings != 0) ++filesWithProblems;
    // A level with two warnings and no errors leaves the status at 0, or makes it 1 under strict.
    fails = fails || level.hasErrors() || (options.strict && level.hasWarnings());
    if (json) {
      for (const Problem& problem : level.problems) json->add(problemJson(level, problem));
      // Without this entry a reader of the JSON could not tell that the problem limit cut the
      // list.
      if (level.omitted != 0) {
        json->add({{"file", displayName(level.file)},
                   {"line", nullptr},
                   {"severity", "note"},
                   {"code", "more-problems"},
                   {"message", plural(level.omitted, "more problem") + " not shown"}});
      }
    } else {
      printProblems(level, context.out);
    }
    context.out.flush();
  };
  forEachLevel(
      options.files, context.err, failed,
      [&context](const std::string& path) {
        return checkLevel(path, *context.packs, context.problemLimit);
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
      // With 3 errors and 1 warning spread over 2 of 5 files this reads "3 errors and 1 warning in
      // 2 of 5 files"; a single file needs no "of".
      summary += files == 1
                     ? " in 1 file"
                     : " in " + std::to_string(filesWithProblems) + " of " + plural(files, "file");
    }
    // On `err`, so that `out` holds nothing but the problems.
    context.err << summary << '\n';
  }
  // Tested first: levels that could not be listed outweigh any verdict on those that were read.
  if (failed) return ExitTrouble;
  return fails ? ExitProblems : ExitSuccess;
}

int runRender(const RenderOptions& options, const Context& context) {
  // Must come before the picture is written, which would otherwise replace the level itself.
  if (outputIsAnInput(options.output, {options.file}, context.err)) return ExitTrouble;
  Level level = readLevel(options.file, context.problemLimit);
  if (unopenable(level)) {
    printProblems(level, context.err);
    return ExitTrouble;
  }
  if (!level.editorOpensIt()) {
    printProblems(level, context.err, Severity::Error);
    context.err << ProgramName << ": error: the editor cannot open " << quotedName(level.file)
                << "; no picture written\n";
    return ExitProblems;
  }
  // Runs after the refusal above, so errors it finds do not stop the picture; they only show in
  // the status at the end.
  checkBricks(level, *context.packs);
  std::optional<LevelRenderer> own;
  const LevelRenderer& renderer = rendererFor(context, own);
  if (!writePicture(options.output, renderer.render(level.grid), context.out, context.err)) {
    return ExitTrouble;
  }
  // The picture is already written here, so ExitProblems from this command does not by itself mean
  // that there is none.
  if (!level.hasErrors()) return ExitSuccess;
  printProblems(level, context.err, Severity::Error);
  return ExitProblems;
}

int runDiff(const DiffOptions& options, const Context& context) {
  // Standard input can be read through only once, so the second level would find nothing left.
  if (options.before == "-" && options.after == "-") {
    context.err << ProgramName << ": error: standard input can be only one of the levels\n";
    return ExitUsage;
  }
  if (!options.picture.empty() &&
      outputIsAnInput(options.picture, {options.before, options.after}, context.err)) {
    return ExitTrouble;
  }
  Level before = readLevel(options.before, context.problemLimit);
  Level after = readLevel(options.after, context.problemLimit);
  checkBricks(before, *context.packs);
  checkBricks(after, *context.packs);
  // An error in either level stops the comparison, and both lists are printed so that they can be
  // mended together. The status is ExitTrouble because 1 already means that the levels differ.
  if (before.hasErrors() || after.hasErrors()) {
    printProblems(before, context.err, Severity::Error);
    printProblems(after, context.err, Severity::Error);
    return ExitTrouble;
  }
  const std::vector<LevelChange> changes = diffLevels(before.grid, after.grid);
  // Comes before the listing, so a picture that cannot be written ends the command with no changes
  // listed. It is drawn even when there are no changes.
  if (!options.picture.empty()) {
    std::optional<LevelRenderer> own;
    if (!writePicture(options.picture,
                      diffPicture(rendererFor(context, own), before.grid, after.grid, changes),
                      context.out, context.err)) {
      return ExitTrouble;
    }
  }
  const std::string oldFile = displayName(before.file), newFile = displayName(after.file);
  if (options.format == Format::Json) {
    JsonArrayWriter all(context.out);
    const auto number = [](const std::optional<PlacedBrick>& placed, bool sub) {
      // Both returns are wrapped in json because the lambda's return type is deduced and has to be
      // the same in each.
      if (!placed) return json(nullptr);
      return json(sub ? placed->cell.subCategory : placed->cell.category);
    };
    for (const LevelChange& change : changes) {
      all.add({{"oldFile", oldFile},
               {"newFile", newFile},
               {"row", change.row},
               {"column", change.column},
               {"change", changeName(change.kind)},
               {"old", placedJson(change.before)},
               {"new", placedJson(change.after)},
               {"oldCategory", number(change.before, false)},
               {"oldSubCategory", number(change.before, true)},
               {"newCategory", number(change.after, false)},
               {"newSubCategory", number(change.after, true)}});
    }
    all.finish();
  } else {
    // Equal levels print nothing at all as text, while the JSON form still gives an empty array.
    if (!changes.empty()) context.out << "--- " << oldFile << "\n+++ " << newFile << '\n';
    for (const LevelChange& change : changes) context.out << changeLine(change) << '\n';
  }
  context.out.flush();
  return changes.empty() ? ExitSuccess : ExitDifferent;
}

int runShow(const ShowOptions& options, const Context& context) {
  // The loop below words each problem other than TooLarge as a line of the file, so the codes
  // asked for here have to suit that wording.
  const Level level = readLevel(options.file, context.problemLimit, RefusalCodes);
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
  // Unreadable lines do not change the status: git gives up on a diff when its textconv command
  // ends with a nonzero status.
  return ExitSuccess;
}

int runInfo(const InfoOptions& options, const Context& context) {
  bool failed = false;
  int status = ExitSuccess;
  std::optional<JsonArrayWriter> json;
  if (options.format == Format::Json) json.emplace(context.out);
  bool first = true;
  // The bricks of a level the editor refuses are not checked: render reports it so too.
  const auto read = [&context](const std::string& path) {
    Level level = readLevel(path, context.problemLimit);
    // render keeps the same order: a refused level is reported with its reading errors alone.
    if (level.editorOpensIt()) checkBricks(level, *context.packs);
    return level;
  };
  forEachLevel(options.files, context.err, failed, read, [&](const Level& level) {
    if (unopenable(level)) {
      printProblems(level, context.err, Severity::Error);
      status = ExitTrouble;
      return;
    }
    // Errors as render reports them; warnings are check's. A level the editor opens is still
    // described, as the editor shows it.
    if (level.hasErrors()) {
      printProblems(level, context.err, Severity::Error);
      // The statuses rise with gravity, so max keeps the worst: after an unopenable level (2), one
      // with errors (1) leaves 2.
      status = std::max(status, ExitProblems);
    }
    // A refused level gets no entry, so the JSON array can be shorter than the list of files.
    if (!level.editorOpensIt()) return;
    const LevelSummary summary = summarize(level.grid);
    if (json) {
      json->add(summaryJson(displayName(level.file), summary));
    } else {
      // A blank line separates two descriptions; `first` changes only when one is printed, so
      // skipped levels leave no stray gaps.
      if (!first) context.out << '\n';
      printSummary(displayName(level.file), summary, context.out);
      first = false;
    }
    context.out.flush();
  });
  if (json) json->finish();
  context.out.flush();
  return failed ? ExitTrouble : status;
}

int runFmt(const FmtOptions& options, const Context& context) {
  bool failed = false;
  int status = ExitSuccess;
  const auto read = [&context](const std::string& path) {
    // ~0u sets every bit where show passes RefusalCodes; the test for IgnoredText further down
    // depends on that code being looked for.
    Level level = readLevel(path, context.problemLimit, ~0u, true);
    checkBricks(level, *context.packs);
    return level;
  };
  forEachLevel(options.files, context.err, failed, read, [&](const Level& level) {
    const std::string shown = displayName(level.file);
    if (unopenable(level)) {
      printProblems(level, context.err, Severity::Error);
      status = ExitTrouble;
      return;
    }
    // The save writes only what the grid holds, so a line that failed to enter it would vanish
    // from the file. Hence the refusals come before any rewriting.
    if (level.hasErrors()) {
      printProblems(level, context.err, Severity::Error);
      context.err << shown << ": error: not rewritten: it has errors\n";
      status = std::max(status, ExitProblems);
      return;
    }
    // Ignored text has its own test because it does not make hasErrors() true. Only those problems
    // are printed, since they are the reason for the refusal.
    if (level.found(Code::IgnoredText)) {
      for (const Problem& problem : level.problems)
        if (problem.code == Code::IgnoredText)
          context.err << problemLine(level.file, problem) << '\n';
      context.err << shown << ": error: not rewritten: the text the editor ignores would be lost\n";
      status = std::max(status, ExitProblems);
      return;
    }
    const std::string wanted = savedForm(level.grid);
    // Standard input has no file to replace, so the tidied text is printed even when it was tidy
    // already. With `check` it goes on to the comparison like a file.
    if (level.path == "-" && !options.check) {
      context.out << wanted;
      return;
    }
    // An equal head proves the file tidy only when it is the whole content; otherwise more text
    // could follow it. A tidy file is not touched at all.
    if (level.headIsWhole && level.head == wanted) return;
    if (options.check) {
      context.out << shown << '\n';
      status = std::max(status, ExitProblems);
      return;
    }
    try {
      saveStdGridToFile(fs::path(level.path), level.grid.getMatrix());
    } catch (const std::exception& error) {
      // Trailing newlines are cut before displayName sees the message, so that they do not show up
      // in the one-line report.
      std::string message = error.what();
      while (!message.empty() && message.back() == '\n') message.pop_back();
      context.err << shown << ": error: cannot rewrite it: " << displayName(message) << '\n';
      status = ExitTrouble;
    }
  });
  context.out.flush();
  return failed ? ExitTrouble : status;
}

int runBricks(const BricksOptions& options, const Context& context) {
  if (options.format == Format::Json) {
    JsonArrayWriter all(context.out);
    for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
      all.add({{"category", brick.category},
               {"subCategory", brick.subCategory},
               {"name", brick.label},
               {"categoryTitle", categoryTitle(brick.category)},
               {"cells", brick.twoCells ? 2 : 1}});
    }
    all.finish();
    return ExitSuccess;
  }
  // Starts at the empty cell's category, so the first brick prints its heading. Headings appear
  // once each only while the catalogue keeps a category's bricks together.
  std::uint32_t category = 0;
  for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
    if (brick.category != category) {
      category = brick.category;
      context.out << categoryTitle(category) << " (category " << category << ")\n";
    }
    const BrickData cell(brick.category, brick.subCategory);
    context.out << "  " << pairText(cell) << "  " << brick.label;
    if (brick.twoCells) {
      // The right half is the next subCategory: a two-cell brick whose left half is category 2,
      // subCategory 4 has its right half at 2, 5. The JSON form gives only the left pair, with
      // cells set to 2.
      context.out << " (two cells: left half " << pairText(cell) << ", right half "
                  << pairText(BrickData(brick.category, brick.subCategory + 1)) << ")";
    }
    context.out << '\n';
  }
  context.out.flush();
  return ExitSuccess;
}

}  // namespace gridtool
