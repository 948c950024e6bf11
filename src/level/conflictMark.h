#ifndef QUELLON_LEVEL_CONFLICTMARK_H
#define QUELLON_LEVEL_CONFLICTMARK_H

#include <optional>
#include <string>
#include <string_view>

#include "data/brickData.h"

// How a merge that could not choose between two bricks for a cell leaves it in the level: the
// cell's line holds this side's brick ("0 0" for none) as its four numbers, the editor opening
// the level with it, and, after them, a mark naming the other side's brick:
//
//   3 4 2 6 <<< conflict: theirs 2 4
//
// The editor ignores the text after a line's fourth number, so the file stays one it opens.
namespace level {

// The mark for the other side's brick, to write right after a line's fourth number: it starts
// with its blank (" <<< conflict: theirs 2 4"). A cell with no brick is written "0 0".
std::string conflictMark(const BrickData& theirs);

// The other side's brick, when `text` (all of a line after its fourth number, from the byte
// right after its last digit) is such a mark: blanks, "<<<", "conflict:", "theirs" and two
// unsigned decimal numbers (the category and sub-category, each at most 4294967295), separated
// by blanks, with nothing but blanks after them. Anything else is none: text the editor ignores
// like any other.
std::optional<BrickData> readConflictMark(std::string_view text);

}  // namespace level

#endif
