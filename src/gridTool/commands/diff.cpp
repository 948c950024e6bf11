#include "gridTool/commands/diff.h"

#include <optional>
#include <vector>

#include "data/displayName.h"
#include "gridTool/output.h"
#include "level/brickNames.h"
#include "level/levelCheck.h"
#include "level/levelDiff.h"

namespace gridtool {

using namespace level;

namespace {

JsonValue placedJson(const std::optional<PlacedBrick>& placed) {
  return placed ? JsonValue(placedName(*placed)) : JsonValue(nullptr);
}

}  // namespace

int runDiff(const DiffOptions& options, const Context& context) {
  if (options.before == "-" && options.after == "-") {
    context.err << ProgramName << ": error: standard input can be only one of the levels\n";
    return ExitTrouble;
  }
  if (!options.picture.empty() &&
      outputIsAnInput(options.picture, {options.before, options.after}, context.err)) {
    return ExitTrouble;
  }
  Level before = readLevel(options.before, readOptions(context));
  Level after = readLevel(options.after, readOptions(context));
  checkBricks(before, *context.packs);
  checkBricks(after, *context.packs);
  if (before.hasErrors() || after.hasErrors()) {
    printProblems(before, context.err, Severity::Error);
    printProblems(after, context.err, Severity::Error);
    return ExitTrouble;
  }
  const std::vector<LevelChange> changes = diffLevels(before.grid, after.grid);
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
      if (!placed) return JsonValue(nullptr);
      return JsonValue(sub ? placed->cell.subCategory : placed->cell.category);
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
    if (!changes.empty()) context.out << "--- " << oldFile << "\n+++ " << newFile << '\n';
    for (const LevelChange& change : changes) context.out << changeLine(change) << '\n';
  }
  context.out.flush();
  return changes.empty() ? ExitSuccess : ExitFound;
}

}  // namespace gridtool
