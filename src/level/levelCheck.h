#ifndef QUELLON_LEVEL_LEVELCHECK_H
#define QUELLON_LEVEL_LEVELCHECK_H

#include <cstdint>
#include <string>
#include <string_view>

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
// empty-level; sorts the problems and keeps the first ones. With a sink, hands them on.
void checkBricks(Level& level, const BrickPacks& packs);

// readLevel then checkBricks.
Level checkLevel(const std::string& path, const BrickPacks& packs, const ReadOptions& options = {});

}  // namespace level

#endif
