// Tiled's JSON map (.tmj) of a level, written as Tiled writes one.
#include <nlohmann/json.hpp>

#include "gridTool/tiledMap.h"
#include "level/levelRead.h"

namespace gridtool::tiled {

namespace {

using Json = nlohmann::json;

// The three names are the ones setBrickProperty() looks for when the map is read back. The numbers
// return as decimal text through propertyText(), and brickOf() parses them again.
Json brickProperties(const BrickTile& tile) {
  return Json::array({
      {{"name", "category"}, {"type", "int"}, {"value", tile.category}},
      {{"name", "subCategory"}, {"type", "int"}, {"value", tile.subCategory}},
      {{"name", "name"}, {"type", "string"}, {"value", tile.name}},
  });
}

}  // namespace

// Builds the whole document in memory, then writes it out. The cells go row by row from the left,
// the order in which levelOf() indexes them as row * GridColumns + column.
std::string jsonMapOf(const GridData& grid) {
  Json data = Json::array();
  for (std::uint64_t row = 0; row < level::GridRows; ++row) {
    for (std::uint64_t column = 0; column < level::GridColumns; ++column) {
      const std::optional<std::size_t> id = tileIdOf(grid.getData(column, row));
      // Tile numbers start at the tileset's "firstgid" of 1, so tile 0 is written as 1 and tile 4
      // as 5. That leaves 0 for a cell without a tile.
      data.push_back(id ? *id + 1 : 0);
    }
  }
  // A tile's id is its position in brickTiles(), and every brick is listed with its properties.
  Json tiles = Json::array();
  const std::vector<BrickTile>& bricks = brickTiles();
  for (std::size_t id = 0; id < bricks.size(); ++id)
    tiles.push_back({{"id", id}, {"properties", brickProperties(bricks[id])}});
  const Json tileset = {
      {"columns", AtlasColumns},
      {"firstgid", 1},
      {"image", AtlasFile},
      {"imageheight", atlasRows() * level::CellPixels},
      {"imagewidth", AtlasColumns * level::CellPixels},
      {"margin", 0},
      {"name", TilesetName},
      {"spacing", 0},
      {"tilecount", bricks.size()},
      {"tileheight", level::CellPixels},
      {"tiles", tiles},
      {"tilewidth", level::CellPixels},
  };
  const Json layer = {
      {"data", data},    {"height", level::GridRows},
      {"id", 1},         {"name", LayerName},
      {"opacity", 1},    {"type", "tilelayer"},
      {"visible", true}, {"width", level::GridColumns},
      {"x", 0},          {"y", 0},
  };
  const Json map = {
      {"backgroundcolor", backgroundText()},
      {"compressionlevel", -1},
      {"height", level::GridRows},
      {"infinite", false},
      {"layers", Json::array({layer})},
      {"nextlayerid", 2},
      {"nextobjectid", 1},
      {"orientation", "orthogonal"},
      {"renderorder", "right-down"},
      {"tiledversion", "1.8.2"},
      {"tileheight", level::CellPixels},
      {"tilesets", Json::array({tileset})},
      {"tilewidth", level::CellPixels},
      {"type", "map"},
      {"version", "1.8"},
      {"width", level::GridColumns},
  };
  // One space of indent for each level. This JSON type keeps an object's members sorted by name,
  // so their order in the text does not depend on the order in the code above.
  return map.dump(1) + "\n";
}

}  // namespace gridtool::tiled
