/*
 * Compares two levels and reports where their bricks differ, as text lines or a JSON array, with
 * an optional picture. The command line fills an options object that the run then reads. The run
 * refuses bad option combinations first, reads OLD and then NEW through one shared error sink, and
 * goes on to the comparison only when both are free of errors. The picture is written before the
 * list, and the exit status tells whether there were changes.
 */
#include "gridTool/commands/diff.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "data/displayName.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/output.h"
#include "level/brickNames.h"
#include "level/levelCheck.h"
#include "level/levelDiff.h"

namespace gridtool {

using namespace level;

namespace {

// A side without a brick becomes JSON null rather than an empty string. Both arms are wrapped in
// JsonValue because the conditional needs one common type.
JsonValue placedJson(const std::optional<PlacedBrick>& placed) {
  return placed ? JsonValue(placedName(*placed)) : JsonValue(nullptr);
}

// Whether the path leads to the null device, which git hands an external diff tool for the
// side where the file does not exist (a level added or deleted).
bool isNullDevice(const std::string& path) {
  // Device numbers are compared, not path text, so another name or a link for the null device
  // counts too. Both must be character devices, since st_rdev means nothing for a regular file.
  // "-" is left out because it stands for standard input, and a path that stat fails on is simply
  // not the null device: readLevel then deals with it.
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
  // The option parser has the same limit, but this function can be called without it. With three
  // labels, front() and back() below would silently skip the middle one.
  if (options.labels.size() > 2) {
    context.err << ProgramName
                << ": error: diff takes at most two --label names (see 'quellon-grid diff "
                   "--help')\n";
    return ExitTrouble;
  }
  // Standard input can be read through only once, so the second level would find nothing left.
  if (options.before == "-" && options.after == "-") {
    context.err << ProgramName << ": error: standard input can be only one of the levels\n";
    return ExitTrouble;
  }
  // Checked before either level is read, so a picture path that names an input ends the run early.
  if (!options.picture.empty() &&
      outputIsAnInput(options.picture, {options.before, options.after}, context.err)) {
    return ExitTrouble;
  }
  std::optional<std::string> oldLabel, newLabel;
  // One label serves both sides, as front() and back() are then the same element: {"a"} gives a
  // and a, {"a", "b"} gives a and b.
  if (!options.labels.empty()) {
    oldLabel = options.labels.front();
    newLabel = options.labels.back();
  }
  // Each level's errors are printed as they are found, OLD's before NEW's, and then how many
  // more there were; OLD's count, when OLD has no errors, only once NEW is found to have some.
  PiecedStream errorLines(context.err);
  // These three are the sink's state, captured by reference. The label pointer says whose name an
  // error gets and moves to NEW between the reads; a null `old` means that OLD is still being
  // read.
  const std::optional<std::string>* label = &oldLabel;
  const Level* old = nullptr;
  bool oldCounted = false;
  // Reads through `old`, so it must not be called before that is set. The flag makes repeated
  // calls harmless, which lets several places ask for the count.
  const auto countOld = [&] {
    if (oldCounted) return;
    oldCounted = true;
    if (old->omitted() != 0)
      errorLines.add(omittedText(old->file, old->omitted(), context.colourErr));
  };
  ReadOptions reading = readOptions(context);
  // Warnings are masked out of the codes to describe: the sink drops whatever is not an error, so
  // their words would go unused.
  reading.describedCodes = ~WarningCodes;
  reading.sink = [&](const Level& level, const Problem& problem) {
    if (problem.severity != Severity::Error) return;
    // The first error of NEW brings out OLD's omitted count ahead of it, which keeps OLD's lines
    // together.
    if (old != nullptr) countOld();
    errorLines.add(problemText(label->value_or(level.file), problem, context.colourErr));
  };
  Level before = readSide(options.before, reading);
  checkBricks(before, *context.packs);
  // The label takes the file's place only after the read, which needs the real path. Until then
  // the sink finds the name through `label`; from here the omitted count and the output use it.
  if (oldLabel) before.file = *oldLabel;
  old = &before;
  // With errors in OLD the outcome is settled, so its count is printed now, before NEW is read.
  // NEW is still read, so that its errors are shown in the same run.
  if (before.hasErrors()) countOld();
  label = &newLabel;
  Level after = readSide(options.after, reading);
  checkBricks(after, *context.packs);
  if (newLabel) after.file = *newLabel;
  if (before.hasErrors() || after.hasErrors()) {
    // Does nothing if the count was already given.
    countOld();
    if (after.omitted() != 0)
      errorLines.add(omittedText(after.file, after.omitted(), context.colourErr));
    return ExitTrouble;
  }
  const std::vector<LevelChange> changes = diffLevels(before.grid, after.grid);
  // The picture is drawn even when there are no changes. If it cannot be written, the run ends
  // before any change is listed.
  if (!options.picture.empty()) {
    std::optional<LevelRenderer> own;
    if (!writePicture(options.picture,
                      diffPicture(rendererFor(context, own), before.grid, after.grid, changes),
                      context.out, context.err)) {
      return ExitTrouble;
    }
  }
  if (options.format == Format::Json) {
    // Taken with no changes as well, so a JSON reader gets an empty array where the text form
    // prints nothing.
    JsonArrayWriter all(context.out);
    const auto number = [](const std::optional<PlacedBrick>& placed, bool sub) {
      if (!placed) return JsonValue(nullptr);
      return JsonValue(sub ? placed->cell.subCategory : placed->cell.category);
    };
    // The file names are the same for each change, so they are built once and every entry starts
    // as a copy.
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

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  // The parser writes into this object through references, after this function has returned. The
  // returned closure shares ownership, which keeps the fields alive until the run.
  auto options = std::make_shared<DiffOptions>();
  DiffOptions& diff = *options;
  addFormatOption(command, kinds, diff.format, {"text", "json"},
                  "Output: text (default) or json, one array of {\"oldFile\", \"newFile\", "
                  "\"row\", \"column\", \"change\": \"added\"|\"removed\"|\"changed\", \"old\", "
                  "\"new\", \"oldCategory\", \"oldSubCategory\", \"newCategory\", "
                  "\"newSubCategory\"}, null where there is no brick ([] when the levels are "
                  "the same)");
  levelArgument(
      kinds, command.add_option("OLD", diff.before, "The level before (or -; /dev/null for none)"))
      ->required();
  levelArgument(kinds,
                command.add_option("NEW", diff.after, "The level after (or -; /dev/null for none)"))
      ->required();
  // Each -L takes exactly one value and repeated ones are gathered. Without the ban on extra
  // arguments, "-L name OLD NEW" could take the level paths as labels.
  kinds
      .name(command.add_option_function<std::vector<std::string>>(
          "-L,--label",
          [&diff](const std::vector<std::string>& labels) {
            if (labels.size() > 2)
              throw CLI::ValidationError("--label", "given " + std::to_string(labels.size()) +
                                                        " times; give a name for OLD, and "
                                                        "one for NEW");
            diff.labels = labels;
          },
          "Name for both levels in messages and the '---'/'+++' header; given twice, the first "
          "names OLD and the second NEW (git difftool: -L \"$MERGED\")"))
      ->expected(1)
      ->take_all()
      ->allow_extra_args(false)
      ->option_text("NAME");
  pictureArgument(kinds, command.add_option("-o,--output", diff.picture,
                                            "Also write the picture of the changes"))
      ->check([](const std::string& path) {
        // CLI11 takes a non-empty string from a check as its error message, and an empty one as a
        // pass.
        return path == "-" ? std::string("the list goes to standard output: give a file")
                           : std::string();
      })
      ->option_text("PICTURE.png");
  return [options](const Context& context) { return runDiff(*options, context); };
}

}  // namespace

const Command& diffCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const Command command{
      "diff",
      "Compare two versions of a level brick by brick: one line per brick added, removed or "
      "changed, by its catalogue name, and with -o a picture of the changes. Exit 0 the same, 1 "
      "different, 2 trouble.",
      "compares two versions brick by brick",
      std::string("Each level is taken as its bricks in row-major order, a two-cell brick being "
                  "one entry at its left half's cell. An entry at a cell only NEW has is added, "
                  "one only OLD has removed, one both have but not the same brick changed. A "
                  "changed entry covers the cells of its bricks in both levels, so a two-cell "
                  "brick replaced by a one-cell brick is one change. When the levels differ, a "
                  "'--- OLD' and a '+++ NEW' line name them, then one line per entry, row by row: "
                  "'row R, column C: added NAME', '... removed NAME' or '... changed OLD-NAME -> "
                  "NEW-NAME'; identical levels print nothing.\n\n") +
          PictureColoursText,
      {{ExitSuccess, "the levels are the same"},
       {ExitFound, "they differ"},
       {ExitTrouble,
        "a level that cannot be read or has errors (reported as check reports them, on "
        "standard error), a brick image the picture needs that cannot be drawn, a "
        "picture that cannot be written, a usage error or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
