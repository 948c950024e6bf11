/*
 * Turns each named level into a summary of its bricks by category and of the grid rows they
 * occupy, written as text or as one JSON array. Parsing the command line fills an options object,
 * and runInfo then walks the levels: each is read, checked, folded into a LevelSummary and handed
 * to one of two writers that share that summary. Problems travel apart from the descriptions,
 * through a sink that is called while a level is read and checked. The exit status is gathered
 * across the levels instead of being returned at the first bad one.
 */
#include "gridTool/commands/info.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "data/displayName.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/levelPaths.h"
#include "gridTool/output.h"
#include "level/brickNames.h"
#include "level/levelCheck.h"

namespace gridtool {

using namespace level;

namespace {

struct BrickCount {
  std::string name;
  // The cell of the first brick counted here; the JSON form takes its category and subCategory
  // numbers from it.
  BrickData cell;
  std::uint64_t count = 0;
};

struct CategoryCount {
  std::uint32_t category = 0;
  std::uint64_t count = 0;
  std::vector<BrickCount> bricks;
};

struct LevelSummary {
  std::uint64_t bricks = 0;
  std::vector<std::uint64_t> rows;
  std::vector<CategoryCount> categories;
};

// Complete two-cell bricks count once, under their name; a half without its other half counts
// apart, named with its half.
LevelSummary summarize(const GridData& grid) {
  // Ordered by category, then by the brick's catalogue position, then by its half.
  using Key = std::tuple<std::uint32_t, std::uint32_t, int>;
  // Ordered maps, because their order is the order of the output: categories ascending, then
  // bricks by the rest of the key.
  std::map<std::uint32_t, std::map<Key, BrickCount>> byCategory;
  // A set, because a row with several bricks must be listed once and rowRanges needs the rows
  // ascending and without repeats.
  std::set<std::uint64_t> rows;
  LevelSummary summary;
  for (const PlacedBrick& placed : placedBricks(grid)) {
    const BrickKind kind = kindOf(placed.cell);
    // A brick without a catalogue entry has a null kind.brick; its own number then stands in, so
    // that unknown bricks with different numbers stay apart.
    const std::uint32_t position =
        kind.brick != nullptr ? kind.brick->subCategory : placed.cell.subCategory;
    // The part enters the key just for an incomplete brick: two whole bricks and one lone half of
    // the same kind become two entries, counting 2 and 1.
    const int half = placed.complete ? 0 : static_cast<int>(placed.part);
    BrickCount& count = byCategory[placed.cell.category][Key(placed.cell.category, position, half)];
    // operator[] makes a missing entry with a count of zero, which is how a new key is told; the
    // name and the cell are set then and not touched again.
    if (count.count == 0) {
      count.name = placedName(placed);
      count.cell = placed.cell;
    }
    ++count.count;
    ++summary.bricks;
    rows.insert(placed.row);
  }
  summary.rows.assign(rows.begin(), rows.end());
  for (const auto& [category, bricks] : byCategory) {
    // The reference stays valid through the inner loop, since summary.categories does not grow
    // again before the next category.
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
  std::string text;
  // Each turn takes one run of consecutive rows. For 0, 1, 2, 5 the first turn goes from i = 0 to
  // last = 2 and writes "0-2"; i becomes 3, and the lone 5 is written without a dash.
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t last = i;
    while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(rows[i]);
    if (last != i) text += "-" + std::to_string(rows[last]);
    i = last + 1;
  }
  return text.empty() ? "none" : text;
}

void printSummary(const std::string& file, const LevelSummary& summary, std::ostream& out) {
  out << file << '\n';
  out << "  bricks: " << summary.bricks << '\n';
  // The number beside the ranges counts distinct rows, not ranges: rows 0, 1, 2 and 5 give "0-2,
  // 5" and 4.
  out << "  rows in use: " << rowRanges(summary.rows) << " (" << summary.rows.size() << " of "
      << GridRows << ")\n";
  for (const CategoryCount& category : summary.categories) {
    out << "  " << categoryTitle(category.category) << ": " << category.count << '\n';
    for (const BrickCount& brick : category.bricks)
      out << "    " << brick.name << ": " << brick.count << '\n';
  }
}

// Builds one element of the array. Unlike the text form it carries the numbers of each brick and
// lists the rows singly, not as ranges.
JsonValue summaryJson(const std::string& file, const LevelSummary& summary) {
  JsonValue categories = JsonValue::array();
  for (const CategoryCount& category : summary.categories) {
    JsonValue bricks = JsonValue::array();
    for (const BrickCount& brick : category.bricks) {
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
  JsonValue object = JsonValue::object();
  addName(object, "file", file);
  object["bricks"] = summary.bricks;
  object["rows"] = summary.rows;
  object["categories"] = categories;
  return object;
}

}  // namespace

int runInfo(const InfoOptions& options, const Context& context) {
  // Handed to forEachLevel and looked at after the last level, where it outranks whatever status
  // holds.
  bool failed = false;
  int status = ExitSuccess;
  // Holds a writer for JSON alone, so its presence picks the output form for each level. Its
  // finish runs after the walk even if no level was added.
  std::optional<JsonArrayWriter> json;
  if (options.format == Format::Json) json.emplace(context.out);
  bool first = true;
  // Errors as render reports them, printed as they are found; warnings are check's. Each
  // level's lines are written before its other lines.
  PiecedStream errorLines(context.err);
  ReadOptions reading = readOptions(context);
  // The sink tests the severity as well, so errors alone reach errorLines whatever this mask lets
  // through.
  reading.describedCodes = ~WarningCodes;
  reading.sink = [&](const Level& level, const Problem& problem) {
    if (problem.severity != Severity::Error) return;
    errorLines.add(problemText(level.file, problem, context.colourErr));
  };
  // The bricks of a level the editor refuses are not checked: render reports it so too.
  const auto read = [&context, &reading](const LevelSource& source) {
    Level level = source.read(reading);
    if (level.editorOpensIt()) {
      // Dereferences context.packs, which must therefore be loaded before runInfo is called.
      checkBricks(level, *context.packs);
    } else {
      deliverProblems(level);
    }
    return level;
  };
  forEachLevel(options.files, context.err, failed, read, [&](const Level& level) {
    // Comes first, so that the gathered errors precede the count of omitted ones, which is written
    // straight to context.err.
    errorLines.flush();
    const bool cannotOpen = unopenable(level);
    if ((cannotOpen || level.hasErrors()) && level.omitted() != 0)
      context.err << omittedText(level.file, level.omitted(), context.colourErr);
    if (cannotOpen) {
      // Trouble (2) is assigned outright, while errors (1) go through std::max below: an
      // unopenable level followed by one with errors leaves 2, not 1.
      status = ExitTrouble;
      return;
    }
    // A level the editor opens is still described, as the editor shows it.
    if (level.hasErrors()) status = std::max(status, ExitFound);
    // Stands after the status update, so the errors of a level that is not described still count
    // in the exit status.
    if (!level.editorOpensIt()) return;
    const LevelSummary summary = summarize(level.grid);
    if (json) {
      json->add(summaryJson(level.file, summary));
    } else {
      // Separates two descriptions by a blank line. The flag changes only once a description is
      // printed, so levels that were passed over leave no stray blank line at the top.
      if (!first) context.out << '\n';
      printSummary(displayName(level.file), summary, context.out);
      first = false;
    }
    // Pushed out level by level, so that descriptions and the errors on the other stream keep
    // their order when both end up in one place.
    context.out.flush();
  });
  if (json) json->finish();
  context.out.flush();
  return failed ? ExitTrouble : status;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  // Shared ownership, because the parser is given references into these options and the returned
  // function reads them after define has ended; its copy of the pointer keeps them alive.
  auto options = std::make_shared<InfoOptions>();
  InfoOptions& info = *options;
  addFormatOption(command, kinds, info.format, {"text", "json"}, "Output: text (default) or json");
  levelsArgument(kinds, command.add_option("PATH", info.files, "Level files, folders or -"))
      ->required();
  return [options](const Context& context) { return runInfo(*options, context); };
}

}  // namespace

const Command& infoCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const Command command{
      "info",
      "Describe each level: its bricks per category and per brick by their catalogue names (a "
      "two-cell brick counts once) and the rows in use. Exit 1 when a level has errors.",
      "describes it",
      std::string(LevelPathsText) +
          " The errors of a level go to standard error as check prints them (its warnings "
          "are left to check); a level the editor cannot open, or one larger than the tool "
          "reads, is not described.",
      {{ExitSuccess, "every level was described, warnings or not"},
       {ExitFound, "a level has errors"},
       {ExitTrouble,
        "a level cannot be opened, a folder cannot be listed, standard output cannot be "
        "written, a usage error or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
