#include "gridTool/commands/diff.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "data/displayName.h"
#include "gridTool/diagnostics.h"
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

// Whether the path leads to the null device, which git hands an external diff tool for the
// side where the file does not exist (a level added or deleted).
bool isNullDevice(const std::string& path) {
  struct stat file {};
  struct stat null {};
  return path != "-" && ::stat(path.c_str(), &file) == 0 && S_ISCHR(file.st_mode) &&
         ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && file.st_rdev == null.st_rdev;
}

// The level at the path: the null device reads as an empty level.
Level readSide(const std::string& path, const ReadOptions& reading) {
  return isNullDevice(path) ? readLevelBytes(path, "", reading) : readLevel(path, reading);
}

}  // namespace

int runDiff(const DiffOptions& options, const Context& context) {
  if (options.labels.size() > 2) {
    context.err << ProgramName
                << ": error: diff takes at most two --label names (see 'quellon-grid diff "
                   "--help')\n";
    return ExitTrouble;
  }
  if (options.before == "-" && options.after == "-") {
    context.err << ProgramName << ": error: standard input can be only one of the levels\n";
    return ExitTrouble;
  }
  if (!options.picture.empty() &&
      outputIsAnInput(options.picture, {options.before, options.after}, context.err)) {
    return ExitTrouble;
  }
  std::optional<std::string> oldLabel, newLabel;
  if (!options.labels.empty()) {
    oldLabel = options.labels.front();
    newLabel = options.labels.back();
  }
  // Each level's errors are printed as they are found, OLD's before NEW's, and then how many
  // more there were; OLD's count, when OLD has no errors, only once NEW is found to have some.
  PiecedStream errorLines(context.err);
  const std::optional<std::string>* label = &oldLabel;
  const Level* old = nullptr;
  bool oldCounted = false;
  const auto countOld = [&] {
    if (oldCounted) return;
    oldCounted = true;
    if (old->omitted != 0) errorLines.add(omittedText(old->file, old->omitted, context.colourErr));
  };
  ReadOptions reading = readOptions(context);
  reading.describedCodes = ~WarningCodes;
  reading.sink = [&](const Level& level, const Problem& problem) {
    if (problem.severity != Severity::Error) return;
    if (old != nullptr) countOld();
    errorLines.add(problemText(label->value_or(level.file), problem, context.colourErr));
  };
  Level before = readSide(options.before, reading);
  checkBricks(before, *context.packs);
  if (oldLabel) before.file = *oldLabel;
  old = &before;
  if (before.hasErrors()) countOld();
  label = &newLabel;
  Level after = readSide(options.after, reading);
  checkBricks(after, *context.packs);
  if (newLabel) after.file = *newLabel;
  if (before.hasErrors() || after.hasErrors()) {
    countOld();
    if (after.omitted != 0)
      errorLines.add(omittedText(after.file, after.omitted, context.colourErr));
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
  if (options.format == Format::Json) {
    JsonArrayWriter all(context.out);
    const auto number = [](const std::optional<PlacedBrick>& placed, bool sub) {
      if (!placed) return JsonValue(nullptr);
      return JsonValue(sub ? placed->cell.subCategory : placed->cell.category);
    };
    JsonValue names = JsonValue::object();
    addName(names, "oldFile", before.file);
    addName(names, "newFile", after.file);
    for (const LevelChange& change : changes) {
      JsonValue entry = names;
      entry["row"] = change.row;
      entry["column"] = change.column;
      entry["change"] = changeName(change.kind);
      entry["old"] = placedJson(change.before);
      entry["new"] = placedJson(change.after);
      entry["oldCategory"] = number(change.before, false);
      entry["oldSubCategory"] = number(change.before, true);
      entry["newCategory"] = number(change.after, false);
      entry["newSubCategory"] = number(change.after, true);
      all.add(entry);
    }
    all.finish();
  } else if (!changes.empty()) {
    context.out << "--- " << displayName(before.file) << "\n+++ " << displayName(after.file)
                << '\n';
    for (const LevelChange& change : changes) context.out << changeLine(change) << '\n';
  }
  context.out.flush();
  return changes.empty() ? ExitSuccess : ExitFound;
}

}  // namespace gridtool
