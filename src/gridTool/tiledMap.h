#ifndef QUELLON_GRIDTOOL_TILEDMAP_H
#define QUELLON_GRIDTOOL_TILEDMAP_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/brickData.h"
#include "data/confinedOpen.h"
#include "data/data.h"
#include "gridTool/output.h"
#include "level/levelRender.h"
#include "level/picture.h"

// Levels as maps of Tiled, the general tile map editor: its JSON map (.tmj) and its XML map
// (.tmx). A level is an orthogonal 20 x 15 map of 48-pixel tiles with one tile layer, and every
// tile of its tileset names its brick in the tile properties "category", "subCategory" and
// "name", which are all a map is read by: tile numbers and images never name a brick.
//
// Maps come from outside: the readers throw std::runtime_error with a one-line message for a
// map they refuse. Nothing is read but the map's bytes and the external tilesets it names
// (regular files beneath the map's folder, of at most MaxMapBytes each); a document type
// declaration (and with it every entity) is refused, and so is nesting deeper than MaxNesting.
// Reading takes time linear in the bytes and keeps only what a level needs: the tiles' properties
// of the tiles its tile layer uses, and at most KeptTextBytes of each text. Messages quote a
// text of a map as boundedQuotedName does, and nothing of a file that is not a map or tileset.
namespace gridtool::tiled {

// A map or tileset file, at most: a level's map is some 30 KB.
inline constexpr std::size_t MaxMapBytes = 1024 * 1024;
// Elements (XML) or arrays and objects (JSON) inside one another, at most: Tiled writes 6.
inline constexpr int MaxNesting = 32;
// External tilesets one map may name, at most.
inline constexpr std::size_t MaxExternalTilesets = 16;
// The bytes of a text of a map (a name, a property's value) kept, at most: more than any
// catalogue name and than any message shows (ShownNameCharacters), so that a longer text can
// neither name a brick nor print differently.
inline constexpr std::size_t KeptTextBytes = 256;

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

// What a map says, as far as a level needs it. Texts are their first KeptTextBytes bytes.

// The properties of a tile that say which brick it is, each value as text; unset when the tile
// lacks it.
struct TileBrick {
  std::optional<std::string> category;
  std::optional<std::string> subCategory;
  std::optional<std::string> name;
};

struct Tileset {
  std::uint64_t firstGid = 0;
  std::string name;
  // The file of an external tileset, as the map names it; empty for one held in the map.
  std::string source;
  // The tiles the map's tile layer uses that have any of those properties, by tile id.
  std::map<std::uint64_t, TileBrick> tiles;
};

// A tile layer.
struct Layer {
  std::string name;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // Its count of tiles, and the global tile ids of its first LayerTilesKept, row by row, flip
  // bits included; what its data said when it cannot be read as such ("compressed with 'zlib'",
  // "in chunks, as an infinite map's").
  std::uint64_t tileCount = 0;
  std::vector<std::uint32_t> gids;
  std::string unreadable;
};
// A level's cells: a layer with more tiles is no level's, and the rest are only counted.
inline constexpr std::size_t LayerTilesKept = 20 * 15;
// The tile layers of a map named in its refusal, at most; the rest are only counted.
inline constexpr std::size_t NamedTileLayers = 3;

// What a layer that is no tile layer is.
enum class OtherLayerKind : std::uint8_t { Objects, Image, Group, Unknown };
// The kind of JSON's layer type ("objectgroup", "imagelayer", "group") or XML's element.
OtherLayerKind otherLayerKind(std::string_view type);

// The layers that are no tile layer, in their order, each its kind and name: packed, a few bytes
// each beside its name, since a map of a megabyte may list hundreds of thousands.
class OtherLayers {
 public:
  void add(OtherLayerKind kind, std::string_view name);
  void clear();
  std::size_t size() const { return kinds_.size(); }
  OtherLayerKind kind(std::size_t i) const { return kinds_[i]; }
  std::string_view name(std::size_t i) const;

 private:
  std::vector<OtherLayerKind> kinds_;
  // Where each one's name ends in names_.
  std::vector<std::uint32_t> ends_;
  std::string names_;
};

struct Map {
  std::string orientation;
  bool infinite = false;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t tileWidth = 0;
  std::uint64_t tileHeight = 0;
  std::vector<Tileset> tilesets;
  // How many tile layers the map has, the first one, and the names of the first
  // NamedTileLayers, which a refusal of more than one names.
  std::uint64_t tileLayers = 0;
  Layer tileLayer;
  std::vector<std::string> tileLayerNames;
  OtherLayers otherLayers;
};

// The bits of a global tile id that flip or rotate its tile.
inline constexpr std::uint32_t FlipBits = 0xf0000000u;
// The map's tileset of a global tile id (flip bits clear): the one with the largest first id
// not above it, the first of those listed when several share it; none when no tileset holds it.
const Tileset* tilesetOf(const Map& map, std::uint32_t gid);

// Where a map's external tilesets are read: beneath `folder` only (no `..` out of it, no
// symbolic link leading out, regular files only), each file read recorded in `read`.
struct MapFiles {
  const confined::Tree& folder;
  std::vector<FileIdentity>& read;
};

// Reads a map's bytes, and its external tilesets from `files`.
Map readJsonMap(const std::string& bytes, const MapFiles& files);
Map readXmlMap(const std::string& bytes, const MapFiles& files);

// The reasons a map is not a level, as they are found: the first `limit` (all for 0) are made
// and handed to `report`, the others only counted, so that no message is made that is not
// printed.
class Reasons {
 public:
  Reasons(std::size_t limit, std::function<void(const std::string&)> report)
      : limit_(limit), report_(std::move(report)) {}
  // Whether the next reason is handed on; when not, it need not be made.
  bool wanted() const { return limit_ == 0 || count_ < limit_; }
  void add(const std::string& reason) {
    if (wanted()) report_(reason);
    ++count_;
  }
  // Counts a reason that is not wanted, without its message.
  void skip() { ++count_; }
  std::uint64_t count() const { return count_; }
  std::uint64_t shown() const { return limit_ == 0 || count_ < limit_ ? count_ : limit_; }

 private:
  std::size_t limit_;
  std::function<void(const std::string&)> report_;
  std::uint64_t count_ = 0;
};

// The level a map holds. Each reason the map is not a level, naming where (layer, cell), goes
// to `reasons`; the grid is to be used only when there is none.
GridData levelOf(const Map& map, Reasons& reasons);

// What the readers of each format share; not for other callers.
namespace reading {
// The ids of the tiles whose properties are kept, sorted, by the index of their tileset in the
// map's list.
using WantedTiles = std::vector<std::vector<std::uint64_t>>;
// Reads a map's own bytes: everything but its external tilesets, and the properties of the
// tiles in `wanted` (none when null).
using MapParser = Map (*)(const std::string& bytes, const WantedTiles* wanted);
Map parseJsonMap(const std::string& bytes, const WantedTiles* wanted);
Map parseXmlMap(const std::string& bytes, const WantedTiles* wanted);
// Reads an external tileset's bytes into `tileset`: its name and the tiles of `wanted`.
void parseJsonTileset(const std::string& bytes, const std::vector<std::uint64_t>& wanted,
                      Tileset& tileset);
void parseXmlTileset(const std::string& bytes, const std::vector<std::uint64_t>& wanted,
                     Tileset& tileset);
// A map read by `parse`, its external tilesets read from `files`.
Map readMap(const std::string& bytes, const MapFiles& files, MapParser parse);

// The first KeptTextBytes bytes of a text.
inline std::string kept(std::string_view text) {
  return std::string(text.substr(0, KeptTextBytes));
}
// Whether `id` is among the sorted ids (none when null).
bool isWanted(const std::vector<std::uint64_t>* wanted, std::uint64_t id);
// Sets the property of the brick named `name` (category, subCategory or name) to its value's
// first KeptTextBytes; other names are no brick's.
void setBrickProperty(TileBrick& tile, std::string_view name, std::string_view value);
// A tile's properties read later win: `later`'s set values over `tile`'s.
void mergeBrick(TileBrick& tile, const TileBrick& later);
// Whether the tile has any of the properties.
bool hasAny(const TileBrick& tile);
// Adds the tiles of base64 text, 4-byte little-endian global tile ids, to `layer`, which is
// unreadable when the bytes are not a whole number of them; throws for text that is not base64.
void takeBase64Tiles(const std::string& text, Layer& layer);
// "compressed with 'zlib'; choose the tile layer format CSV or Base64 (uncompressed) in Tiled".
std::string compressedText(const std::string& compression);
// Counts a tile of a layer, keeping its id while it is among the first LayerTilesKept.
inline void addTile(Layer& layer, std::uint32_t gid) {
  if (layer.tileCount++ < LayerTilesKept) layer.gids.push_back(gid);
}
// Counts a tile layer read whole, keeping it when it is the map's first, and its name when it is
// among the first NamedTileLayers.
inline void addTileLayer(Map& map, Layer&& layer) {
  if (map.tileLayers == 0) map.tileLayerNames.clear();
  if (map.tileLayers < NamedTileLayers) map.tileLayerNames.push_back(layer.name);
  if (map.tileLayers++ == 0) map.tileLayer = std::move(layer);
}
// "line 3, column 7": where the byte at `offset` of `bytes` is, both counted from 1.
std::string placeInText(const std::string& bytes, std::size_t offset);
}  // namespace reading

// Standard base64, white space ignored; throws for any other character or a cut group.
std::string decodeBase64(const std::string& text);

}  // namespace gridtool::tiled

#endif
