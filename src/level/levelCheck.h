#ifndef QUELLON_LEVEL_LEVELCHECK_H
#define QUELLON_LEVEL_LEVELCHECK_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/gridLine.h"
#include "level/brickPacks.h"
#include "level/levelRead.h"

// The problems of a level's bricks, which need the loaded packs, and what each problem of a line
// says.
namespace level {

// What a problem of a line says, where on the line it starts (a byte offset) and how many bytes
// (the number or word it is about) it spans.
struct LineReason {
  std::string message;
  std::uint64_t offset = 0;
  std::uint64_t width = 1;
};

// For a line the parser refused, numbered `lineNumber`, of which `text` is kept (`cut`: the
// line is longer): what was expected and what was found instead.
LineReason unreadableReason(const GridLineParser& parser, std::uint64_t lineNumber,
                            std::string_view text, bool cut);
// A line whose cell lies outside the grid.
LineReason outsideReason(const GridLine& line, const GridLineParser& parser, std::string_view text);
// A line with text after its fourth number; CR-only line ends are told apart, as they make the
// whole file one such line.
LineReason ignoredReason(const GridLineParser& parser, std::string_view text);
// How many bytes of a number ('+' and digits) stand at `offset` of the kept text; 0 past it.
std::size_t numberBytesAt(std::string_view text, std::uint64_t offset);

// Adds the problems of the bricks themselves: unknown-brick, broken-two-cell-brick and
// empty-level (only for a level whose every line was read: one whose lines were refused may
// well hold bricks); sorts the problems and keeps the first ones. With a sink, hands them on.
void checkBricks(Level& level, const BrickPacks& packs);

// Adds problems found once the level is read (at most a few per cell; those of cells on the
// line that set the cell, see placeOnCell): counted, sorted among the kept ones by line and kept
// as the read keeps its own, within the same limit. With a sink, hands every problem held on:
// the last call for the level, in place of checkBricks or deliverProblems.
void addProblems(Level& level, std::vector<Problem> found);

// Puts a problem of the cell at (row, column) on the line that set it, its place the brick on
// that line (its category and sub-category), as check shows the bricks' problems.
void placeOnCell(const Level& level, std::uint64_t row, std::uint64_t column, Problem& problem);

// Whether the packs can draw every brick of the grid: false when the image of one cannot be
// drawn (BrickImage::failure), so that a drawing of the grid fails.
bool packsDraw(const GridData& grid, const BrickPacks& packs);

// readLevel then checkBricks.
Level checkLevel(const std::string& path, const BrickPacks& packs, const ReadOptions& options = {});

}  // namespace level

#endif
