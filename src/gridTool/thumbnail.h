#ifndef QUELLON_GRIDTOOL_THUMBNAIL_H
#define QUELLON_GRIDTOOL_THUMBNAIL_H

#include <string>

#include "gridTool/commands.h"
#include "gridTool/levelRender.h"

// Small pictures of levels: file managers' thumbnails, and the gallery page's pictures.
namespace gridtool {

// The sizes thumbnail accepts, in pixels of the longer side.
inline constexpr int MinThumbnailSize = 1;
inline constexpr int MaxThumbnailSize = 4096;

// A copy of the picture whose longer side is at most `size` pixels (at least 1), aspect kept,
// each side rounded to the nearest pixel and at least 1; downscaled with cairo's area-averaging
// filter. A picture already small enough is copied unscaled: nothing is enlarged. Throws
// std::runtime_error when cairo cannot make the picture.
Picture scalePicture(const Picture& picture, int size);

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
// the level has problems; ExitUsage when the input cannot be read or the output cannot be
// written, with one line on `err`; an output that cannot be written to its end is left empty
// (or, if the command made it, removed).
int runThumbnail(const ThumbnailOptions& options, const Context& context);

}  // namespace gridtool

#endif
