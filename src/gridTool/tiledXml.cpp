// Tiled's XML map (.tmx) and tileset (.tsx) read as hostile input with expat: no document type
// declaration, hence no entity, is ever accepted.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/decimal.h"
#include "data/displayName.h"
#include "gridTool/tiledMap.h"
#include "level/levelRead.h"

namespace gridtool::tiled {

namespace {

// What an element is to the reader; the content of Other is only walked through.
enum class Node {
  Other,
  Map,
  // Kept apart from Tileset so that end() hands its name and tiles to the caller's tileset instead
  // of adding it to the map's list.
  TilesetFile,
  Tileset,
  Tile,
  Properties,
  TileLayer,
  Data,
};

// An element's attribute, null when it has none.
const char* attribute(const XML_Char** attributes, const char* name) {
  // Expat passes names and values in turn, ended by a null, so each step moves on by one pair.
  for (const XML_Char** at = attributes; *at != nullptr; at += 2)
    if (std::strcmp(at[0], name) == 0) return at[1];
  return nullptr;
}

// A missing attribute and an empty one both come back empty; where the difference matters,
// attribute() is called directly.
std::string text(const XML_Char** attributes, const char* name) {
  const char* value = attribute(attributes, name);
  return value != nullptr ? reading::kept(value) : std::string();
}

// A whole number attribute (digits only, at most 19 of them) into `into`; else why not.
std::string whole(const XML_Char** attributes, const char* key, const char* owner,
                  std::uint64_t& into) {
  const char* value = attribute(attributes, key);
  if (value == nullptr) return std::string(owner) + " has no " + key;
  const std::string_view digits(value);
  // Nineteen digits always fit in 64 bits: 9999999999999999999 is below 2^64.
  if (digits.size() > 19 || decimal::parse(digits, into) != decimal::Fault::None)
    return std::string(owner) + "'s " + key + " is not a whole number";
  return {};
}

// A tile number of a layer's data: digits, at most 2^32 - 1.
std::optional<std::uint32_t> tileNumber(std::string_view text) {
  std::uint64_t value = 0;
  // 4294967295 has ten digits, so anything longer is refused unparsed, even with leading zeros, as
  // in 00000000001.
  if (text.size() > 10 || decimal::parse(text, value, 0xffffffffu) != decimal::Fault::None)
    return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Reads a map or a tileset file as expat walks it, keeping only what a level needs. The first
// refusal stops the parser and is kept.
class Reader {
 public:
  explicit Reader(const reading::WantedTiles* wanted) : document_(Node::Map), wanted_(wanted) {}
  // Both arguments are kept as pointers and must outlive the reader.
  Reader(const std::vector<std::uint64_t>& wanted, Tileset& tileset)
      : document_(Node::TilesetFile), fileWanted_(&wanted), fileTileset_(&tileset) {}

  // Parses the bytes; throws the refusal.
  void parse(const std::string& bytes) {
    // The encoding given here overrides the one the document declares. The pointer frees the
    // parser on the throwing paths too.
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"),
                                                                         XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, startElement, endElement);
    XML_SetCharacterDataHandler(parser_, characters);
    XML_SetStartDoctypeDeclHandler(parser_, doctype);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    // The whole document goes in at once and is marked final, so an element left open is an error.
    // The size must fit an int, which MaxMapBytes is far below.
    const XML_Status status =
        XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    // Must come before the status check: a stopped parser also reports an error, and the reason
    // for the refusal would be lost behind expat's own message.
    if (!refusal_.empty()) throw std::runtime_error(refusal_);
    if (status != XML_STATUS_OK) {
      // Expat counts columns from 0 and lines from 1, hence the one added to the column only.
      throw std::runtime_error(
          "it is not XML: " + std::string(XML_ErrorString(XML_GetErrorCode(parser_))) +
          " at line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
          std::to_string(XML_GetCurrentColumnNumber(parser_) + 1));
    }
  }

  Map& map() { return map_; }

 private:
  static Reader& of(void* data) { return *static_cast<Reader*>(data); }

  static void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    Reader& reader = of(data);
    if (!reader.refusal_.empty()) return;
    // Checked before the element is pushed: with 32 open, the next one is refused.
    if (reader.nodes_.size() >= static_cast<std::size_t>(MaxNesting)) {
      reader.refuse("its XML nests deeper than " + std::to_string(MaxNesting) + " elements");
      return;
    }
    const Node node = reader.start(name, attributes);
    // A refused element is not pushed, which is why endElement must not pop once there is a
    // refusal.
    if (reader.refusal_.empty()) reader.nodes_.push_back(node);
  }

  static void XMLCALL endElement(void* data, const XML_Char*) {
    Reader& reader = of(data);
    // After a refusal, expat may still end the element it was refused in.
    if (!reader.refusal_.empty()) return;
    const Node node = reader.nodes_.back();
    reader.nodes_.pop_back();
    reader.end(node);
  }

  // Expat may deliver one run of text in several pieces, so they are appended. Text inside a child
  // of the data, such as a chunk, is dropped because the innermost node is then Other.
  static void XMLCALL characters(void* data, const XML_Char* text, int length) {
    Reader& reader = of(data);
    // The text of a layer's data: at most the map's bytes.
    if (!reader.nodes_.empty() && reader.nodes_.back() == Node::Data)
      reader.data_.text.append(text, static_cast<std::size_t>(length));
  }

  static void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    of(data).refuse(
        "it has a document type declaration, which a map never needs and which is refused");
  }

  // Callbacks record the refusal instead of throwing, since an exception would have to pass
  // through expat's C frames; parse() throws it afterwards. The first reason wins, and it must not
  // be empty, because an empty refusal_ means that nothing was refused.
  void refuse(std::string why) {
    if (refusal_.empty()) refusal_ = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }
  // Refuses for the reason unless it is empty; whether it is.
  bool need(std::string why) {
    // Returning true for no reason lets checks be chained with &&, so that the first failing
    // attribute is the one reported.
    if (why.empty()) return true;
    refuse(std::move(why));
    return false;
  }

  // Takes an element as it opens: the node it is.
  Node start(std::string_view name, const XML_Char** attributes) {
    const Node parent = nodes_.empty() ? Node::Other : nodes_.back();
    if (nodes_.empty()) {
      if (document_ == Node::Map && name != "map") {
        refuse("it is not a map: its root element is not <map>");
      } else if (document_ == Node::TilesetFile && name != "tileset") {
        refuse("it is not a tileset: its root element is not <tileset>");
      } else if (document_ == Node::Map) {
        startMap(attributes);
      } else {
        tileset_ = Tileset{};
        tileset_.name = text(attributes, "name");
      }
      // Returned after a refusal as well; startElement then drops the node.
      return document_;
    }
    switch (parent) {
      case Node::Map:
        return startInMap(name, attributes);
      case Node::Tileset:
      case Node::TilesetFile:
        if (name == "tile" && embedded_) {
          // Starts afresh for each tile, so that no property carries over from the one before.
          // This is reached only when embedded_ is set, which it stays throughout a tileset file;
          // the tiles a map lists under an external tileset are passed over.
          tile_ = TileBrick{};
          need(whole(attributes, "id", "a tile of a tileset", tileId_));
          return Node::Tile;
        }
        return Node::Other;
      case Node::Tile:
        return name == "properties" ? Node::Properties : Node::Other;
      case Node::Properties:
        if (name == "property") {
          // This node is entered only from a tile, so properties of the map or a layer never reach
          // the brick. A property without a value attribute is ignored.
          if (const char* value = attribute(attributes, "value"))
            reading::setBrickProperty(tile_, text(attributes, "name"), value);
        }
        return Node::Other;
      case Node::TileLayer:
        if (name == "data") {
          hasData_ = true;
          // Only the reading of this element starts afresh; tiles already added to layer_ by an
          // earlier data element stay.
          data_ = DataRead{};
          data_.encoding = text(attributes, "encoding");
          data_.compression = text(attributes, "compression");
          return Node::Data;
        }
        return Node::Other;
      case Node::Data:
        if (name == "chunk") {
          data_.chunks = true;
        } else if (name == "tile") {
          const char* gid = attribute(attributes, "gid");
          // A tile without a gid is an empty cell, number 0.
          const std::optional<std::uint32_t> number =
              gid == nullptr ? std::optional<std::uint32_t>(0) : tileNumber(gid);
          if (number) {
            data_.tiles.push_back(*number);
          } else {
            // Only noted, not refused yet: endData() looks at these children only when the data
            // has no chunks, compression or encoding.
            data_.badTile = true;
          }
        }
        return Node::Other;
      default:
        return Node::Other;
    }
  }

  void startMap(const XML_Char** attributes) {
    map_.orientation = text(attributes, "orientation");
    const char* infinite = attribute(attributes, "infinite");
    map_.infinite = infinite != nullptr && std::strcmp(infinite, "1") == 0;
    need(whole(attributes, "width", "the map", map_.width)) &&
        need(whole(attributes, "height", "the map", map_.height)) &&
        need(whole(attributes, "tilewidth", "the map", map_.tileWidth)) &&
        need(whole(attributes, "tileheight", "the map", map_.tileHeight));
  }

  // Called for direct children of the map only. A group becomes Other, so the layers inside it are
  // neither read nor counted.
  Node startInMap(std::string_view name, const XML_Char** attributes) {
    if (name == "tileset") {
      tileset_ = Tileset{};
      if (!need(whole(attributes, "firstgid", "a tileset", tileset_.firstGid))) return Node::Other;
      // Taken whole, unlike other texts, because it names a file and a cut path would name another
      // one.
      if (const char* source = attribute(attributes, "source")) tileset_.source = source;
      // An external tileset's name and tiles are its file's.
      embedded_ = tileset_.source.empty();
      if (embedded_) tileset_.name = text(attributes, "name");
      return Node::Tileset;
    }
    if (name == "layer") {
      layer_ = Layer{};
      // Lets end() tell a layer without any data element from one whose data is empty.
      hasData_ = false;
      layer_.name = text(attributes, "name");
      need(whole(attributes, "width", "a tile layer", layer_.width)) &&
          need(whole(attributes, "height", "a tile layer", layer_.height));
      return Node::TileLayer;
    }
    if (name == "objectgroup" || name == "imagelayer" || name == "group")
      map_.otherLayers.add(otherLayerKind(name), text(attributes, "name"));
    return Node::Other;
  }

  // The ids of the tiles of the tileset being read whose properties are kept.
  const std::vector<std::uint64_t>* wantedHere() const {
    if (document_ == Node::TilesetFile) return fileWanted_;
    // The tileset being read joins the list only when it closes, so the current size is its index:
    // while the third is open, two are listed and the index is 2.
    const std::size_t index = map_.tilesets.size();
    return wanted_ != nullptr && index < wanted_->size() ? &(*wanted_)[index] : nullptr;
  }

  void end(Node node) {
    switch (node) {
      case Node::TilesetFile:
        // Only these two are replaced; the caller's firstGid and source are left as they are.
        fileTileset_->name = std::move(tileset_.name);
        fileTileset_->tiles = std::move(tileset_.tiles);
        break;
      case Node::Tileset:
        map_.tilesets.push_back(std::move(tileset_));
        break;
      case Node::Tile:
        // The entry is created only for a wanted tile with a brick property. When an id occurs
        // twice, both are merged and the later values win.
        if (reading::hasAny(tile_) && reading::isWanted(wantedHere(), tileId_))
          reading::mergeBrick(tileset_.tiles[tileId_], tile_);
        break;
      case Node::Data:
        endData();
        break;
      case Node::TileLayer:
        if (!hasData_) layer_.unreadable = "missing";
        // An earlier data element may have added tiles before a later one proved unreadable, so
        // the partial list is dropped.
        if (!layer_.unreadable.empty()) layer_.gids.clear();
        reading::addTileLayer(map_, std::move(layer_));
        break;
      default:
        break;
    }
  }

  // A layer's data, each of a layer's <data> elements adding its tiles.
  void endData() {
    const std::string& encoding = data_.encoding;
    const auto badTile = [this] {
      refuse("a tile of layer " + boundedQuotedName(layer_.name) + " is not a tile number");
    };
    // The order decides the reason given: chunks come before compression, and compression before
    // the encoding, so compressed base64 is never decoded as tile numbers.
    if (data_.chunks) {
      layer_.unreadable = "in chunks, as an infinite map's";
    } else if (!data_.compression.empty()) {
      layer_.unreadable = reading::compressedText(data_.compression);
    } else if (encoding == "csv") {
      std::string_view rest = data_.text;
      while (!rest.empty()) {
        // Without a comma the field runs to the end of the text. For "7" this is 1, and the
        // removal below takes min(2, 1) bytes, which ends the loop.
        const std::size_t comma = std::min(rest.find(','), rest.size());
        // Grows to eleven characters at most, one more than tileNumber() accepts, so an overlong
        // number is still refused without being stored whole.
        std::string number;
        for (const char c : rest.substr(0, comma)) {
          if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
          // Past ten digits it is no tile number, whatever follows.
          if (number.size() <= 10) number.push_back(c);
        }
        rest.remove_prefix(std::min(comma + 1, rest.size()));
        // A field of white space alone adds no tile, so the line break after a trailing comma is
        // harmless: "1,2,\n" gives two tiles.
        if (number.empty()) continue;
        const std::optional<std::uint32_t> gid = tileNumber(number);
        if (!gid) return badTile();
        reading::addTile(layer_, *gid);
      }
    } else if (encoding == "base64") {
      // Caught here so that it becomes a refusal and does not unwind through expat.
      try {
        reading::takeBase64Tiles(data_.text, layer_);
      } catch (const std::runtime_error& error) {
        refuse(error.what());
      }
    } else if (encoding.empty()) {
      if (data_.badTile) return badTile();
      for (const std::uint32_t gid : data_.tiles) reading::addTile(layer_, gid);
    } else {
      layer_.unreadable =
          "in the encoding " + boundedQuotedName(encoding) + ", which Tiled does not write";
    }
  }

  struct DataRead {
    std::string encoding;
    std::string compression;
    bool chunks = false;
    // Its character data, and the ids of its <tile> children.
    std::string text;
    std::vector<std::uint32_t> tiles;
    bool badTile = false;
  };

  const Node document_;
  const reading::WantedTiles* wanted_ = nullptr;
  const std::vector<std::uint64_t>* fileWanted_ = nullptr;
  Tileset* fileTileset_ = nullptr;
  // Owned by parse() and valid only while that runs.
  XML_Parser parser_ = nullptr;
  // The open elements, at most MaxNesting.
  std::vector<Node> nodes_;
  std::string refusal_;

  Map map_;
  // This and the members below hold the element being read. One of each is enough, since none of
  // these elements is recognised inside another of its kind.
  Tileset tileset_;
  bool embedded_ = true;
  TileBrick tile_;
  std::uint64_t tileId_ = 0;
  Layer layer_;
  bool hasData_ = false;
  DataRead data_;
};

}  // namespace

Map reading::parseXmlMap(const std::string& bytes, const WantedTiles* wanted) {
  Reader reader(wanted);
  reader.parse(bytes);
  // map() returns a reference, so without the move the whole map would be copied.
  return std::move(reader.map());
}

void reading::parseXmlTileset(const std::string& bytes, const std::vector<std::uint64_t>& wanted,
                              Tileset& tileset) {
  Reader reader(wanted, tileset);
  reader.parse(bytes);
}

}  // namespace gridtool::tiled
