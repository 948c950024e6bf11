// Tiled's JSON map (.tmj) and tileset (.tsj), written as Tiled writes them and read as hostile
// input.
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "data/displayName.h"
#include "gridTool/tiledMap.h"
#include "level/levelRead.h"

namespace gridtool::tiled {

namespace {

using Json = nlohmann::json;

// Json::array keeps the outer list an array, while each inner list of key and value pairs becomes
// an object. The three property names are the ones brickOf looks up when a map is read back, so
// the two must change together.
Json brickProperties(const BrickTile& tile) {
  return Json::array({
      {{"name", "category"}, {"type", "int"}, {"value", tile.category}},
      {{"name", "subCategory"}, {"type", "int"}, {"value", tile.subCategory}},
      {{"name", "name"}, {"type", "string"}, {"value", tile.name}},
  });
}

// Parses the whole text, giving every refusal as std::runtime_error. The callback's own error is
// no Json::exception, so it passes the catch below with its message unchanged.
Json parse(const std::string& bytes) {
  const Json::parser_callback_t bounded = [](int depth, Json::parse_event_t event, Json&) {
    // The outermost bracket arrives with depth 0, so MaxNesting levels are accepted and the next
    // one is refused as it opens, before its contents are read.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= MaxNesting) {
      throw std::runtime_error("its JSON nests deeper than " + std::to_string(MaxNesting) +
                               " levels");
    }
    // False would silently drop the value from the document.
    return true;
  };
  try {
    return Json::parse(bytes, bounded);
  } catch (const Json::exception& error) {
    // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the tag.
    std::string message = error.what();
    const std::size_t tagEnd = message.find("] ");
    if (tagEnd != std::string::npos) message.erase(0, tagEnd + 2);
    // The parser's message can quote bytes of the input, hence displayName.
    throw std::runtime_error("it is not JSON: " + displayName(message));
  }
}

// The member's value, or null when it is absent or `object` is no object, so callers need not test
// the type first. A JSON null that is present gives a pointer to it, not a null pointer. The
// pointer is into `object` and lives no longer than it.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::uint64_t whole(const Json& object, const char* key, const char* owner) {
  const Json* value = member(object, key);
  if (value == nullptr) throw std::runtime_error(std::string(owner) + " has no \"" + key + "\"");
  // The parser marks only integers written without a sign or fraction as unsigned: 20 passes,
  // while -20, 20.0 and a number too large for 64 bits do not.
  if (!value->is_number_unsigned())
    throw std::runtime_error(std::string(owner) + "'s \"" + key + "\" is not a whole number");
  return value->get<std::uint64_t>();
}

// An absent member and one of another type both read as empty, so callers treat the two alike.
std::string text(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A property's value as text; nothing for a value of a class type.
std::optional<std::string> propertyText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Asked before the signed case, because is_number_integer also holds for unsigned numbers and
  // would misread those above the signed 64-bit maximum. A number with a fraction matches neither
  // and gives nothing.
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return std::nullopt;
}

// Fills the name and tile properties from a tileset object, whether it is embedded in a map or a
// file of its own; the first tile number is left to the caller.
void readTiles(const Json& tileset, Tileset& into) {
  into.name = text(tileset, "name");
  const Json* tiles = member(tileset, "tiles");
  if (tiles == nullptr) return;
  if (!tiles->is_array()) throw std::runtime_error("a tileset's \"tiles\" is not a list");
  for (const Json& tile : *tiles) {
    // Ids count from 0 within the tileset. The id is required even of a tile that has no
    // properties.
    const std::uint64_t id = whole(tile, "id", "a tile of a tileset");
    const Json* properties = member(tile, "properties");
    if (properties == nullptr || !properties->is_array()) continue;
    for (const Json& property : *properties) {
      const Json* value = member(property, "value");
      if (value == nullptr) continue;
      // When a tile repeats a property name, the later value wins.
      if (const std::optional<std::string> shown = propertyText(*value))
        into.tileProperties[id][text(property, "name")] = *shown;
    }
  }
}

// Data in a form not read here is noted in `unreadable` for levelOf to report with the layer's
// name; missing sizes and bad tile numbers throw at once.
Layer readLayer(const Json& object) {
  Layer layer;
  layer.type = text(object, "type");
  layer.name = text(object, "name");
  // Layers of other kinds keep only the type and name, which is what levelOf needs to refuse them.
  if (layer.type != "tilelayer") return layer;
  layer.width = whole(object, "width", "a tile layer");
  layer.height = whole(object, "height", "a tile layer");
  const std::string compression = text(object, "compression");
  const Json* data = member(object, "data");
  if (member(object, "chunks") != nullptr) {
    layer.unreadable = "in chunks, as an infinite map's";
  } else if (!compression.empty()) {
    layer.unreadable = "compressed with " + quotedName(compression) +
                       "; choose the tile layer format CSV or Base64 (uncompressed) in Tiled";
  } else if (data != nullptr && data->is_array()) {
    layer.gids.reserve(data->size());
    for (const Json& gid : *data) {
      // The range is checked on the 64-bit value, since converting to 32 bits first would cut a
      // larger number down to a different, valid-looking tile.
      if (!gid.is_number_unsigned() || gid.get<std::uint64_t>() > 0xffffffffu)
        throw std::runtime_error("a tile of layer " + quotedName(layer.name) +
                                 " is not a tile number");
      layer.gids.push_back(gid.get<std::uint32_t>());
    }
  } else if (data != nullptr && data->is_string() && text(object, "encoding") == "base64") {
    const std::string bytes = decodeBase64(data->get<std::string>());
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      // Tile numbers are stored as four bytes, lowest first: 01 01 00 00 is 1 + 256 = 257. The
      // step through unsigned char keeps a byte above 127 from being sign-extended over the higher
      // ones.
      const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
      };
      layer.gids.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    // Ten bytes would give two tiles and leave two bytes over; the layer is then refused as a
    // whole.
    if (bytes.size() % 4 != 0) layer.unreadable = "not a whole number of tiles";
  } else {
    layer.unreadable = "neither a list of tiles nor base64 text";
  }
  return layer;
}

}  // namespace

std::string jsonMapOf(const GridData& grid) {
  Json data = Json::array();
  // Row by row from the top, the order in which levelOf indexes the tiles.
  for (std::uint64_t row = 0; row < level::GridRows; ++row) {
    for (std::uint64_t column = 0; column < level::GridColumns; ++column) {
      const std::optional<std::size_t> id = tileIdOf(grid.getData(column, row));
      // 0 is an empty cell, so ids are shifted by the tileset's firstgid of 1: tile 0 is written
      // as 1.
      data.push_back(id ? *id + 1 : 0);
    }
  }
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
  // The next layer id is 2 because the one layer above has id 1. Json::array makes each single
  // layer or tileset a list of one.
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
  // Indented by one space. dump throws on a string that is not UTF-8, so the brick labels must be.
  return map.dump(1) + "\n";
}

// Checks only the structure, throwing std::runtime_error at the first fault; whether the map has
// the shape of a level is left to levelOf.
Map readJsonMap(const std::string& bytes, const std::filesystem::path& folder) {
  const Json document = parse(bytes);
  if (!document.is_object()) throw std::runtime_error("it is not a map: not a JSON object");
  const std::string type = text(document, "type");
  // A document without a type is accepted as a map.
  if (!type.empty() && type != "map")
    throw std::runtime_error("it is not a map: its type is " + quotedName(type));
  Map map;
  map.orientation = text(document, "orientation");
  const Json* infinite = member(document, "infinite");
  map.infinite = infinite != nullptr && infinite->is_boolean() && infinite->get<bool>();
  map.width = whole(document, "width", "the map");
  map.height = whole(document, "height", "the map");
  map.tileWidth = whole(document, "tilewidth", "the map");
  map.tileHeight = whole(document, "tileheight", "the map");
  const Json* layers = member(document, "layers");
  if (layers == nullptr || !layers->is_array())
    throw std::runtime_error("the map has no list of layers");
  for (const Json& layer : *layers) map.layers.push_back(readLayer(layer));
  const Json* tilesets = member(document, "tilesets");
  if (tilesets != nullptr && tilesets->is_array()) {
    // One count for the whole map, raised by loadExternalTileset on each call, so that its limit
    // covers all the tilesets together.
    std::size_t external = 0;
    for (const Json& object : *tilesets) {
      Tileset tileset;
      // The first tile number comes from the map even for an external tileset, as it depends on
      // the map's other tilesets.
      tileset.firstGid = whole(object, "firstgid", "a tileset");
      tileset.source = text(object, "source");
      if (tileset.source.empty()) {
        readTiles(object, tileset);
      } else {
        loadExternalTileset(tileset, folder, external);
      }
      map.tilesets.push_back(std::move(tileset));
    }
  }
  return map;
}

// The result has no first tile number of its own; loadExternalTileset copies just the name and
// properties from it.
Tileset readJsonTileset(const std::string& bytes) {
  const Json document = parse(bytes);
  if (!document.is_object()) throw std::runtime_error("it is not a tileset: not a JSON object");
  Tileset tileset;
  readTiles(document, tileset);
  return tileset;
}

}  // namespace gridtool::tiled
