#ifndef QUELLON_GRIDTOOL_TILEDMAP_H
#define QUELLON_GRIDTOOL_TILEDMAP_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/brickData.h"
#include "data/data.h"
#include "level/levelRender.h"
#include "level/picture.h"

// Levels as maps of Tiled, the general tile map editor: its JSON map (.tmj) and its XML map
// (.tmx). A level is an orthogonal 20 x 15 map of 48-pixel tiles with one tile layer, and every
// tile of its tileset names its brick in the tile properties "category", "subCategory" and
// "name", which are all a map is read by: tile numbers and images never name a brick.
//
// Maps come from outside: the readers throw std::runtime_error with a one-line message for a
// map they refuse. Nothing is read but the map's bytes and the external tilesets it names
// (regular files, relative to the map, of at most MaxMapBytes each); a document type
// declaration (and with it every entity) is refused, and so is nesting deeper than MaxNesting.
namespace gridtool::tiled {

// A map or tileset file, at most: a level's map is some 30 KB.
inline constexpr std::size_t MaxMapBytes = 1024 * 1024;
// Elements (XML) or arrays and objects (JSON) inside one another, at most: Tiled writes 6.
inline constexpr int MaxNesting = 32;
// External tilesets one map may name, at most.
inline constexpr std::size_t MaxExternalTilesets = 16;

// The tileset every map of a level uses, and the image of its tiles written beside the maps:
// each tile drawn over the grid panel's background as the editor draws the brick.
inline constexpr const char* TilesetName = "quellon-bricks";
inline constexpr const char* AtlasFile = "quellon-bricks.png";
inline constexpr int AtlasColumns = 8;
inline constexpr const char* LayerName = "Bricks";

// One tile of the tileset: one image of a brick (one half of a two-cell brick).
struct BrickTile {
  std::uint32_t category;
  std::uint32_t subCategory;
  // The catalogue name, the same for both halves of a two-cell brick.
  std::string name;
};
// Every image of the catalogue, category by category, in menu order, a two-cell brick's left
// half before its right half. The tile id of a brick is its index.
const std::vector<BrickTile>& brickTiles();
// The tile id of a cell's brick; none for an empty cell or a pair the catalogue does not list.
std::optional<std::size_t> tileIdOf(const BrickData& cell);
// The atlas: AtlasColumns tiles a row, each the brick as `renderer` draws it over the panel's
// background, clipped to its cell.
level::Picture atlasPicture(const level::LevelRenderer& renderer);
inline int atlasRows() {
  return static_cast<int>((brickTiles().size() + AtlasColumns - 1) / AtlasColumns);
}
// The panel's background as Tiled writes a colour: "#4f5049".
std::string backgroundText();

// The maps of a level, as Tiled itself would write them.
std::string jsonMapOf(const GridData& grid);
std::string xmlMapOf(const GridData& grid);

// What a map says, as far as a level needs it.
struct Tileset {
  std::uint64_t firstGid = 0;
  std::string name;
  // The file of an external tileset, as the map names it; empty for one held in the map.
  std::string source;
  // Properties of the tiles that have any, by tile id, each value as text.
  std::map<std::uint64_t, std::map<std::string, std::string>> tileProperties;
};

struct Layer {
  // "tilelayer", "objectgroup", "imagelayer" or "group" (JSON's names; XML's elements are
  // named so when read).
  std::string type;
  std::string name;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // A tile layer's global tile ids, row by row, flip bits included; what its data said when it
  // cannot be read as such ("compressed with zlib", "chunks of an infinite map").
  std::vector<std::uint32_t> gids;
  std::string unreadable;
};

struct Map {
  std::string orientation;
  bool infinite = false;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t tileWidth = 0;
  std::uint64_t tileHeight = 0;
  std::vector<Tileset> tilesets;
  std::vector<Layer> layers;
};

// Reads a map's bytes; `folder` is where its external tilesets are looked for.
Map readJsonMap(const std::string& bytes, const std::filesystem::path& folder);
Map readXmlMap(const std::string& bytes, const std::filesystem::path& folder);
// The tileset of an external tileset file's bytes (its firstgid is the map's).
Tileset readJsonTileset(const std::string& bytes);
Tileset readXmlTileset(const std::string& bytes);
// Reads the external tileset `source`, relative to `folder`, into `tileset`: a relative path
// (no URL, no absolute path) to a regular file of at most MaxMapBytes, read as XML for .tsx and
// as JSON for .tsj and .json. `loaded` counts the map's external tilesets read so far: past
// MaxExternalTilesets the map is refused.
void loadExternalTileset(Tileset& tileset, const std::filesystem::path& folder,
                         std::size_t& loaded);

// The level a map holds. Each reason the map is not a level, naming where (layer, cell), goes
// to `errors`, and the grid is then not to be used.
GridData levelOf(const Map& map, std::vector<std::string>& errors);

// Standard base64, white space ignored; throws for any other character or a cut group.
std::string decodeBase64(const std::string& text);

}  // namespace gridtool::tiled

#endif
