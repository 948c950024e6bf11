#include "gridTool/tiledMap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "data/base64.h"
#include "data/brickCatalogue.h"
#include "data/decimal.h"
#include "data/displayName.h"
#include "data/wholeFile.h"
#include "level/brickNames.h"
#include "level/levelRead.h"

static_assert(gridtool::tiled::LayerTilesKept == level::GridColumns * level::GridRows);

namespace gridtool::tiled {

using namespace level;

const std::vector<BrickTile>& brickTiles() {
  static const std::vector<BrickTile> tiles = [] {
    std::vector<BrickTile> made;
    for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
      made.push_back({brick.category, brick.subCategory, brick.label});
      if (brick.twoCells) made.push_back({brick.category, brick.subCategory + 1, brick.label});
    }
    return made;
  }();
  return tiles;
}

std::optional<std::size_t> tileIdOf(const BrickData& cell) {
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
                         const int x = static_cast<int>(id % AtlasColumns) * CellPixels;
                         const int y = static_cast<int>(id / AtlasColumns) * CellPixels;
                         cairo_save(cr);
                         cairo_rectangle(cr, x, y, CellPixels, CellPixels);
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
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(PanelBackground));
  return text;
}

OtherLayerKind otherLayerKind(std::string_view type) {
  if (type == "objectgroup") return OtherLayerKind::Objects;
  if (type == "imagelayer") return OtherLayerKind::Image;
  if (type == "group") return OtherLayerKind::Group;
  return OtherLayerKind::Unknown;
}

void OtherLayers::add(OtherLayerKind kind, std::string_view name) {
  kinds_.push_back(kind);
  names_.append(reading::kept(name));
  ends_.push_back(static_cast<std::uint32_t>(names_.size()));
}

void OtherLayers::clear() {
  kinds_.clear();
  ends_.clear();
  names_.clear();
}

std::string_view OtherLayers::name(std::size_t i) const {
  const std::uint32_t start = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(names_).substr(start, ends_[i] - start);
}

namespace reading {

bool isWanted(const std::vector<std::uint64_t>* wanted, std::uint64_t id) {
  return wanted != nullptr && std::binary_search(wanted->begin(), wanted->end(), id);
}

void setBrickProperty(TileBrick& tile, std::string_view name, std::string_view value) {
  if (name == "category") {
    tile.category = kept(value);
  } else if (name == "subCategory") {
    tile.subCategory = kept(value);
  } else if (name == "name") {
    tile.name = kept(value);
  }
}

void mergeBrick(TileBrick& tile, const TileBrick& later) {
  if (later.category) tile.category = later.category;
  if (later.subCategory) tile.subCategory = later.subCategory;
  if (later.name) tile.name = later.name;
}

bool hasAny(const TileBrick& tile) {
  return tile.category || tile.subCategory || tile.name;
}

void takeBase64Tiles(const std::string& text, Layer& layer) {
  const std::string bytes = decodeBase64(text);
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    addTile(layer, byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
  }
  if (bytes.size() % 4 != 0) layer.unreadable = "not a whole number of tiles";
}

std::string compressedText(const std::string& compression) {
  return "compressed with " + boundedQuotedName(compression) +
         "; choose the tile layer format CSV or Base64 (uncompressed) in Tiled";
}

std::string placeInText(const std::string& bytes, std::size_t offset) {
  offset = std::min(offset, bytes.size());
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                   bytes.begin(), bytes.begin() + static_cast<long>(offset), '\n'));
  const std::size_t lineStart = offset == 0 ? 0 : bytes.rfind('\n', offset - 1);
  const std::size_t column =
      lineStart == std::string::npos || offset == 0 ? offset + 1 : offset - lineStart;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace reading

namespace {

using reading::WantedTiles;

// The map's tileset of a global tile id (flip bits clear): the one with the largest first id
// not above it, the first of those listed when several share it.
const Tileset* tilesetOf(const Map& map, std::uint32_t gid) {
  const Tileset* tileset = nullptr;
  for (const Tileset& candidate : map.tilesets)
    if (candidate.firstGid <= gid && (tileset == nullptr || candidate.firstGid > tileset->firstGid))
      tileset = &candidate;
  return tileset;
}

constexpr std::uint32_t FlipBits = 0xf0000000u;

// The map's tile layer when it has exactly one.
const Layer* onlyTileLayer(const Map& map) {
  return map.tileLayers == 1 ? &map.tileLayer : nullptr;
}

// The tiles a level's cells may need: those of the only tile layer's ids, by tileset.
WantedTiles wantedTiles(const Map& map) {
  WantedTiles wanted(map.tilesets.size());
  const Layer* layer = onlyTileLayer(map);
  if (layer == nullptr) return wanted;
  for (const std::uint32_t gid : layer->gids) {
    if (gid == 0 || (gid & FlipBits) != 0) continue;
    const Tileset* tileset = tilesetOf(map, gid);
    if (tileset != nullptr)
      wanted[static_cast<std::size_t>(tileset - map.tilesets.data())].push_back(gid -
                                                                                tileset->firstGid);
  }
  for (std::vector<std::uint64_t>& ids : wanted) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  }
  return wanted;
}

// Reads the external tileset `tileset.source` beneath the map's folder into `tileset`: a
// relative path (no URL, no absolute path) to a regular file of at most MaxMapBytes, read as XML
// for .tsx and as JSON for .tsj and .json. `loaded` counts the map's external tilesets read so
// far: past MaxExternalTilesets the map is refused.
void loadExternalTileset(Tileset& tileset, const std::vector<std::uint64_t>& wanted,
                         const MapFiles& files, std::size_t& loaded) {
  if (++loaded > MaxExternalTilesets) {
    throw std::runtime_error("the map names more than " + std::to_string(MaxExternalTilesets) +
                             " external tilesets");
  }
  const std::string& source = tileset.source;
  const std::string shown = boundedQuotedName(source);
  if (source.front() == '/' || source.find(':') != std::string::npos) {
    throw std::runtime_error("the external tileset " + shown +
                             " is not a path relative to the map; only such a file is read");
  }
  const std::string extension = std::filesystem::path(source).extension().string();
  const bool xml = extension == ".tsx";
  if (!xml && extension != ".tsj" && extension != ".json") {
    throw std::runtime_error("the external tileset " + shown +
                             " is not a .tsx, .tsj or .json file");
  }
  std::string bytes;
  FileRefusal refusal;
  std::uint64_t size = 0;
  const FileDescriptor fd = wholefile::openRegular(files.folder, source, refusal, &size);
  if (!fd.valid() || !wholefile::read(fd.get(), MaxMapBytes, bytes, refusal, &size))
    throw std::runtime_error("cannot read the external tileset " + shown + ": " +
                             refusal.words("the map's folder"));
  const std::string_view named = textPrefix(source, ShownNameCharacters);
  std::optional<FileIdentity> identity =
      identityOf(fd.get(), std::string(named) + (named.size() < source.size() ? "..." : ""));
  if (!identity) {
    throw std::runtime_error("cannot read the external tileset " + shown + ": " +
                             std::strerror(errno));
  }
  files.read.push_back(std::move(*identity));
  try {
    if (xml) {
      reading::parseXmlTileset(bytes, wanted, tileset);
    } else {
      reading::parseJsonTileset(bytes, wanted, tileset);
    }
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("the external tileset " + shown + ": " + error.what());
  }
}

}  // namespace

Map reading::readMap(const std::string& bytes, const MapFiles& files, MapParser parse) {
  // What the layers use is known once the map is read, wherever its tilesets stand in it: the
  // tiles' properties are read only then, held tilesets' from a second reading of the bytes.
  Map map = parse(bytes, nullptr);
  const WantedTiles wanted = wantedTiles(map);
  std::size_t loaded = 0;
  bool heldWanted = false;
  for (std::size_t i = 0; i < map.tilesets.size(); ++i) {
    if (!map.tilesets[i].source.empty()) {
      loadExternalTileset(map.tilesets[i], wanted[i], files, loaded);
    } else if (!wanted[i].empty()) {
      heldWanted = true;
    }
  }
  if (heldWanted) {
    Map again = parse(bytes, &wanted);
    for (std::size_t i = 0; i < map.tilesets.size() && i < again.tilesets.size(); ++i)
      if (map.tilesets[i].source.empty())
        map.tilesets[i].tiles = std::move(again.tilesets[i].tiles);
  }
  return map;
}

Map readJsonMap(const std::string& bytes, const MapFiles& files) {
  return reading::readMap(bytes, files, reading::parseJsonMap);
}

Map readXmlMap(const std::string& bytes, const MapFiles& files) {
  return reading::readMap(bytes, files, reading::parseXmlMap);
}

namespace {

const char* layerKind(OtherLayerKind kind) {
  switch (kind) {
    case OtherLayerKind::Objects:
      return "an object layer";
    case OtherLayerKind::Image:
      return "an image layer";
    case OtherLayerKind::Group:
      return "a group layer";
    case OtherLayerKind::Unknown:
      break;
  }
  return "a layer of an unknown kind";
}

// "'Bricks' and 'Copy'", "'A', 'B', 'C' and 2 more": the map's tile layers by name.
std::string tileLayersNamed(const Map& map) {
  const std::vector<std::string>& names = map.tileLayerNames;
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size() && map.tileLayers == names.size();
    text += (i == 0 ? "" : last ? " and " : ", ") + boundedQuotedName(names[i]);
  }
  if (map.tileLayers > names.size())
    text += " and " + std::to_string(map.tileLayers - names.size()) + " more";
  return text;
}

// A cell as messages name it, then as Tiled's status bar shows it, x (the column) first: "row 12,
// column 10 (x 10, y 12 in Tiled)".
std::string tiledPlaceText(std::uint64_t row, std::uint64_t column) {
  return placeText(row, column) + " (x " + std::to_string(column) + ", y " + std::to_string(row) +
         " in Tiled)";
}

// A property value naming a number: decimal digits, at most 2^32 - 1.
std::optional<std::uint32_t> wholeNumber(const std::string& text) {
  std::uint64_t value = 0;
  if (text.size() > 10 || decimal::parse(text, value, 0xffffffffu) != decimal::Fault::None)
    return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The brick of one tile, or none, and then the reason in `reason` when it is given.
std::optional<BrickData> brickOf(const Map& map, std::uint32_t gid, std::string* reason) {
  if ((gid & FlipBits) != 0) {
    if (reason != nullptr)
      *reason = "the tile is flipped or rotated; a brick is only ever drawn as it is";
    return std::nullopt;
  }
  const Tileset* tileset = tilesetOf(map, gid);
  if (tileset == nullptr) {
    if (reason != nullptr) *reason = "tile " + std::to_string(gid) + " is in no tileset of the map";
    return std::nullopt;
  }
  const std::uint64_t id = gid - tileset->firstGid;
  const auto found = tileset->tiles.find(id);
  const TileBrick none;
  const TileBrick& tile = found == tileset->tiles.end() ? none : found->second;
  const auto which = [&] {
    return "tile " + std::to_string(id) + " of the tileset " + boundedQuotedName(tileset->name);
  };
  if (!tile.category || !tile.subCategory || !tile.name) {
    if (reason != nullptr) {
      *reason = which() +
                " is no brick: it lacks the tile properties category, subCategory and name of "
                "the bricks' tileset";
    }
    return std::nullopt;
  }
  const std::optional<std::uint32_t> categoryNumber = wholeNumber(*tile.category);
  const std::optional<std::uint32_t> subCategoryNumber = wholeNumber(*tile.subCategory);
  if (categoryNumber && subCategoryNumber && *categoryNumber != 0) {
    const BrickData brick(*categoryNumber, *subCategoryNumber);
    const catalogue::CatalogueBrick* listed = kindOf(brick).brick;
    if (listed != nullptr && *tile.name == listed->label) return brick;
  }
  if (reason != nullptr) {
    *reason = which() + " names category " + boundedQuotedName(*tile.category) + ", sub-category " +
              boundedQuotedName(*tile.subCategory) + " and name " + boundedQuotedName(*tile.name) +
              ", which is no brick of the catalogue";
  }
  return std::nullopt;
}

}  // namespace

GridData levelOf(const Map& map, Reasons& reasons) {
  GridData grid(GridColumns, GridRows);
  const std::uint64_t before = reasons.count();
  if (map.orientation != "orthogonal") {
    reasons.add("the map is " + boundedQuotedName(map.orientation) +
                ", not orthogonal as a level is");
  }
  if (map.infinite) reasons.add("the map is infinite; a level is a 20 x 15 map");
  if (map.width != GridColumns || map.height != GridRows) {
    reasons.add("the map is " + std::to_string(map.width) + " x " + std::to_string(map.height) +
                " tiles; a level is 20 x 15");
  }
  if (map.tileWidth != static_cast<std::uint64_t>(CellPixels) ||
      map.tileHeight != static_cast<std::uint64_t>(CellPixels)) {
    reasons.add("the map's tiles are " + std::to_string(map.tileWidth) + " x " +
                std::to_string(map.tileHeight) + " pixels; a level's are 48 x 48");
  }
  const OtherLayers& others = map.otherLayers;
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (reasons.wanted()) {
      reasons.add("layer " + boundedQuotedName(others.name(i)) + " is " +
                  layerKind(others.kind(i)) + "; a level is one tile layer and nothing else");
    } else {
      reasons.skip();
    }
  }
  if (map.tileLayers == 0) reasons.add("the map has no tile layer");
  if (map.tileLayers > 1) {
    reasons.add("the map has " + std::to_string(map.tileLayers) + " tile layers, " +
                tileLayersNamed(map) + "; a level is one");
  }
  if (reasons.count() != before) return grid;
  const Layer* tiles = &map.tileLayer;
  const std::string where = "layer " + boundedQuotedName(tiles->name);
  if (!tiles->unreadable.empty()) {
    reasons.add(where + ": its data is " + tiles->unreadable);
    return grid;
  }
  if (tiles->width != GridColumns || tiles->height != GridRows ||
      tiles->tileCount != GridColumns * GridRows) {
    reasons.add(where + " is " + std::to_string(tiles->width) + " x " +
                std::to_string(tiles->height) + " tiles holding " +
                std::to_string(tiles->tileCount) + "; a level's is 20 x 15");
    return grid;
  }
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const std::uint32_t gid = tiles->gids[row * GridColumns + column];
      if (gid == 0) continue;
      std::string reason;
      const std::optional<BrickData> brick =
          brickOf(map, gid, reasons.wanted() ? &reason : nullptr);
      if (brick) {
        grid.changeSquare(column, row, *brick);
      } else if (reasons.wanted()) {
        reasons.add(where + ", " + tiledPlaceText(row, column) + ": " + reason);
      } else {
        reasons.skip();
      }
    }
  }
  return grid;
}

std::string decodeBase64(const std::string& text) {
  std::string bytes;
  switch (base64::decode(text, bytes)) {
    case base64::Fault::None:
      break;
    case base64::Fault::NotBase64:
      throw std::runtime_error("its base64 text is not base64");
    case base64::Fault::CutShort:
      throw std::runtime_error("its base64 text is cut short");
  }
  return bytes;
}

}  // namespace gridtool::tiled
