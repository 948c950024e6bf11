// The level a map of Tiled holds, and every reason a map is none.
#include <optional>
#include <string>

#include "data/brickCatalogue.h"
#include "data/decimal.h"
#include "data/displayName.h"
#include "gridTool/tiledMap.h"
#include "level/brickNames.h"
#include "level/levelRead.h"

namespace gridtool::tiled {

using namespace level;

namespace {

// Unknown leaves the switch for the common text at the end, which also serves as the return the
// function needs after it.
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
    // " and " goes before the last name only when no layer is left unnamed. With five layers and
    // three names kept, the loop gives "'A', 'B', 'C'" and the count after it adds " and 2 more".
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
  // The limit 4294967295 has ten digits, so longer text is turned away before parsing, even
  // "00000000001".
  if (text.size() > 10 || decimal::parse(text, value, 0xffffffffu) != decimal::Fault::None)
    return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The brick of one tile, or none, and then the reason in `reason` when it is given.
std::optional<BrickData> brickOf(const Map& map, std::uint32_t gid, std::string* reason) {
  // Tested before the lookup, because the flip bits are part of the number: left in, they would
  // make it far larger and match the wrong tileset.
  if ((gid & FlipBits) != 0) {
    if (reason != nullptr)
      *reason = "the tile is flipped or rotated; a brick is only ever drawn as it is";
    return std::nullopt;
  }
  // The tileset found starts at or below the number, so the subtraction below cannot wrap. With
  // tilesets starting at 1 and 101, number 105 is tile 4 of the second.
  const Tileset* tileset = tilesetOf(map, gid);
  if (tileset == nullptr) {
    if (reason != nullptr) *reason = "tile " + std::to_string(gid) + " is in no tileset of the map";
    return std::nullopt;
  }
  const std::uint64_t id = gid - tileset->firstGid;
  const auto found = tileset->tiles.find(id);
  // Stands in for a tile without kept properties, so both cases take the same path. It is a named
  // local because `tile` refers to it until the function ends.
  const TileBrick none;
  const TileBrick& tile = found == tileset->tiles.end() ? none : found->second;
  // A lambda, so this text is built only when a reason is asked for.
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
  // Category 0 is turned away before a brick is made of it, and then gets the same reason as
  // numbers that do not parse.
  if (categoryNumber && subCategoryNumber && *categoryNumber != 0) {
    const BrickData brick(*categoryNumber, *subCategoryNumber);
    const catalogue::CatalogueBrick* listed = kindOf(brick).brick;
    // The numbers alone are not enough: the name must equal the catalogue's label too, so a tile
    // whose properties disagree is refused.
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

// Checks the map as a whole first and gathers every such reason, then looks at the layer and its
// cells only if there was none. The grid returned after a failure is empty or partly filled, so a
// caller must look at `reasons` before using it.
GridData levelOf(const Map& map, Reasons& reasons) {
  GridData grid(GridColumns, GridRows);
  // `reasons` may hold entries from before this call, so success is judged by the change in the
  // count and not by its being zero.
  const std::uint64_t before = reasons.count();
  if (map.orientation != "orthogonal") {
    reasons.add("the map is " + boundedQuotedName(map.orientation) +
                ", not orthogonal as a level is");
  }
  if (map.infinite)
    reasons.add("the map is infinite; a level is a " + sizeText(GridColumns, GridRows) + " map");
  if (map.width != GridColumns || map.height != GridRows) {
    reasons.add("the map is " + sizeText(map.width, map.height) + " tiles; a level is " +
                sizeText(GridColumns, GridRows));
  }
  if (map.tileWidth != static_cast<std::uint64_t>(CellPixels) ||
      map.tileHeight != static_cast<std::uint64_t>(CellPixels)) {
    reasons.add("the map's tiles are " + sizeText(map.tileWidth, map.tileHeight) +
                " pixels; a level's are " + sizeText(CellPixels, CellPixels));
  }
  const OtherLayers& others = map.otherLayers;
  for (std::size_t i = 0; i < others.size(); ++i) {
    // The message is built only while reasons are still wanted, which spares the work when a map
    // has a great many layers.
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
  // Past this point the map has exactly one tile layer and no other, so `tileLayer` is the layer
  // to read.
  if (reasons.count() != before) return grid;
  const Layer* tiles = &map.tileLayer;
  const std::string where = "layer " + boundedQuotedName(tiles->name);
  // Comes before the size check, because such a layer holds no tiles and would otherwise be blamed
  // for their number.
  if (!tiles->unreadable.empty()) {
    reasons.add(where + ": its data is " + tiles->unreadable);
    return grid;
  }
  // The count must match as well as the sides: the loops below index up to GridColumns * GridRows
  // - 1.
  if (tiles->width != GridColumns || tiles->height != GridRows ||
      tiles->tileCount != GridColumns * GridRows) {
    reasons.add(where + " is " + sizeText(tiles->width, tiles->height) + " tiles holding " +
                std::to_string(tiles->tileCount) + "; a level's is " +
                sizeText(GridColumns, GridRows));
    return grid;
  }
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const std::uint32_t gid = tiles->gids[row * GridColumns + column];
      // 0 is an empty cell in Tiled, so the square stays as the new grid has it.
      if (gid == 0) continue;
      std::string reason;
      // A null `reason` tells brickOf() to skip building the text. A bad cell does not end the
      // loops, so one pass finds them all.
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

}  // namespace gridtool::tiled
