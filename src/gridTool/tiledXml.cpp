// Tiled's XML map (.tmx) and tileset (.tsx), written as Tiled writes them and read as hostile
// input with expat: no document type declaration, hence no entity, is ever accepted.
#include <expat.h>

#include <memory>
#include <stdexcept>

#include "data/displayName.h"
#include "gridTool/tiledMap.h"
#include "level/levelRead.h"

namespace gridtool::tiled {

namespace {

// Children are held by value, so the root owns the whole tree and destroying it recurses once per
// nesting level, which MaxNesting bounds.
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Element> children;
  // The character data of a <data> element; other text is not kept.
  std::string text;

  // Null tells an absent attribute from an empty one. The pointer leads into this element and
  // lasts only as long as the attribute list is unchanged.
  const std::string* attribute(const char* key) const {
    for (const auto& [name, value] : attributes)
      if (name == key) return &value;
    return nullptr;
  }
  // An absent and an empty attribute look the same here; use attribute() or whole() where the
  // difference matters.
  std::string get(const char* key) const {
    const std::string* value = attribute(key);
    return value != nullptr ? *value : std::string();
  }
};

// Builds the element tree; the first refusal stops the parser and is kept.
struct Builder {
  XML_Parser parser;
  Element root;
  // The path from the root to the innermost open element. The pointers stay valid because children
  // are only added to the innermost one: when its vector reallocates, the elements that move are
  // already closed and no longer listed here.
  std::vector<Element*> open;
  std::string refusal;

  // The first reason wins. XML_FALSE makes the stop final, so XML_Parse returns with an error and
  // parse() throws the reason kept here.
  void refuse(std::string why) {
    if (refusal.empty()) refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  Builder& builder = *static_cast<Builder*>(data);
  // The open elements are counted before the new one is added: with 32 open, the 33rd is refused.
  if (builder.open.size() >= static_cast<std::size_t>(MaxNesting)) {
    builder.refuse("its XML nests deeper than " + std::to_string(MaxNesting) + " elements");
    return;
  }
  Element* element = &builder.root;
  if (!builder.open.empty()) {
    builder.open.back()->children.emplace_back();
    element = &builder.open.back()->children.back();
  }
  element->name = name;
  // Expat passes names and values alternately, ended by a null pointer. They are copied because
  // its strings do not outlast the call.
  for (const XML_Char** at = attributes; *at != nullptr; at += 2)
    element->attributes.emplace_back(at[0], at[1]);
  builder.open.push_back(element);
}

void XMLCALL endElement(void* data, const XML_Char*) {
  static_cast<Builder*>(data)->open.pop_back();
}

void XMLCALL characters(void* data, const XML_Char* text, int length) {
  Builder& builder = *static_cast<Builder*>(data);
  // Expat may hand over one run of text in several pieces, each without a terminating null, so the
  // pieces are appended by length.
  if (!builder.open.empty() && builder.open.back()->name == "data")
    builder.open.back()->text.append(text, static_cast<std::size_t>(length));
}

// Called at the start of the declaration, before its internal subset is read, so parsing stops
// before any entity can be declared.
void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Builder*>(data)->refuse(
      "it has a document type declaration, which a map never needs and which is refused");
}

// Parses the whole document in one call and returns its root, or throws. The tree of a refused or
// malformed document is dropped.
Element parse(const std::string& bytes) {
  // Naming UTF-8 here overrides the encoding the document declares. The smart pointer frees the
  // parser on the throwing paths too.
  const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                       XML_ParserFree);
  if (!parser) throw std::bad_alloc();
  Builder builder{parser.get(), {}, {}, {}};
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), startElement, endElement);
  XML_SetCharacterDataHandler(parser.get(), characters);
  XML_SetStartDoctypeDeclHandler(parser.get(), doctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  const XML_Status status =
      XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
  // Must come before the status check: a refusal also makes XML_Parse fail, and the message would
  // then only say that parsing was aborted.
  if (!builder.refusal.empty()) throw std::runtime_error(builder.refusal);
  if (status != XML_STATUS_OK) {
    throw std::runtime_error(
        "it is not XML: " + std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) +
        " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())));
  }
  return std::move(builder.root);
}

// A required attribute as a number; `owner` begins the error message. Digits only, because stoull
// would also take leading spaces and a sign, turning "-1" into a huge value. The longest text let
// through, nineteen nines, is still below 2^64, so stoull cannot overflow.
std::uint64_t whole(const Element& element, const char* key, const char* owner) {
  const std::string* value = element.attribute(key);
  if (value == nullptr) throw std::runtime_error(std::string(owner) + " has no " + key);
  if (value->empty() || value->size() > 19 ||
      value->find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error(std::string(owner) + "'s " + key + " is not a whole number");
  }
  return std::stoull(*value);
}

// Serves a tileset held in the map and the root of a tileset file alike, so it leaves firstGid to
// the caller. A tile without properties gets no entry, a property without a value attribute is
// skipped, and of two with the same name the later one stands.
void readTiles(const Element& tileset, Tileset& into) {
  into.name = tileset.get("name");
  for (const Element& tile : tileset.children) {
    if (tile.name != "tile") continue;
    const std::uint64_t id = whole(tile, "id", "a tile of a tileset");
    for (const Element& properties : tile.children) {
      if (properties.name != "properties") continue;
      for (const Element& property : properties.children)
        if (property.name == "property" && property.attribute("value") != nullptr)
          into.tileProperties[id][property.get("name")] = property.get("value");
    }
  }
}

// Accepts the full 32 bits, as flip bits sit at the top: 4294967295 passes, 4294967296 is refused.
// The length is tested first so that stoull cannot overflow.
std::uint32_t tileNumber(const std::string& text, const std::string& layer) {
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoull(text) > 0xffffffffu) {
    throw std::runtime_error("a tile of layer " + quotedName(layer) + " is not a tile number");
  }
  return static_cast<std::uint32_t>(std::stoul(text));
}

void readData(const Element& data, Layer& layer) {
  const std::string encoding = data.get("encoding");
  const std::string compression = data.get("compression");
  bool chunks = false;
  for (const Element& child : data.children) chunks = chunks || child.name == "chunk";
  // Chunks and compression are tested before the encoding, since such data also carries an
  // encoding and would otherwise be read as plain tile numbers.
  if (chunks) {
    layer.unreadable = "in chunks, as an infinite map's";
  } else if (!compression.empty()) {
    layer.unreadable = "compressed with " + quotedName(compression) +
                       "; choose the tile layer format CSV or Base64 (uncompressed) in Tiled";
  } else if (encoding == "csv") {
    std::string number;
    // The added comma ends the last number, so "5,7" is read as "5,7," and yields both.
    for (const char c : data.text + ",") {
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
      if (c != ',') {
        number.push_back(c);
        // Eleven characters are enough for tileNumber to refuse the entry, so an endless run of
        // digits does not grow the string further.
        if (number.size() > 10) number.resize(11);
        continue;
      }
      // Empty entries add no tile, so a trailing comma does no harm.
      if (!number.empty()) layer.gids.push_back(tileNumber(number, layer.name));
      number.clear();
    }
  } else if (encoding == "base64") {
    const std::string bytes = decodeBase64(data.text);
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
      // higher bits.
      const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
      };
      // Tile ids are stored little-endian: the bytes 02 01 00 00 give 258.
      layer.gids.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    if (bytes.size() % 4 != 0) layer.unreadable = "not a whole number of tiles";
  } else if (encoding.empty()) {
    // Without an encoding each tile is an element of its own, and one without a gid is an empty
    // cell.
    for (const Element& tile : data.children)
      if (tile.name == "tile") {
        const std::string* gid = tile.attribute("gid");
        layer.gids.push_back(gid == nullptr ? 0 : tileNumber(*gid, layer.name));
      }
  } else {
    layer.unreadable = "in the encoding " + quotedName(encoding) + ", which Tiled does not write";
  }
}

}  // namespace

std::string xmlMapOf(const GridData& grid) {
  const std::vector<BrickTile>& bricks = brickTiles();
  const std::string cell = std::to_string(level::CellPixels);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml +=
      "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" "
      "renderorder=\"right-down\" width=\"" +
      std::to_string(level::GridColumns) + "\" height=\"" + std::to_string(level::GridRows) +
      "\" tilewidth=\"" + cell + "\" tileheight=\"" + cell +
      "\" infinite=\"0\" backgroundcolor=\"" + backgroundText() +
      "\" nextlayerid=\"2\" nextobjectid=\"1\">\n";
  // With firstgid 1, the brick with tile id n has the global id n + 1, which leaves 0 for an empty
  // cell.
  xml += " <tileset firstgid=\"1\" name=\"" + std::string(TilesetName) + "\" tilewidth=\"" + cell +
         "\" tileheight=\"" + cell + "\" tilecount=\"" + std::to_string(bricks.size()) +
         "\" columns=\"" + std::to_string(AtlasColumns) + "\">\n";
  xml += "  <image source=\"" + std::string(AtlasFile) + "\" width=\"" +
         std::to_string(AtlasColumns * level::CellPixels) + "\" height=\"" +
         std::to_string(atlasRows() * level::CellPixels) + "\"/>\n";
  // Catalogue names are plain words: nothing in them needs escaping.
  for (std::size_t id = 0; id < bricks.size(); ++id) {
    xml += "  <tile id=\"" + std::to_string(id) + "\">\n   <properties>\n";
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
  // Runs over the fixed level size written in the header above, not over the grid's own size, so
  // that the number of tiles matches it.
  for (std::uint64_t row = 0; row < level::GridRows; ++row) {
    for (std::uint64_t column = 0; column < level::GridColumns; ++column) {
      const std::optional<std::size_t> id = tileIdOf(grid.getData(column, row));
      // Tile id 0 is written as 1; a cell without a tile id, be it empty or unlisted, becomes 0.
      xml += std::to_string(id ? *id + 1 : 0);
      // Every number but the very last is followed by a comma, also at the end of a row.
      if (row + 1 != level::GridRows || column + 1 != level::GridColumns) xml += ',';
    }
    xml += '\n';
  }
  xml += "</data>\n </layer>\n</map>\n";
  return xml;
}

// Throws for a wrong root or a missing size, but keeps layers it cannot read, marked as such, in
// document order.
Map readXmlMap(const std::string& bytes, const std::filesystem::path& folder) {
  const Element document = parse(bytes);
  if (document.name != "map")
    throw std::runtime_error("it is not a map: its root element is " + quotedName(document.name));
  Map map;
  map.orientation = document.get("orientation");
  map.infinite = document.get("infinite") == "1";
  map.width = whole(document, "width", "the map");
  map.height = whole(document, "height", "the map");
  map.tileWidth = whole(document, "tilewidth", "the map");
  map.tileHeight = whole(document, "tileheight", "the map");
  // Shared by all tilesets of this map, so the limit holds for the map as a whole.
  std::size_t external = 0;
  for (const Element& child : document.children) {
    if (child.name == "tileset") {
      Tileset tileset;
      // Read here for both kinds of tileset, as it belongs to the map even when the tiles are in
      // another file.
      tileset.firstGid = whole(child, "firstgid", "a tileset");
      tileset.source = child.get("source");
      if (tileset.source.empty()) {
        readTiles(child, tileset);
      } else {
        loadExternalTileset(tileset, folder, external);
      }
      map.tilesets.push_back(std::move(tileset));
      continue;
    }
    Layer layer;
    layer.name = child.get("name");
    if (child.name == "layer") {
      layer.type = "tilelayer";
      layer.width = whole(child, "width", "a tile layer");
      layer.height = whole(child, "height", "a tile layer");
      bool hasData = false;
      for (const Element& data : child.children) {
        if (data.name != "data") continue;
        hasData = true;
        readData(data, layer);
      }
      if (!hasData) layer.unreadable = "missing";
    } else if (child.name == "objectgroup") {
      layer.type = "objectgroup";
    } else if (child.name == "imagelayer") {
      layer.type = "imagelayer";
    } else if (child.name == "group") {
      layer.type = "group";
    } else {
      // Other children, such as the map's own properties, are passed over.
      continue;
    }
    // Layers that are not tile layers carry only type and name; the layers inside a group are not
    // read.
    map.layers.push_back(std::move(layer));
  }
  return map;
}

// Fills only the name and the tile properties. A source attribute on the root is not followed, so
// one tileset file cannot lead to another.
Tileset readXmlTileset(const std::string& bytes) {
  const Element document = parse(bytes);
  if (document.name != "tileset") {
    throw std::runtime_error("it is not a tileset: its root element is " +
                             quotedName(document.name));
  }
  Tileset tileset;
  readTiles(document, tileset);
  return tileset;
}

}  // namespace gridtool::tiled
