#ifndef QUELLON_GRIDTOOL_COMMANDS_THUMBNAIL_H
#define QUELLON_GRIDTOOL_COMMANDS_THUMBNAIL_H

#include <string>

#include "gridTool/command.h"
#include "gridTool/output.h"

// Small pictures of levels for file managers.
namespace gridtool {

// The sizes thumbnail accepts, in pixels of the longer side.
inline constexpr int MinThumbnailSize = 1;
inline constexpr int MaxThumbnailSize = 4096;

struct ThumbnailOptions {
  // Pixels of the longer side, MinThumbnailSize..MaxThumbnailSize (the command line checks it).
  int size = 256;
  std::string input;
  // "-" for standard output.
  std::string output;
};

// Writes the picture of the level as read (lines the editor refuses are left out), drawn with
// rendererFor(context) and scaled to at most `size`, into the output file itself
// (safefile::writeInPlace), or on standard output through writePicture. ExitSuccess even when
// the level has problems; ExitTrouble when the input cannot be read or the output cannot be
// written, with one line on `err`; an output that cannot be written to its end is left empty
// (or, if the command made it, removed).
int runThumbnail(const ThumbnailOptions& options, const Context& context);

// The command's entry in the command table.
const Command& thumbnailCommand();

}  // namespace gridtool

#endif
