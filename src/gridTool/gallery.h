#ifndef QUELLON_GRIDTOOL_GALLERY_H
#define QUELLON_GRIDTOOL_GALLERY_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gridTool/commands.h"

// One self-contained HTML page showing every level file of a folder: pictures embedded as data
// URLs, inline style, no script, nothing fetched.
namespace gridtool {

// The longer side, in pixels, of each level's picture on the page (half the grid panel's).
inline constexpr int GalleryPictureSize = 480;

struct GalleryOptions {
  std::string folder;
  // "-" for standard output.
  std::string output;
};

// The level files below `folder`: every entry named *.grid that is not a folder, in any
// sub-folder (symbolic links to folders are not followed), as paths relative to `folder`,
// sorted by their generic form byte by byte. Sub-folders that cannot be read are skipped and
// named in `unreadable` (relative, with the reason). Throws std::runtime_error with a one-line
// message when `folder` itself cannot be read.
std::vector<std::filesystem::path> findLevelFiles(const std::filesystem::path& folder,
                                                  std::vector<std::string>& unreadable);

// Text made safe inside HTML text and double-quoted attributes: & < > " ' escaped, bytes that
// are not UTF-8 and control characters other than tab and line feed replaced by U+FFFD.
std::string htmlEscape(std::string_view text);

// Writes the page of the folder's levels through writeOutputFile, each level checked against
// the context's packs and listed with at most its problemLimit problems (the rest counted in one
// line), drawn with rendererFor(context). ExitSuccess when no level has errors, ExitProblems when
// one has, ExitUsage when the folder cannot be read or the page cannot be written (one line on
// `err`).
int runGallery(const GalleryOptions& options, const Context& context);

}  // namespace gridtool

#endif
