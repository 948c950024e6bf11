// The tileset of the bricks every map of a level uses, and the image of its tiles.
#include <cstdio>

#include "data/brickCatalogue.h"
#include "gridTool/tiledMap.h"
#include "level/brickNames.h"

namespace gridtool::tiled {

using namespace level;

// A tile's id is its index in this list, which follows the catalogue's order, so reordering the
// catalogue renumbers the tiles.
const std::vector<BrickTile>& brickTiles() {
  static const std::vector<BrickTile> tiles = [] {
    std::vector<BrickTile> made;
    for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
      made.push_back({brick.category, brick.subCategory, brick.label});
      // A brick of two cells takes two neighbouring ids: with subCategory 4 it gives tiles for 4
      // and 5, both with the same label.
      if (brick.twoCells) made.push_back({brick.category, brick.subCategory + 1, brick.label});
    }
    return made;
  }();
  return tiles;
}

std::optional<std::size_t> tileIdOf(const BrickData& cell) {
  // Empty cells and cells whose kind has no brick have no tile, so they are turned away before the
  // search.
  if (cell.category == 0 || kindOf(cell).brick == nullptr) return std::nullopt;
  const std::vector<BrickTile>& tiles = brickTiles();
  for (std::size_t id = 0; id < tiles.size(); ++id)
    if (tiles[id].category == cell.category && tiles[id].subCategory == cell.subCategory) return id;
  return std::nullopt;
}

Picture atlasPicture(const LevelRenderer& renderer) {
  const std::vector<BrickTile>& tiles = brickTiles();
  return drawPicture(CAIRO_FORMAT_RGB24, AtlasColumns * CellPixels, atlasRows() * CellPixels,
                     "draw the tileset", [&](cairo_t* cr) {
                       for (std::size_t id = 0; id < tiles.size(); ++id) {
                         // Ids fill the atlas row by row: if AtlasColumns were 8, id 10 would land
                         // in column 2 of row 1.
                         const int x = static_cast<int>(id % AtlasColumns) * CellPixels;
                         const int y = static_cast<int>(id / AtlasColumns) * CellPixels;
                         cairo_save(cr);
                         cairo_rectangle(cr, x, y, CellPixels, CellPixels);
                         // Confines the drawing to its own cell. The restore below must undo this,
                         // as cairo intersects clips and the next cell's would otherwise come out
                         // empty.
                         cairo_clip(cr);
                         setColour(cr, PanelBackground);
                         cairo_paint(cr);
                         renderer.drawBrick(
                             cr, BrickData(tiles[id].category, tiles[id].subCategory), x, y);
                         cairo_restore(cr);
                       }
                     });
}

std::string backgroundText() {
  // Exactly enough for '#', six digits and the closing null. The format pads with zeros, so 0x1a2b
  // would read "#001a2b".
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(PanelBackground));
  return text;
}

}  // namespace gridtool::tiled
