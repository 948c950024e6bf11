#ifndef QUELLON_DATA_BRICKCATALOGUE_H
#define QUELLON_DATA_BRICKCATALOGUE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/brickData.h"
// Brick images are drawn one per grid cell, grid::CellPixels square.
#include "data/gridGeometry.h"

// The one table of the one-player bricks: categories with their titles and art packs, and for
// every brick its sub-category, label, command id and width. The menus, their command
// bindings, the art generator, the grid panel and the command-line tool all read it; adding a
// brick is one row here (plus its drawing in tools/makeArt.cpp).
namespace catalogue {

// Where a runtime tree (the folder the editor runs in) keeps the brick art, relative to it: the
// pack list, one pack file name per line in category order, and the folder of the pack files.
inline constexpr const char* PackListPath =
    "data/textures/texturesPacksConfigurations/editorPackList.txt";
inline constexpr const char* PacksFolder = "data/textures/editor/";

// Which part of a brick an image (a category, sub-category pair) shows.
enum class BrickPart {
  Whole,      // a one-cell brick
  LeftHalf,   // a two-cell brick's left cell; its right half is the next sub-category
  RightHalf,  // a two-cell brick's right cell; its left half is the previous sub-category
};

struct CatalogueBrick {
  std::uint32_t category;
  // The sub-category its menu item selects; of a two-cell brick, its left half.
  std::uint32_t subCategory;
  const char* label;
  // The menu command id that selects it.
  int commandId;
  // A two-cell brick takes sub-categories subCategory (left) and subCategory + 1 (right).
  bool twoCells;
  // File name stem of its image in the art pack; a two-cell brick's halves add "Left" and
  // "Right".
  const char* artName;
};

struct CatalogueCategory {
  std::uint32_t number;
  const char* title;
  // Pack file name under the packs folder and image folder under its bricks folder; empty for
  // category 0, the empty cell, which has no art.
  const char* packFile;
  const char* artFolder;
};

// Categories 0 ("No brick", no bricks) to 8, in number order.
const std::vector<CatalogueCategory>& categories();
// Every brick, category by category, in menu order.
const std::vector<CatalogueBrick>& bricks();
// The bricks of one category, in menu order; empty for a category the catalogue lacks.
std::vector<CatalogueBrick> bricksOf(std::uint32_t category);

// What the catalogue says about one (category, sub-category) pair.
struct BrickKind {
  // The brick whose image (either half of a two-cell brick) the pair is; null for an empty
  // cell or a pair the catalogue does not list.
  const CatalogueBrick* brick;
  // Whole for a pair the catalogue does not list.
  BrickPart part;
};
// kindOf's table, made once: the kind of every pair the catalogue lists, indexed by category and
// sub-category, so that a lookup costs the same for every cell of every level, whatever the pair.
class KindTable {
 public:
  // A row for each of categories(), and more sub-categories than any category has images.
  static constexpr std::uint32_t KindCategories = 9;
  static constexpr std::uint32_t KindSubCategories = 16;

  KindTable();
  BrickKind find(const BrickData& brick) const {
    if (brick.category >= KindCategories || brick.subCategory >= KindSubCategories)
      return {nullptr, BrickPart::Whole};
    return kinds_[brick.category][brick.subCategory];
  }

 private:
  // Points into bricks(), which outlives it.
  BrickKind kinds_[KindCategories][KindSubCategories];
};
inline const KindTable& kindTable() {
  static const KindTable table;
  return table;
}
inline BrickKind kindOf(const BrickData& brick) {
  return kindTable().find(brick);
}
// kindOf(brick).brick.
const CatalogueBrick* findBrick(const BrickData& brick);
// kindOf(brick).part.
BrickPart partOf(const BrickData& brick);
// Whether placing any brick of this category writes two cells, the pair itself and
// (category, subCategory + 1) to its right.
bool isTwoCellCategory(std::uint32_t category);
// Number of images the category's art pack holds, in sub-category order.
std::size_t imageCount(std::uint32_t category);

}  // namespace catalogue

#endif
