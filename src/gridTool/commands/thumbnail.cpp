/*
 * Makes a PNG picture of one level at a bounded size for file managers. runThumbnail reads the
 * level, renders the whole grid, scales the result and sends it to standard output or into the
 * named file. Problems in the level's lines are neither printed nor counted, so the picture shows
 * whatever could be read. Drawing and writing the file are guarded separately, which gives each
 * failure its own message.
 */
#include "gridTool/commands/thumbnail.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/displayName.h"
#include "data/safeFile.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/output.h"
#include "level/levelRead.h"
#include "level/picture.h"

namespace gridtool {

using namespace level;

int runThumbnail(const ThumbnailOptions& options, const Context& context) {
  std::ostream& err = context.err;
  if (pictureToTerminal(options.output, err)) return ExitTrouble;
  // The named file is overwritten in place further down, so an output that is the level itself
  // must be turned away before anything is written.
  if (outputIsAnInput(options.output, {options.input}, err)) return ExitTrouble;
  // Only why a file cannot be read is told.
  ReadOptions reading;
  // A single bit, so the other kinds of problem are not kept and the search for a reason below has
  // little to go through.
  reading.keptCodes = Level::bit(Code::CannotOpen);
  const Level level = readLevel(options.input, reading);
  // Asks only whether the file was opened, not whether the editor would accept it: a level with
  // refused lines still gets its picture.
  if (!level.opened) {
    // Stands unless a kept problem gives a more exact reason; if several do, the last one wins.
    std::string reason = "the file cannot be read";
    for (const Problem& problem : level.problems())
      if (problem.code == Code::CannotOpen) reason = problem.message;
    err << ProgramName << ": error: no thumbnail of " << displayName(options.input) << ": "
        << reason << '\n';
    return ExitTrouble;
  }
  // Declared before the first try block because the second one writes it. It is not used for
  // standard output, where the function returns earlier.
  std::string png;
  try {
    // Must outlive the rendering, as the renderer in use may be the one stored here.
    std::optional<LevelRenderer> own;
    // The size is held within the limits whatever the caller passes: 0 becomes 1 and 5000 becomes
    // 4096.
    const Picture thumbnail =
        scalePicture(rendererFor(context, own).render(level.grid),
                     std::clamp(options.size, MinThumbnailSize, MaxThumbnailSize));
    // Standard output has no file to keep in place, so the ordinary picture writer serves.
    if (options.output == "-") {
      return writePicture(options.output, thumbnail, context.out, err) ? ExitSuccess : ExitTrouble;
    }
    // Encoded in full before the file is touched, so a failure up to here leaves an existing
    // output as it was.
    png = thumbnail.png();
  } catch (const std::runtime_error& error) {
    // Only std::runtime_error is turned into this message; other exceptions pass on to the caller.
    err << ProgramName << ": error: no thumbnail of " << displayName(options.input) << ": "
        << error.what() << '\n';
    return ExitTrouble;
  }
  // Into the named file itself: a thumbnail service makes the file, runs the thumbnailer and
  // reads the picture through the descriptor it holds, so a new file renamed over the name
  // would leave it reading its own empty file.
  try {
    safefile::writeInPlace(options.output, png);
    return ExitSuccess;
  } catch (const std::exception& error) {
    err << ProgramName << ": error: cannot write " << quotedName(options.output) << ": "
        << error.what() << '\n';
    return ExitTrouble;
  }
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  // Shared with the returned function, because the parser's references and the later run both
  // outlast this call.
  auto options = std::make_shared<ThumbnailOptions>();
  ThumbnailOptions& thumbnail = *options;
  kinds
      .number(command.add_option("-s,--size", thumbnail.size,
                                 "Longer side in pixels, at most (1 to 4096)"),
              MinThumbnailSize, MaxThumbnailSize, "1 to 4096 (pixels)",
              {"16", "32", "48", "64", "128", "256", "512", "1024"})
      ->required()
      ->option_text("SIZE");
  levelArgument(kinds, command.add_option("INPUT", thumbnail.input, "Level file or -"))->required();
  pictureArgument(kinds, command.add_option("OUTPUT", thumbnail.output,
                                            "PNG file to write ('-': standard output)"))
      ->required();
  return [options](const Context& context) { return runThumbnail(*options, context); };
}

}  // namespace

const Command& thumbnailCommand() {
  // Made once, on the first call; later calls return the same object.
  static const Command command{
      "thumbnail",
      "Write a small PNG picture of a level for file managers: the level as the grid panel draws "
      "it, its longer side at most SIZE pixels.",
      "makes pictures for file managers",
      "For file managers: /usr/share/thumbnailers/quellon-grid.thumbnailer runs "
      "'quellon-grid thumbnail -s %s %i %o'. A level with problems gets a picture of "
      "what can be read.",
      {{ExitSuccess, "the picture was written, problems in the level or not"},
       {ExitTrouble,
        "the level cannot be opened, a brick image it needs cannot be drawn, the picture "
        "cannot be written, a usage error or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
