/*
 * Translates between a level's cells and Tiled's tile numbers. A tile's id is its position in the
 * list brickTiles makes; tileIdOf finds that position for a cell and atlasPicture draws the tile
 * at the matching place in the image, so both depend on the list's order. Reading goes the other
 * way: a format's reader fills a Map, with loadExternalTileset for tilesets in files of their own,
 * and levelOf checks it and makes each tile a brick by the tile's properties, not its id.
 */
#include "gridTool/tiledMap.h"

#include <cstdio>
#include <stdexcept>

#include "data/brickCatalogue.h"
#include "data/displayName.h"
#include "data/wholeFile.h"
#include "level/brickNames.h"
#include "level/levelRead.h"

namespace gridtool::tiled {

using namespace level;

const std::vector<BrickTile>& brickTiles() {
  // Made once, at the first call; the reference returned stays valid, and the ids stay the same,
  // until the program ends.
  static const std::vector<BrickTile> tiles = [] {
    std::vector<BrickTile> made;
    for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
      made.push_back({brick.category, brick.subCategory, brick.label});
      // A brick of two cells takes two ids in a row, the second with the next sub-category and the
      // same label. With a one-cell, a two-cell and a one-cell brick, the ids are 0, 1 and 2, 3.
      if (brick.twoCells) made.push_back({brick.category, brick.subCategory + 1, brick.label});
    }
    return made;
  }();
  return tiles;
}

std::optional<std::size_t> tileIdOf(const BrickData& cell) {
  // An empty cell and one whose brick is not in the catalogue both have no tile, so jsonMapOf
  // writes both as 0.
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
                         // Tiles fill the image row by row: id AtlasColumns is the first of the
                         // second row, at x 0 and y CellPixels.
                         const int x = static_cast<int>(id % AtlasColumns) * CellPixels;
                         const int y = static_cast<int>(id / AtlasColumns) * CellPixels;
                         // The clip keeps a brick's drawing inside its own square. cairo can only
                         // narrow a clip, so without the restore the next square would meet this
                         // one in nothing and stay undrawn.
                         cairo_save(cr);
                         cairo_rectangle(cr, x, y, CellPixels, CellPixels);
                         cairo_clip(cr);
                         // Painted first, so that the panel's colour shows wherever the brick does
                         // not cover its square.
                         setColour(cr, PanelBackground);
                         cairo_paint(cr);
                         renderer.drawBrick(
                             cr, BrickData(tiles[id].category, tiles[id].subCategory), x, y);
                         cairo_restore(cr);
                       }
                     });
}

std::string backgroundText() {
  // Room for "#", six digits and the closing null. Short values are padded: 0x1a2b gives
  // "#001a2b".
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(PanelBackground));
  return text;
}

// Fills the name and tile properties from the file that `source` names, relative to `folder`,
// leaving firstGid and source as the map gave them.
void loadExternalTileset(Tileset& tileset, const std::filesystem::path& folder,
                         std::size_t& loaded) {
  // Counted before anything is opened; the tileset that brings the count to MaxExternalTilesets is
  // still read.
  if (++loaded > MaxExternalTilesets) {
    throw std::runtime_error("the map names more than " + std::to_string(MaxExternalTilesets) +
                             " external tilesets");
  }
  const std::string& source = tileset.source;
  const std::string shown = quotedName(source);
  // Joining an absolute path to `folder` would discard the folder, so it is refused, as is
  // anything with a colon, such as a URL or a drive letter.
  if (source.empty() || source.front() == '/' || source.find(':') != std::string::npos) {
    throw std::runtime_error("the external tileset " + shown +
                             " is not a path relative to the map; only such a file is read");
  }
  // The comparison is case-sensitive: "bricks.TSX" is refused.
  const std::string extension = std::filesystem::path(source).extension().string();
  const bool xml = extension == ".tsx";
  if (!xml && extension != ".tsj" && extension != ".json") {
    throw std::runtime_error("the external tileset " + shown +
                             " is not a .tsx, .tsj or .json file");
  }
  std::string bytes;
  std::string reason;
  if (!wholefile::read(folder / source, MaxMapBytes, bytes, reason)) {
    throw std::runtime_error("cannot read the external tileset " + shown + ": " + reason);
  }
  // Read into a separate object, so that a failure leaves the caller's tileset untouched.
  Tileset read;
  try {
    read = xml ? readXmlTileset(bytes) : readJsonTileset(bytes);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("the external tileset " + shown + ": " + error.what());
  }
  tileset.name = read.name;
  tileset.tileProperties = std::move(read.tileProperties);
}

namespace {

const char* layerKind(const std::string& type) {
  if (type == "objectgroup") return "an object layer";
  if (type == "imagelayer") return "an image layer";
  if (type == "group") return "a group layer";
  return "a layer of an unknown kind";
}

// A property value naming a number: decimal digits, at most 2^32 - 1.
std::optional<std::uint32_t> wholeNumber(const std::string& text) {
  // 4294967295 has ten digits, so longer text is refused even when it begins with zeros. Ten
  // digits cannot overflow the 64-bit sum, and the check after the loop refuses the rest, such as
  // 9999999999.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xffffffffu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The brick of one tile, or the reason it is none.
std::optional<BrickData> brickOf(const Map& map, std::uint32_t gid, std::string& reason) {
  // The top four bits of a tile number are Tiled's flip and rotation flags: 0x80000001 is tile 1
  // flipped. Such a tile is refused, not read with the flags removed.
  constexpr std::uint32_t FlipBits = 0xf0000000u;
  if ((gid & FlipBits) != 0) {
    reason = "the tile is flipped or rotated; a brick is only ever drawn as it is";
    return std::nullopt;
  }
  // The tileset with the greatest firstGid not above the number owns it, whatever order the map
  // lists them in. With tilesets from 1 and from 101, number 100 is tile 99 of the first and 101
  // is tile 0 of the second.
  const Tileset* tileset = nullptr;
  for (const Tileset& candidate : map.tilesets)
    if (candidate.firstGid <= gid && (tileset == nullptr || candidate.firstGid > tileset->firstGid))
      tileset = &candidate;
  if (tileset == nullptr) {
    reason = "tile " + std::to_string(gid) + " is in no tileset of the map";
    return std::nullopt;
  }
  const std::uint64_t id = gid - tileset->firstGid;
  const std::string which =
      "tile " + std::to_string(id) + " of the tileset " + quotedName(tileset->name);
  // No tile count is consulted: a number past the tileset's last tile has no properties and is
  // refused for lacking them.
  const auto found = tileset->tileProperties.find(id);
  const auto property = [&](const char* name) -> const std::string* {
    if (found == tileset->tileProperties.end()) return nullptr;
    const auto value = found->second.find(name);
    return value == found->second.end() ? nullptr : &value->second;
  };
  const std::string* category = property("category");
  const std::string* subCategory = property("subCategory");
  const std::string* name = property("name");
  if (category == nullptr || subCategory == nullptr || name == nullptr) {
    reason = which +
             " is no brick: it lacks the tile properties category, subCategory and name of the "
             "bricks' tileset";
    return std::nullopt;
  }
  const std::optional<std::uint32_t> categoryNumber = wholeNumber(*category);
  const std::optional<std::uint32_t> subCategoryNumber = wholeNumber(*subCategory);
  // The numbers and the name must agree: a category and sub-category that the catalogue lists
  // under another label are refused.
  if (categoryNumber && subCategoryNumber && *categoryNumber != 0) {
    const BrickData brick(*categoryNumber, *subCategoryNumber);
    const catalogue::CatalogueBrick* listed = kindOf(brick).brick;
    if (listed != nullptr && *name == listed->label) return brick;
  }
  reason = which + " names category " + quotedName(*category) + ", sub-category " +
           quotedName(*subCategory) + " and name " + quotedName(*name) +
           ", which is no brick of the catalogue";
  return std::nullopt;
}

}  // namespace

// Every refusal is appended to `errors`, and the grid is a whole level only if none was added;
// otherwise it is empty or lacks the refused tiles.
GridData levelOf(const Map& map, std::vector<std::string>& errors) {
  GridData grid(GridColumns, GridRows);
  // The caller's list may already hold entries, so success is judged by growth, not by emptiness.
  const std::size_t before = errors.size();
  if (map.orientation != "orthogonal") {
    errors.push_back("the map is " + quotedName(map.orientation) +
                     ", not orthogonal as a level is");
  }
  if (map.infinite) errors.push_back("the map is infinite; a level is a 20 x 15 map");
  if (map.width != GridColumns || map.height != GridRows) {
    errors.push_back("the map is " + std::to_string(map.width) + " x " +
                     std::to_string(map.height) + " tiles; a level is 20 x 15");
  }
  if (map.tileWidth != static_cast<std::uint64_t>(CellPixels) ||
      map.tileHeight != static_cast<std::uint64_t>(CellPixels)) {
    errors.push_back("the map's tiles are " + std::to_string(map.tileWidth) + " x " +
                     std::to_string(map.tileHeight) + " pixels; a level's are 48 x 48");
  }
  // Ends up at the last tile layer, and is used only once the count is known to be one.
  const Layer* tiles = nullptr;
  std::size_t tileLayers = 0;
  for (const Layer& layer : map.layers) {
    if (layer.type == "tilelayer") {
      ++tileLayers;
      tiles = &layer;
    } else {
      errors.push_back("layer " + quotedName(layer.name) + " is " + layerKind(layer.type) +
                       "; a level is one tile layer and nothing else");
    }
  }
  if (tileLayers != 1) {
    errors.push_back(tileLayers == 0 ? std::string("the map has no tile layer")
                                     : "the map has " + std::to_string(tileLayers) +
                                           " tile layers; a level is one");
  }
  // The faults of the map as a whole are reported together. Past this point there is exactly one
  // tile layer, so `tiles` is not null.
  if (errors.size() != before) return grid;
  const std::string where = "layer " + quotedName(tiles->name);
  // Asked before the sizes, because an unreadable layer may hold no tiles and would otherwise be
  // reported as having the wrong number.
  if (!tiles->unreadable.empty()) {
    errors.push_back(where + ": its data is " + tiles->unreadable);
    return grid;
  }
  // The count of tiles is checked apart from the stated sizes, as the file can make them differ.
  // The indexing below needs all 300: its last index is 14 * 20 + 19 = 299.
  if (tiles->width != GridColumns || tiles->height != GridRows ||
      tiles->gids.size() != GridColumns * GridRows) {
    errors.push_back(where + " is " + std::to_string(tiles->width) + " x " +
                     std::to_string(tiles->height) + " tiles holding " +
                     std::to_string(tiles->gids.size()) + "; a level's is 20 x 15");
    return grid;
  }
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const std::uint32_t gid = tiles->gids[row * GridColumns + column];
      if (gid == 0) continue;
      std::string reason;
      const std::optional<BrickData> brick = brickOf(map, gid, reason);
      if (brick) {
        grid.changeSquare(column, row, *brick);
      } else {
        // The loop goes on, so that one run names every bad tile.
        errors.push_back(where + ", " + placeText(row, column) + ": " + reason);
      }
    }
  }
  return grid;
}

// Gathers six bits per character and gives out a byte whenever eight are waiting. "AQ==" is 0 then
// 16: twelve bits, whose top eight make the byte 1, with four left over.
std::string decodeBase64(const std::string& text) {
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  int padding = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
      continue;
    else if (c == '=') {
      // Padding is not required and its length is not checked; it only bars further digits.
      ++padding;
      continue;
    }
    if (value < 0 || padding != 0) throw std::runtime_error("its base64 text is not base64");
    // Bits already given out move up and fall off the top; only the lowest `bits` still count.
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((group >> bits) & 0xff));
    }
  }
  // A last group of two or three characters leaves four or two bits over, which are ignored. A
  // single one leaves six, too few for a byte.
  if (bits >= 6) throw std::runtime_error("its base64 text is cut short");
  return bytes;
}

}  // namespace gridtool::tiled
