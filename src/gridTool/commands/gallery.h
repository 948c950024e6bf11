#ifndef QUELLON_GRIDTOOL_COMMANDS_GALLERY_H
#define QUELLON_GRIDTOOL_COMMANDS_GALLERY_H

#include <cstddef>
#include <string>
#include <vector>

#include "gridTool/command.h"
#include "gridTool/output.h"

// One self-contained HTML page showing level files and every level file below folders: pictures
// embedded as data URLs, inline style, no script, nothing fetched.
namespace gridtool {

// The longer side, in pixels, of each level's picture, embedded at the size the page shows it
// (a third of the grid panel's, 16 pixels a cell): one picture a level fits a phone's width, and
// no pixel goes unseen. A second picture at twice the size for dense screens would make the page
// of 300 full levels six times as large (32 MB against 5 MB).
inline constexpr int GalleryPictureSize = 320;

// The most problems a level's part of the page lists, whatever the problem limit (0 included),
// the others counted in one line: a page is for people to look over, and a level with more
// problems needs check, which lists every one. It bounds what the page holds of a level.
inline constexpr std::size_t GalleryProblemLimit = 1000;

struct GalleryOptions {
  // Folders and level files.
  std::vector<std::string> paths;
  // Only the levels with problems are shown.
  bool onlyProblems = false;
  // "-" for standard output.
  std::string output;
};

// Writes the page of the levels the paths name (as check takes them, standard input refused as
// a usage error) through writeOutputFile as it is made, a level at a time, so that its memory
// does not grow with the number of levels: each level checked against the context's packs and
// listed with at most its problemLimit problems, and at most GalleryProblemLimit (the rest
// counted in one line), drawn with rendererFor(context) when the editor opens it (as render, the
// page says why a level has no picture); with onlyProblems, only the levels with
// errors or warnings, the summary counting all. On `err`: the folder warnings and errors check
// gives, the problems of each level that cannot be opened, then check's closing line once the page
// is written. ExitSuccess when no level has errors, ExitFound when one has (one that cannot be
// opened is one), ExitTrouble when a folder cannot be read or listed (the page is written all the
// same), a level cannot be drawn (a file is left as it was; standard output keeps the part written)
// or the page cannot be written (one line on `err`, in place of the closing line).
int runGallery(const GalleryOptions& options, const Context& context);

// The command's entry in the command table.
const Command& galleryCommand();

}  // namespace gridtool

#endif
