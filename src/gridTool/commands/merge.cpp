/*
 * Merges two versions of a level over their common ancestor into one level, lists the conflicts on
 * standard error and, if asked, draws them in a picture. runMerge first turns away arguments that
 * clash, then reads base, ours and theirs in that order and hands the three grids to mergeLevels.
 * The helpers before it turn the resulting LevelMerge into a note on shifts, conflict lines and
 * picture frames. The order of steps protects OURS, which may itself be the output: all versions
 * are read, and the picture is written, before the merged level replaces anything.
 */
#include "gridTool/commands/merge.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data/displayName.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/output.h"
#include "level/brickNames.h"
#include "level/levelDiff.h"
#include "level/levelMerge.h"

namespace gridtool {

using namespace level;

namespace {

// Whether the path holds no level at all: nothing by that name (a side where the level does
// not exist), or the null device.
bool readsAsEmpty(const std::string& path) {
  // Means standard input, so the file system is not asked about a file of that name.
  if (path == "-") return false;
  struct stat link {};
  // lstat, not stat: a link whose target is gone is still something by that name, so it does not
  // pass for an empty level. Failures other than ENOENT, such as a folder that may not be
  // searched, also give false and leave the path to the ordinary read.
  if (::lstat(path.c_str(), &link) != 0) return errno == ENOENT;
  struct stat file {};
  struct stat null {};
  // Compares device numbers, not names, so a link to the null device or another node for it counts
  // too; stat follows links, which lstat above does not.
  return ::stat(path.c_str(), &file) == 0 && S_ISCHR(file.st_mode) &&
         ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && file.st_rdev == null.st_rdev;
}

// A positive shift is downward: 2 reads as down by two rows, -1 as up by one. The word carries the
// sign, so the count is made positive.
std::string rowsText(std::int64_t rows) {
  const std::uint64_t count = static_cast<std::uint64_t>(rows < 0 ? -rows : rows);
  return std::string(rows < 0 ? "up " : "down ") + plural(count, "row");
}

// Category 0 is an empty cell. Naming it lets a conflict line read well where one side removed the
// brick that the other changed.
std::string brickText(const BrickData& brick) {
  return brick.category == 0 ? "no brick" : cellName(brick);
}

// What is said of the shifts the merge found, or nothing.
std::string shiftNote(const LevelMerge& merge) {
  // Past this line at least one side shifts the level.
  if (merge.oursShift == 0 && merge.theirsShift == 0) return "";
  // Neither shift was carried out. This is tested before the equal shifts, because their note
  // quotes followedShift, which must not be zero there.
  if (merge.followedShift == 0)
    return "ours shifts the level " + rowsText(merge.oursShift) + " and theirs " +
           rowsText(merge.theirsShift) + ": every cell where they differ is a conflict";
  if (merge.oursShift == merge.theirsShift)
    return "both sides shift the level " + rowsText(merge.followedShift);
  // One shift was followed and the two differ. The wording holds only if the other side does not
  // shift, so it relies on the merge following neither of two different non-zero shifts.
  if (merge.oursShift != 0)
    return "ours shifts the level " + rowsText(merge.oursShift) +
           "; theirs' edits are carried along with it";
  return "theirs shifts the level " + rowsText(merge.theirsShift) +
         "; ours' edits are carried along with it";
}

std::string conflictLine(const LevelMerge& merge, const MergeConflict& conflict) {
  std::string line = "conflict at " + placeText(conflict.row, conflict.column) + ": ours " +
                     brickText(conflict.ours) + ", theirs " + brickText(conflict.theirs);
  // The edit that fell off belongs to the side whose shift was not followed. With oursShift 2,
  // theirsShift 0 and followedShift 2 the comparison holds, so the edit is named as theirs'.
  if (conflict.pushedOff) {
    line += merge.oursShift == merge.followedShift
                ? " (theirs' edit, pushed off the grid by ours' shift)"
                : " (ours' edit, pushed off the grid by theirs' shift)";
  }
  return line;
}

// The frames of the picture: one per conflicting cell, one for both cells of a two-cell brick
// that the merged level shows whole where both are in conflict.
std::vector<LevelChange> conflictFrames(const LevelMerge& merge) {
  std::vector<LevelChange> frames;
  const GridData& grid = merge.grid;
  for (const MergeConflict& conflict : merge.conflicts) {
    // Looking at the last frame alone is enough as long as the conflicts come row by row with
    // columns ascending: a cell's left neighbour is then the one framed just before it.
    if (!frames.empty() && frames.back().row == conflict.row) {
      const LevelChange& last = frames.back();
      // One past the last column covered: a frame at column 4 that is 2 wide ends at 6, so a
      // conflict at column 5 needs no frame of its own.
      const std::uint64_t end = last.column + static_cast<std::uint64_t>(last.width());
      if (conflict.column < end) continue;
      // The pair is looked up in the merged grid, not in either side's version, because that grid
      // is what the picture shows. Conflicts at columns 4 and 5 share a frame if those two cells
      // form one brick there.
      if (conflict.column == last.column + 1 && last.width() == 1 &&
          formsPair(grid.getData(last.column, last.row), grid.getData(conflict.column, last.row))) {
        // The first cell's frame takes the whole brick, starting at its left half, in place of a
        // second frame.
        frames.back().after =
            PlacedBrick{last.row, last.column, grid.getData(last.column, last.row),
                        catalogue::BrickPart::LeftHalf, true};
        continue;
      }
    }
    // No brick is given before or after: the frame only marks the cell.
    frames.push_back(
        {conflict.row, conflict.column, ChangeKind::Changed, std::nullopt, std::nullopt});
  }
  return frames;
}

// The values index paths, grids and RoleNames, so the order of all of them must agree. It is also
// the order in which the versions are read.
enum Role { Base, Ours, Theirs };
constexpr const char* RoleNames[] = {"base", "ours", "theirs"};

}  // namespace

int runMerge(const MergeOptions& options, const Context& context) {
  const std::string paths[] = {options.base, options.ours, options.theirs};
  // Standard input can be read through only once, so a second "-" would find nothing left.
  int standardInputs = 0;
  for (const std::string& path : paths) standardInputs += path == "-" ? 1 : 0;
  if (standardInputs > 1) {
    context.err << ProgramName << ": error: standard input can be only one of the levels\n";
    return ExitTrouble;
  }
  // When OURS is "-" and no output is named, this is "-" too and the merged level goes to standard
  // output; the test of the picture below covers that case as well.
  const std::string output = options.output.empty() ? options.ours : options.output;
  if (!options.picture.empty()) {
    if (options.picture == "-" && output == "-") {
      context.err << ProgramName
                  << ": error: the merged level goes to standard output: give the picture a "
                     "file\n";
      return ExitTrouble;
    }
    // The picture may replace none of the three versions, OURS included, although the merged level
    // may.
    if (pictureToTerminal(options.picture, context.err) ||
        outputIsAnInput(options.picture, {paths[Base], paths[Ours], paths[Theirs]}, context.err))
      return ExitTrouble;
  }
  // The merged level goes over OURS, as a merge driver's does; never over the other two.
  std::ostringstream unused;
  // The first call asks whether -o names OURS, which is allowed, so its complaint goes to a stream
  // nobody reads. Only when it does not are BASE and THEIRS compared, this time with the complaint
  // on standard error.
  if (!options.output.empty() && !outputIsAnInput(output, {paths[Ours]}, unused) &&
      outputIsAnInput(output, {paths[Base], paths[Theirs]}, context.err))
    return ExitTrouble;

  // The brick art only draws the picture: a merge without one needs no runtime tree.
  Context drawing = context;
  // The packs go into a copy, as context itself is const. They are loaded before any version is
  // read, so a failure here ends the command with nothing written; an unset loadPacks counts as a
  // failure.
  if (!options.picture.empty() && drawing.packs == nullptr) {
    drawing.packs = context.loadPacks ? context.loadPacks() : nullptr;
    if (drawing.packs == nullptr) return ExitTrouble;
  }

  // Each version's refusals are printed as check prints them, as they are found; a version the
  // editor cannot open stops the merge before the next one is read.
  PiecedStream errorLines(context.err);
  // The sink sees this string by reference, so each problem is printed under the name it holds at
  // that moment.
  std::string shown;
  ReadOptions reading = readOptions(context);
  // Other problems do not stop a merge, so they are neither kept nor described.
  reading.keptCodes = RefusalCodes;
  reading.describedCodes = RefusalCodes;
  reading.sink = [&](const Level&, const Problem& problem) {
    errorLines.add(problemText(shown, problem, context.colourErr));
  };
  // Each slot is filled once its version has passed the checks, and a version that fails them
  // returns from the function. All three are therefore set when they are dereferenced for the
  // merge.
  std::optional<GridData> grids[3];
  std::string oursName;
  for (const Role role : {Base, Ours, Theirs}) {
    const std::string& path = paths[role];
    // Named before the read: past SortedProblemLimit, problems are handed on as they are found.
    shown = !options.name.empty() ? options.name + " (" + RoleNames[role] + ")"
            : path == "-"         ? std::string(StandardInputName)
                                  : path;
    // Both calls give a Level, so the checks below serve a version that holds no level just as
    // they serve one read from its path.
    Level level = readsAsEmpty(path) ? readLevelBytes(path, "", reading) : readLevel(path, reading);
    deliverProblems(level);
    if (!level.editorOpensIt()) {
      if (level.omitted() != 0)
        errorLines.add(omittedText(shown, level.omitted(), context.colourErr));
      // Must come before the direct writes to context.err, or the closing message would overtake
      // the problems that explain it.
      errorLines.flush();
      context.err << ProgramName << ": error: ";
      if (unopenable(level)) {
        context.err << "cannot read " << quotedName(shown);
      } else if ((level.codesFound() & RefusalCodes & ~Level::bit(Code::TooLarge)) == 0) {
        // TooLarge is masked out of the refusals found. Alone it leaves 0 and the tool's own bound
        // is named; together with a refused line something remains, and the message below names
        // the editor instead.
        context.err << quotedName(shown) << " is larger than this tool reads";
      } else {
        context.err << "the editor cannot open " << quotedName(shown);
      }
      context.err << "; not merged, nothing written\n";
      return ExitTrouble;
    }
    // Messages name the merged level after OURS when no name was given, even if -o sends it
    // elsewhere.
    if (role == Ours) oursName = level.file;
    grids[role] = std::move(level.grid);
  }
  errorLines.flush();

  const LevelMerge merge = mergeLevels(*grids[Base], *grids[Ours], *grids[Theirs]);
  const std::string name = displayName(options.name.empty() ? oursName : options.name);
  const std::string note = shiftNote(merge);
  if (!note.empty()) context.err << name << ": " << note << '\n';
  if (!options.picture.empty()) {
    // Declared outside the call, so that a renderer placed here lives as long as the reference
    // rendererFor returns.
    std::optional<LevelRenderer> own;
    // The merged grid is passed for both sides of the comparison, so the picture is of that one
    // level and the frames are its only marks.
    if (!writePicture(
            options.picture,
            diffPicture(rendererFor(drawing, own), merge.grid, merge.grid, conflictFrames(merge)),
            context.out, context.err))
      return ExitTrouble;
  }
  // Conflicts do not hold back the write: the level with its marks is in place before they are
  // reported.
  if (!writeOutputFile(output, mergedLevelText(merge), context.out, context.err))
    return ExitTrouble;
  if (merge.conflicts.empty()) return ExitSuccess;
  // Gathered, so that standard error takes the report in one write rather than one a piece.
  std::string report;
  for (const MergeConflict& conflict : merge.conflicts)
    report += name + ": " + conflictLine(merge, conflict) + '\n';
  const bool one = merge.conflicts.size() == 1;
  report += name + ": " + plural(merge.conflicts.size(), "conflict") +
            (one ? ", marked on its cell's line with theirs' brick"
                 : ", marked on their cells' lines with theirs' bricks") +
            "; the editor shows ours there, and quellon-grid check lists the marks left\n";
  context.err << report;
  // git takes a non-zero status from a merge driver as a conflict and leaves the file unmerged.
  return ExitFound;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  // On the heap, since the parser fills the options through references taken here and the returned
  // function reads them later, both after this call has ended.
  auto options = std::make_shared<MergeOptions>();
  MergeOptions& merge = *options;
  levelArgument(kinds, command.add_option("BASE", merge.base,
                                          "The versions' common ancestor (git's %O; a missing "
                                          "or empty file is an empty level)"))
      ->required();
  levelArgument(kinds, command.add_option("OURS", merge.ours,
                                          "This branch's version (git's %A), which the merged "
                                          "level replaces unless -o names another file"))
      ->required();
  levelArgument(kinds,
                command.add_option("THEIRS", merge.theirs, "The other branch's version (git's %B)"))
      ->required();
  kinds
      .name(command.add_option("--path", merge.name,
                               "The level's name in messages instead of the files' paths (git's "
                               "%P)"))
      ->option_text("NAME");
  levelArgument(kinds, command.add_option("-o,--output", merge.output,
                                          "Write the merged level to OUT instead of over OURS "
                                          "('-': standard output)"))
      ->option_text("OUT");
  pictureArgument(kinds, command.add_option("-p,--picture", merge.picture,
                                            "Also write a picture of the merged level, each "
                                            "conflicting cell framed in yellow"))
      ->option_text("PICTURE.png");
  return [options](const Context& context) { return runMerge(*options, context); };
}

}  // namespace

const Command& mergeCommand() {
  // A local static, so every caller gets a reference to the same entry, valid until the program
  // ends.
  static const Command command{
      "merge",
      "Merge two versions of a level over their common ancestor cell by cell, as git's merge "
      "driver: the merged level replaces OURS, each cell both sides changed in two ways marked "
      "on its line. Exit 0 merged, 1 conflicts, 2 trouble.",
      "joins two designers' edits of a level cell by cell for git",
      "A cell one side changed takes that side's brick, a two-cell brick deciding as one. When "
      "one side's change is a shift of the whole level up or down, the other side's edits are "
      "carried along; those the shift pushes off the grid are conflicts. A conflicting cell's "
      "line holds ours' brick, which the editor shows, then the text '<<< conflict: theirs CAT "
      "SUB' naming theirs' brick; check reports each such line (merge-conflict) until it is "
      "resolved. Each conflict is listed on standard error with both bricks' names. A version "
      "that does not exist, is empty or is /dev/null is an empty level. With git, in "
      ".gitattributes: '*.grid merge=quellon', and git config merge.quellon.driver "
      "'quellon-grid merge %O %A %B --path %P'.",
      {{ExitSuccess, "the versions merged without a conflict"},
       {ExitFound,
        "conflicts, each marked on its cell's line of the merged level (git marks the level "
        "unmerged)"},
       {ExitTrouble,
        "a version the editor cannot open (a line it cannot read, a cell outside the grid, "
        "a file larger than the tool reads) or that cannot be read, an output that cannot be "
        "written, a brick image the picture needs that cannot be drawn, a usage error or, "
        "with -p, no runtime tree (OURS is left as it was)"}},
      false,
      define};
  return command;
}

}  // namespace gridtool
