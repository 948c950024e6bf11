#ifndef QUELLON_GRIDTOOL_COMMANDS_GALLERY_H
#define QUELLON_GRIDTOOL_COMMANDS_GALLERY_H

#include <string>
#include <string_view>
#include <vector>

#include "gridTool/output.h"

// One self-contained HTML page showing every level file of a folder: pictures embedded as data
// URLs, inline style, no script, nothing fetched.
namespace gridtool {

// The longer side, in pixels, of each level's picture on the page (half the grid panel's).
inline constexpr int GalleryPictureSize = 480;

struct GalleryOptions {
  // Folders and level files.
  std::vector<std::string> paths;
  // Only the levels with problems are shown.
  bool onlyProblems = false;
  // "-" for standard output.
  std::string output;
};

// Text made safe inside HTML text and double-quoted attributes: & < > " ' escaped, bytes that
// are not UTF-8 and control characters other than tab and line feed replaced by U+FFFD.
std::string htmlEscape(std::string_view text);

// Writes the page of the folder's levels through writeOutputFile as it is made, a level at a
// time, so that its memory does not grow with the number of levels: each level checked against
// the context's packs and listed with at most its problemLimit problems (the rest counted in one
// line), drawn with rendererFor(context). ExitSuccess when no level has errors, ExitFound when
// one has, ExitTrouble when the folder cannot be read, a sub-folder cannot be listed (the page
// is written all the same), a level cannot be drawn (a file is left as it was; standard output
// keeps the part written) or the page cannot be written (one line on `err`).
int runGallery(const GalleryOptions& options, const Context& context);

}  // namespace gridtool

#endif
