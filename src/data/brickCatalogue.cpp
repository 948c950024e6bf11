/*
 * Holds the brick catalogue as constant rows, checks at compile time that they fit the kind table,
 * and copies them into the vectors the rest of the program reads. Listing functions scan the brick
 * vector, while lookups by cell go through the kind table, built from that vector on the first
 * lookup. That first lookup has to come after this file's vectors are initialised, so it must not
 * run from another file's static initialiser.
 */
#include "data/brickCatalogue.h"

#include <iterator>

namespace catalogue {

namespace {

// The labels are the menus' item texts and the names level files, messages and JSON use: they
// are part of the editor's interface and stay byte for byte as they are, category 6's title
// "Solid" (over hard bricks) and the spelling "Pinguin brick" included.
constexpr CatalogueCategory CategoryRows[] = {
    {0, "No brick", "", ""},
    {1, "Generic bricks", "genericBricks.txt", "generic"},
    {2, "Rich brick", "richBricks.txt", "rich"},
    {3, "Bonus coin", "bonusCoin.txt", "bonusCoin"},
    {4, "Gift brick", "giftBricks.txt", "gift"},
    {5, "Ten points", "tenPointsBricks.txt", "tenPoints"},
    {6, "Solid", "hardBricks.txt", "hard"},
    {7, "Ice bricks", "iceBricks.txt", "ice"},
    {8, "Hell bricks", "hellBricks.txt", "hell"},
};
const std::vector<CatalogueCategory> Categories(std::begin(CategoryRows), std::end(CategoryRows));

// Command ids go by blocks of ten per category, with no block for 250: 210, 220, 230, 240,
// then 260 to 290.
constexpr CatalogueBrick BrickRows[] = {
    {1, 0, "Blue brick", 210, false, "blue"},
    {1, 1, "Green brick", 211, false, "green"},
    {1, 2, "Red brick", 212, false, "red"},
    {1, 3, "Gray brick", 213, false, "gray"},
    {2, 0, "Steel brick", 220, true, "steel"},
    {2, 2, "Bronze brick", 221, true, "bronze"},
    {2, 4, "Silver brick", 222, true, "silver"},
    {2, 6, "Gold brick", 223, true, "gold"},
    {3, 0, "Bonus coin brick", 230, false, "coin"},
    {4, 0, "Big ball", 240, false, "bigBall"},
    {4, 1, "Speed up", 241, false, "speedUp"},
    {4, 2, "Speed down", 242, false, "speedDown"},
    {4, 3, "Enlarge rims", 243, false, "enlargeRims"},
    {4, 4, "Shrink rims", 244, false, "shrinkRims"},
    {4, 5, "Enlarge racket", 245, false, "enlargeRacket"},
    {4, 6, "Shrink racket", 246, false, "shrinkRacket"},
    {4, 7, "One up", 247, false, "oneUp"},
    {4, 8, "Glue racket", 248, false, "glueRacket"},
    {5, 0, "Virgin brick", 260, false, "virgin"},
    {5, 1, "Once hit brick", 261, false, "hitOnce"},
    {5, 2, "Twice hit brick", 262, false, "hitTwice"},
    {5, 3, "Three times hit brick", 263, false, "hitThreeTimes"},
    {5, 4, "Four times hit brick", 264, false, "hitFourTimes"},
    {5, 5, "Five times hit brick", 265, false, "hitFiveTimes"},
    {5, 6, "Six times hit brick", 266, false, "hitSixTimes"},
    {5, 7, "Seven times hit brick", 267, false, "hitSevenTimes"},
    {6, 0, "Hard brick 1", 270, false, "hard1"},
    {6, 1, "Hard brick 2", 271, false, "hard2"},
    {6, 2, "Hard brick 3", 272, false, "hard3"},
    {7, 0, "Ice cube brick", 280, false, "iceCube"},
    {7, 1, "Pinguin brick", 281, false, "penguin"},
    {8, 0, "Skull brick", 290, false, "skull"},
    {8, 1, "Lava stone brick 1", 291, false, "lavaStone1"},
    {8, 2, "Lava stone brick 2", 292, false, "lavaStone2"},
    {8, 3, "Lava stone brick 3", 293, false, "lavaStone3"},
};
// The kind table keeps pointers to these elements, so the vector must not change or reallocate
// once built.
const std::vector<CatalogueBrick> Bricks(std::begin(BrickRows), std::end(BrickRows));

// Guards the unchecked writes in KindTable's constructor. A two-cell brick needs one more column:
// the gold brick at 6 also takes 7, and both must stay below KindSubCategories.
constexpr bool fitsKindTable() {
  for (const CatalogueBrick& brick : BrickRows) {
    if (brick.category >= KindTable::KindCategories ||
        brick.subCategory + (brick.twoCells ? 1 : 0) >= KindTable::KindSubCategories)
      return false;
  }
  return true;
}
// Only the number of rows is compared here; that they run from 0 to 8 in order is left to whoever
// edits the table.
static_assert(std::size(CategoryRows) == KindTable::KindCategories, "a table row per category");
static_assert(fitsKindTable(), "every brick's sub-categories in the kind table");

}  // namespace

const std::vector<CatalogueCategory>& categories() {
  return Categories;
}

const std::vector<CatalogueBrick>& bricks() {
  return Bricks;
}

// Gives copies, so their addresses differ from the pointers findBrick returns.
std::vector<CatalogueBrick> bricksOf(std::uint32_t category) {
  std::vector<CatalogueBrick> found;
  for (const CatalogueBrick& brick : Bricks)
    if (brick.category == category) found.push_back(brick);
  return found;
}

// Every pair is first marked as unlisted, because the array has no initial values of its own; the
// catalogue's rows then overwrite their pairs. Two rows claiming the same pair would compile, and
// the later one would win.
KindTable::KindTable() {
  for (auto& kinds : kinds_)
    for (BrickKind& kind : kinds) kind = {nullptr, BrickPart::Whole};
  for (const CatalogueBrick& brick : Bricks) {
    BrickKind* const kinds = kinds_[brick.category];
    if (brick.twoCells) {
      // Both halves point to the same row: steel, at (2, 0), fills (2, 0) as left half and (2, 1)
      // as right half.
      kinds[brick.subCategory] = {&brick, BrickPart::LeftHalf};
      kinds[brick.subCategory + 1] = {&brick, BrickPart::RightHalf};
    } else {
      kinds[brick.subCategory] = {&brick, BrickPart::Whole};
    }
  }
}

// For a right half the row's subCategory is not the cell's own: (2, 3) gives the bronze brick,
// whose subCategory is 2.
const CatalogueBrick* findBrick(const BrickData& cell) {
  return kindOf(cell).brick;
}

// Whole is also the answer for an empty or unlisted cell; only a null findBrick tells these from a
// one-cell brick.
BrickPart partOf(const BrickData& cell) {
  return kindOf(cell).part;
}

// One two-cell row decides for its whole category, so a category must not mix widths.
bool isTwoCellCategory(std::uint32_t category) {
  for (const CatalogueBrick& brick : Bricks)
    if (brick.category == category && brick.twoCells) return true;
  return false;
}

// Category 2 gives 8, four bricks of two images each; a category with no bricks gives 0.
std::size_t imageCount(std::uint32_t category) {
  std::size_t count = 0;
  for (const CatalogueBrick& brick : Bricks)
    if (brick.category == category) count += brick.twoCells ? 2 : 1;
  return count;
}

}  // namespace catalogue
