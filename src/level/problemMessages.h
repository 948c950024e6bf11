#ifndef QUELLON_LEVEL_PROBLEMMESSAGES_H
#define QUELLON_LEVEL_PROBLEMMESSAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/brickData.h"
#include "data/gridLine.h"
#include "level/brickPacks.h"

// What each problem of a level says: one line of English, without the file, line or code.
namespace level {

// What a problem of a line says, where on the line it starts (a byte offset) and how many bytes
// (the number or word it is about) it spans.
struct LineReason {
  std::string message;
  std::uint64_t offset = 0;
  std::uint64_t width = 1;
};

// The lines' problems. `text` is the line's first bytes as kept (at most LineExcerptBytes),
// `parser` the parser that read the line.

// For a line the parser refused, numbered `lineNumber` (`cut`: the line is longer than `text`):
// what was expected and what was found instead.
LineReason unreadableReason(const GridLineParser& parser, std::uint64_t lineNumber,
                            std::string_view text, bool cut);
// A line whose cell lies outside the grid.
LineReason outsideReason(const GridLine& line, const GridLineParser& parser, std::string_view text);
// A line with text after its fourth number; CR-only line ends are told apart, as they make the
// whole file one such line.
LineReason ignoredReason(const GridLineParser& parser, std::string_view text);
// A line that sets a cell line `earlier` set already.
LineReason duplicateReason(const GridLine& line, std::uint64_t earlier,
                           const GridLineParser& parser, std::string_view text);
// A line of category 0.
LineReason emptyCellReason(const GridLine& line, const GridLineParser& parser,
                           std::string_view text);
// A line a merge left with a conflict mark naming the other side's brick, `theirs`; `text` is
// the whole line.
LineReason conflictReason(const GridLine& line, const BrickData& theirs,
                          const GridLineParser& parser, std::string_view text);
// How many bytes of a number ('+' and digits) stand at `offset` of the kept text; 0 past it.
std::size_t numberBytesAt(std::string_view text, std::uint64_t offset);

// The whole file's problems.
std::string cannotOpenMessage(const std::string& reason);
std::string tooLargeMessage();
std::string emptyLevelMessage();

// The bricks' problems, of the cell at (row, column) holding `cell`.
// A brick the packs do not hold.
std::string unknownBrickMessage(const BrickData& cell, const BrickPacks& packs);
// The left half of a two-cell brick alone in the last column (the warning form).
std::string leftHalfInLastColumnMessage(const BrickData& cell, std::uint64_t row,
                                        std::uint64_t column);
// The left half of a two-cell brick without its right half in the next column.
std::string leftHalfAloneMessage(const BrickData& cell, std::uint64_t row, std::uint64_t column);
// The right half of a two-cell brick without its left half in the column before.
std::string rightHalfAloneMessage(const BrickData& cell, std::uint64_t row, std::uint64_t column);

}  // namespace level

#endif
