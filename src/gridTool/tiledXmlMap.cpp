// Tiled's XML map (.tmx) of a level, written as Tiled writes one.
#include <optional>
#include <string>

#include "gridTool/tiledMap.h"
#include "level/levelRead.h"

namespace gridtool::tiled {

std::string xmlMapOf(const GridData& grid) {
  const std::vector<BrickTile>& bricks = brickTiles();
  const std::string cell = std::to_string(level::CellPixels);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The next layer id is 2 because the only layer below has id 1; there are no objects, so their
  // ids still start at 1.
  xml +=
      "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" "
      "renderorder=\"right-down\" width=\"" +
      std::to_string(level::GridColumns) + "\" height=\"" + std::to_string(level::GridRows) +
      "\" tilewidth=\"" + cell + "\" tileheight=\"" + cell +
      "\" infinite=\"0\" backgroundcolor=\"" + backgroundText() +
      "\" nextlayerid=\"2\" nextobjectid=\"1\">\n";
  // Starting at 1 leaves the global id 0 free for empty cells.
  xml += " <tileset firstgid=\"1\" name=\"" + std::string(TilesetName) + "\" tilewidth=\"" + cell +
         "\" tileheight=\"" + cell + "\" tilecount=\"" + std::to_string(bricks.size()) +
         "\" columns=\"" + std::to_string(AtlasColumns) + "\">\n";
  xml += "  <image source=\"" + std::string(AtlasFile) + "\" width=\"" +
         std::to_string(AtlasColumns * level::CellPixels) + "\" height=\"" +
         std::to_string(atlasRows() * level::CellPixels) + "\"/>\n";
  // Catalogue names are plain words: nothing in them needs escaping.
  for (std::size_t id = 0; id < bricks.size(); ++id) {
    // The id is the brick's index in brickTiles(), the same number tileIdOf() gives for a cell, so
    // the tileset and the layer data must both follow that list.
    xml += "  <tile id=\"" + std::to_string(id) + "\">\n   <properties>\n";
    // The three property names must stay as setBrickProperty() knows them, or a map written here
    // could not be read back as a level.
    xml += "    <property name=\"category\" type=\"int\" value=\"" +
           std::to_string(bricks[id].category) + "\"/>\n";
    xml += "    <property name=\"subCategory\" type=\"int\" value=\"" +
           std::to_string(bricks[id].subCategory) + "\"/>\n";
    xml += "    <property name=\"name\" value=\"" + bricks[id].name + "\"/>\n";
    xml += "   </properties>\n  </tile>\n";
  }
  xml += " </tileset>\n";
  xml += " <layer id=\"1\" name=\"" + std::string(LayerName) + "\" width=\"" +
         std::to_string(level::GridColumns) + "\" height=\"" + std::to_string(level::GridRows) +
         "\">\n  <data encoding=\"csv\">\n";
  // Row by row from the top left, matching the render order declared above and the order in which
  // a layer's ids are kept.
  for (std::uint64_t row = 0; row < level::GridRows; ++row) {
    for (std::uint64_t column = 0; column < level::GridColumns; ++column) {
      const std::optional<std::size_t> id = tileIdOf(grid.getData(column, row));
      // Adds the first global id: tile 0 is written as 1, and a cell without a tile as 0.
      xml += std::to_string(id ? *id + 1 : 0);
      // Every number but the very last takes a comma, also at the end of a row: 300 cells give 299
      // commas.
      if (row + 1 != level::GridRows || column + 1 != level::GridColumns) xml += ',';
    }
    xml += '\n';
  }
  xml += "</data>\n </layer>\n</map>\n";
  return xml;
}

}  // namespace gridtool::tiled
