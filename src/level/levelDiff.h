#ifndef QUELLON_LEVEL_LEVELDIFF_H
#define QUELLON_LEVEL_LEVELDIFF_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/data.h"
#include "level/brickNames.h"
#include "level/levelRender.h"

// What changed between two versions of a level, entry by entry, in words and in a picture.
//
// A level is taken as its sequence of placed bricks (placedBricks): a one-cell brick, or a
// complete two-cell brick as one entry at its left half's cell, or a half without its other
// half. An entry at a cell where only the new level has one is added, where only the old level
// has one removed, and where both have one but not the same (another brick, or a half that has
// become a whole two-cell brick) changed. The cells a changed entry's bricks cover in either
// level belong to that one entry: a two-cell brick replaced by a one-cell brick at its left
// cell is one change, though its right cell has become empty.
namespace level {

enum class ChangeKind { Added, Removed, Changed };
// "added", "removed", "changed".
const char* changeName(ChangeKind kind);

struct LevelChange {
  std::uint64_t row;
  std::uint64_t column;
  ChangeKind kind;
  // The entry of the old level, none for an added one; the entry of the new level, none for a
  // removed one.
  std::optional<PlacedBrick> before;
  std::optional<PlacedBrick> after;

  // The columns the entry takes in either level, from `column` on: 2 when one side is a
  // complete two-cell brick, else 1.
  int width() const;
};

// The entries that differ, row by row from the top, left to right; none for equal levels.
std::vector<LevelChange> diffLevels(const GridData& before, const GridData& after);

// "row 3, column 5: changed Blue brick -> Gold brick", "row 0, column 0: added Blue brick".
std::string changeLine(const LevelChange& change);

// The frame colours of the picture, 0xRRGGBB, told apart with any common colour blindness:
// bluish green, vermilion and yellow.
inline constexpr std::uint32_t AddedColour = 0x009e73;
inline constexpr std::uint32_t RemovedColour = 0xd55e00;
inline constexpr std::uint32_t ChangedColour = 0xf0e442;
std::uint32_t frameColour(ChangeKind kind);
// A frame lies inside the entry's cells along their edges.
inline constexpr int FramePixels = 3;
// A removed brick is drawn so, over what the new level shows in its cell.
inline constexpr double FadedOpacity = 0.4;

// The new level drawn as render draws it, then each removed brick faded in those of its cells
// that the new level leaves empty, then a frame around the cells of each entry in its kind's
// colour (a later entry's frame over an earlier one's where a two-cell brick makes two entries
// share a cell).
Picture diffPicture(const LevelRenderer& renderer, const GridData& before, const GridData& after,
                    const std::vector<LevelChange>& changes);

}  // namespace level

#endif
