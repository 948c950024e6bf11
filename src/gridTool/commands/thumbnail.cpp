#include "gridTool/commands/thumbnail.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "data/displayName.h"
#include "data/safeFile.h"
#include "gridTool/output.h"
#include "level/levelRead.h"
#include "level/picture.h"

namespace gridtool {

using namespace level;

int runThumbnail(const ThumbnailOptions& options, const Context& context) {
  std::ostream& err = context.err;
  if (pictureToTerminal(options.output, err)) return ExitTrouble;
  if (outputIsAnInput(options.output, {options.input}, err)) return ExitTrouble;
  // Only why a file cannot be read is told.
  ReadOptions reading;
  reading.keptCodes = Level::bit(Code::CannotOpen);
  const Level level = readLevel(options.input, reading);
  if (!level.opened) {
    std::string reason = "the file cannot be read";
    for (const Problem& problem : level.problems)
      if (problem.code == Code::CannotOpen) reason = problem.message;
    err << ProgramName << ": error: no thumbnail of " << displayName(options.input) << ": "
        << reason << '\n';
    return ExitTrouble;
  }
  std::string png;
  try {
    std::optional<LevelRenderer> own;
    const Picture thumbnail =
        scalePicture(rendererFor(context, own).render(level.grid),
                     std::clamp(options.size, MinThumbnailSize, MaxThumbnailSize));
    if (options.output == "-") {
      return writePicture(options.output, thumbnail, context.out, err) ? ExitSuccess : ExitTrouble;
    }
    png = thumbnail.png();
  } catch (const std::runtime_error& error) {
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

}  // namespace gridtool
