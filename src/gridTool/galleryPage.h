#ifndef QUELLON_GRIDTOOL_GALLERYPAGE_H
#define QUELLON_GRIDTOOL_GALLERYPAGE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gridTool/outputFile.h"
#include "level/levelRead.h"
#include "level/scaledRender.h"

// The gallery's HTML page: one template whose named slots are each filled once, beside it the
// templates of the parts it repeats (a line of the contents, a level's article, a problem) and
// the one stylesheet. Texts from outside (names, messages) are escaped with htmlEscape before
// they fill a slot.
namespace gridtool::gallery {

// What the top of the page shows: its title, the summary's counts and the folders it could not
// show, texts as they are (escaped here).
struct PageTop {
  std::string title;
  std::uint64_t levels = 0;
  std::uint64_t withErrors = 0;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  // The levels shown, when only those with problems are.
  std::optional<std::uint64_t> onlyProblemsShown;
  // Folders (or folders below them) that could not be read, and folders without levels.
  std::vector<std::string> unreadable;
  std::vector<std::string> empty;
};

// A level as the page names it: its anchor, its name as markup (escaped) and its counts.
struct PageLevel {
  std::string id;
  std::string name;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

// What writes a part of the page piece by piece, each piece as it is made.
using PagePieces = std::function<void(OutputSink& sink)>;

// Writes the page to the sink. With `shown` levels, the contents list of them, folded when long,
// its lines written by `contents` (contentsLine), then their articles, written by `articles`
// (levelArticle); with none, one line saying why.
void writePage(OutputSink& sink, const PageTop& top, std::uint64_t shown,
               const PagePieces& contents, const PagePieces& articles);

// A line of the contents list: a link to the level's article, and its mark.
std::string contentsLine(const PageLevel& entry);

// The level's article: its name and the mark of the problems `entry` counts, its picture drawn
// by `renderer` (made with galleryCellPixels) and its brick count, or, for a level render draws
// no picture of, why it has none; then at most `maxProblems` of its problems (0: all), the
// others counted on one line.
std::string levelArticle(const PageLevel& entry, const level::Level& level,
                         const level::ScaledRenderer& renderer, std::uint64_t maxProblems);

// Scales the bricks the level's article draws with `renderer`, so that levelArticle of the
// level then only reads the renderer and may run on another thread, as the articles of other
// prepared levels do. Throws std::runtime_error as levelArticle would for a brick it cannot
// draw.
void prepareArticle(const level::Level& level, const level::ScaledRenderer& renderer);

// The pixels a cell of the page's pictures: a grid's picture then has GalleryPictureSize pixels
// across.
int galleryCellPixels();

}  // namespace gridtool::gallery

#endif
