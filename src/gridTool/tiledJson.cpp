// Tiled's JSON map (.tmj) and tileset (.tsj) read as hostile input, keeping only what a level
// needs.
#include <stdexcept>

#include "data/displayName.h"
#include "gridTool/tiledJsonWalk.h"
#include "gridTool/tiledMap.h"

namespace gridtool::tiled {

namespace {

using namespace jsonWalk;

// Reads a map or a tileset file as the parser walks it, keeping only what a level needs. The
// first refusal stops the parser and is kept.
class Reader final : public JsonWalk {
 public:
  // A map, keeping the properties of the tiles of `wanted` (none when null).
  explicit Reader(const reading::WantedTiles* wanted) : document_(Node::Map), wanted_(wanted) {}
  // A tileset file, read into `tileset`.
  Reader(const std::vector<std::uint64_t>& wanted, Tileset& tileset)
      : document_(Node::TilesetFile), fileWanted_(&wanted), fileTileset_(&tileset) {}

  // Handed out as a mutable reference so that parseJsonMap() can move the map out once the walk
  // has succeeded.
  Map& map() { return map_; }

 private:
  // A scalar takes effect right here, and its returned node only says that the walk goes on. For
  // an object or array the returned node becomes the new frame, so it decides how everything
  // inside is read. Opening a layer, tileset, tile or property resets its one slot, which finish()
  // judges at the close.
  std::optional<Node> place(const Frame& frame, const Value& value) override {
    const bool object = value.kind == Value::Kind::Object;
    const bool array = value.kind == Value::Kind::Array;
    switch (frame.node) {
      // What lies inside an unknown member stays unknown, so a "tiles" or "layers" buried in one
      // is never taken for the map's own.
      case Node::Other:
        return Node::Other;
      case Node::Map:
        return placeInMap(frame.key, value);
      case Node::Layers:
        if (object) {
          layer_ = LayerRead{};
          return Node::Layer;
        }
        // An entry that is no object still counts as a nameless layer of an unknown kind, so
        // levelOf() gives it as a reason instead of passing over it.
        map_.otherLayers.add(OtherLayerKind::Unknown, {});
        return Node::Other;
      case Node::Layer:
        return placeInLayer(frame.key, value);
      case Node::Data:
        // A tile number must fit 32 bits: 4294967295 is taken, while 4294967296, -1, 1.5 or a
        // nested list marks the layer bad. The mark is only judged in finishLayer(), because the
        // layer's "type" may come after its data.
        if (value.kind == Value::Kind::Unsigned && value.whole <= 0xffffffffu) {
          reading::addTile(layer_.layer, static_cast<std::uint32_t>(value.whole));
        } else {
          layer_.badTile = true;
        }
        return Node::Other;
      case Node::Tilesets:
        if (!object) {
          refuse("a tileset has no \"firstgid\"");
          return std::nullopt;
        }
        tileset_ = TilesetRead{};
        return Node::Tileset;
      case Node::Tileset:
      case Node::TilesetFile:
        return placeInTileset(frame.node, frame.key, value);
      case Node::Tiles:
        if (object) {
          tile_ = TileRead{};
          return Node::Tile;
        }
        // Noted and not refused at once: a "source" may still follow, and an external tileset's
        // own list of tiles is not judged.
        noteTileError("a tile of a tileset has no \"id\"");
        return Node::Other;
      case Node::Tile:
        if (frame.key == Key::Id) {
          tile_.id.take(value);
        } else if (frame.key == Key::Properties) {
          // A repeated "properties" starts from nothing, so the last list wins, and one that is no
          // list leaves the tile without properties.
          tile_.brick = TileBrick{};
          if (array) return Node::Properties;
        }
        return Node::Other;
      case Node::Properties:
        if (object) {
          property_ = PropertyRead{};
          return Node::Property;
        }
        return Node::Other;
      case Node::Property:
        if (frame.key == Key::Name) {
          property_.name = textOf(value);
        } else if (frame.key == Key::Value) {
          property_.value = propertyText(value);
        }
        return Node::Other;
    }
    return Node::Other;
  }

  // Reached only while no frame is open, so a bare number or string as the whole document is
  // refused here as well.
  std::optional<Node> placeDocument(const Value& value) override {
    if (value.kind != Value::Kind::Object) {
      refuse(document_ == Node::Map ? "it is not a map: not a JSON object"
                                    : "it is not a tileset: not a JSON object");
      return std::nullopt;
    }
    if (document_ == Node::TilesetFile) tileset_ = TilesetRead{};
    return document_;
  }

  // Members may come in any order, so values are only stored here. Whether they are present and
  // whole numbers is judged in finishMap().
  std::optional<Node> placeInMap(Key key, const Value& value) {
    switch (key) {
      case Key::Type:
        type_ = textOf(value);
        break;
      case Key::Orientation:
        map_.orientation = textOf(value);
        break;
      case Key::Infinite:
        // Only a literal true makes the map infinite; a string "true" or the number 1 reads as
        // finite.
        map_.infinite = value.kind == Value::Kind::Boolean && value.boolean;
        break;
      case Key::Width:
        width_.take(value);
        break;
      case Key::Height:
        height_.take(value);
        break;
      case Key::TileWidth:
        tileWidth_.take(value);
        break;
      case Key::TileHeight:
        tileHeight_.take(value);
        break;
      case Key::Layers:
        map_.tileLayers = 0;
        map_.tileLayer = Layer{};
        map_.otherLayers.clear();
        // A "layers" that is no list makes this false even after an earlier good one, and
        // finishMap() then refuses the map.
        hasLayers_ = value.kind == Value::Kind::Array;
        if (hasLayers_) return Node::Layers;
        break;
      case Key::Tilesets:
        // The clearing also restarts the index that wantedHere() takes from the size of this list,
        // so the ids wanted stay in step with the last "tilesets".
        map_.tilesets.clear();
        if (value.kind == Value::Kind::Array) return Node::Tilesets;
        break;
      default:
        break;
    }
    return Node::Other;
  }

  // Stores the members of one layer without judging them. A group layer's inner "layers" falls to
  // the default and is skipped, so it cannot overwrite the layer being read.
  std::optional<Node> placeInLayer(Key key, const Value& value) {
    switch (key) {
      case Key::Type:
        layer_.type = textOf(value);
        break;
      case Key::Name:
        layer_.layer.name = textOf(value);
        break;
      case Key::Width:
        layer_.width.take(value);
        break;
      case Key::Height:
        layer_.height.take(value);
        break;
      case Key::Compression:
        layer_.compression = textOf(value);
        break;
      case Key::Encoding:
        layer_.encoding = textOf(value);
        break;
      case Key::Chunks:
        // The mere presence of the member counts, whatever its value; its content is only walked
        // through.
        layer_.chunks = true;
        break;
      case Key::Data:
        // The last "data" wins, so the count, the tile numbers, the bad mark and the text of an
        // earlier one all go before the new one is read.
        layer_.layer.tileCount = 0;
        layer_.layer.gids.clear();
        layer_.badTile = false;
        layer_.data = value.kind;
        layer_.text.clear();
        // Base64 text is at most the map's bytes, held until the layer is known to be tiles.
        if (value.kind == Value::Kind::String) layer_.text.assign(value.text);
        // Only a list is walked tile by tile. A string waits for finishLayer(), since "encoding"
        // and "compression" may come after it.
        if (value.kind == Value::Kind::Array) return Node::Data;
        break;
      default:
        break;
    }
    return Node::Other;
  }

  // Serves both a tileset held in a map and a tileset file. In a file "firstgid" and "source" are
  // ignored: the map alone says where its numbers start.
  std::optional<Node> placeInTileset(Node node, Key key, const Value& value) {
    switch (key) {
      case Key::FirstGid:
        if (node == Node::Tileset) tileset_.firstGid.take(value);
        break;
      case Key::Source:
        // The path is kept whole, unlike the names that textOf() cuts, because
        // loadExternalTileset() opens it.
        if (node == Node::Tileset)
          tileset_.source =
              value.kind == Value::Kind::String ? std::string(value.text) : std::string();
        break;
      case Key::Name:
        tileset_.tileset.name = textOf(value);
        break;
      case Key::Tiles:
        // An error noted in an earlier "tiles" goes with that list, so only the last one is
        // judged.
        tileset_.tileset.tiles.clear();
        tileset_.tileError.clear();
        tileset_.tilesAreList = value.kind == Value::Kind::Array;
        if (tileset_.tilesAreList) return Node::Tiles;
        break;
      default:
        break;
    }
    return Node::Other;
  }

  // Keeps the first error, so the message names the earliest bad tile problem of the list.
  void noteTileError(const char* error) {
    if (tileset_.tileError.empty()) tileset_.tileError = error;
  }

  // Objects are judged when they close, the first moment at which all their members are known.
  // Lists and unknown objects need no judging.
  bool finish(Node node) override {
    switch (node) {
      case Node::Map:
        return finishMap();
      case Node::TilesetFile:
        return finishTilesetFile();
      case Node::Layer:
        return finishLayer();
      case Node::Tileset:
        return finishTileset();
      case Node::Tile:
        finishTile();
        return true;
      case Node::Property:
        // Applied at the close because "value" may stand before "name". A property without a
        // usable value, such as a class or a fraction, changes nothing.
        if (property_.value)
          reading::setBrickProperty(tile_.brick, property_.name, *property_.value);
        return true;
      default:
        return true;
    }
  }

  // Returns false after refusing, so callers can chain the checks with || and stop at the first
  // failure. A "width" of 30.5 or -5 is Wrong, and one left out is Missing.
  bool need(const Whole& value, const char* key, const char* owner) {
    if (value.state == Whole::State::Missing)
      return refuse(std::string(owner) + " has no \"" + key + "\"");
    if (value.state == Whole::State::Wrong)
      return refuse(std::string(owner) + "'s \"" + key + "\" is not a whole number");
    return true;
  }

  // A missing "type", or one that is not a string, is let through; only another text is refused.
  // Orientation, infinity and sizes are not compared with a level's here: levelOf() does that, so
  // it can give several reasons at once.
  bool finishMap() {
    if (!type_.empty() && type_ != "map")
      return refuse("it is not a map: its \"type\" is not \"map\"");
    if (!need(width_, "width", "the map") || !need(height_, "height", "the map") ||
        !need(tileWidth_, "tilewidth", "the map") || !need(tileHeight_, "tileheight", "the map"))
      return false;
    if (!hasLayers_) return refuse("the map has no list of layers");
    map_.width = width_.value;
    map_.height = height_.value;
    map_.tileWidth = tileWidth_.value;
    map_.tileHeight = tileHeight_.value;
    return true;
  }

  // Sorts the closed layer. Another kind is only listed, whatever its other members hold. A tile
  // layer in a form that is not read gets its reason in `unreadable` and stays in the map, while a
  // bad size, tile number or base64 text refuses the whole map.
  bool finishLayer() {
    LayerRead& read = layer_;
    Layer& layer = read.layer;
    if (read.type != "tilelayer") {
      map_.otherLayers.add(otherLayerKind(read.type), layer.name);
      return true;
    }
    if (!need(read.width, "width", "a tile layer") || !need(read.height, "height", "a tile layer"))
      return false;
    layer.width = read.width.value;
    layer.height = read.height.value;
    // The order matters: compressed data is a base64 string too, so without the earlier test its
    // compressed bytes would be decoded as tile numbers.
    if (read.chunks) {
      layer.unreadable = "in chunks, as an infinite map's";
    } else if (!read.compression.empty()) {
      layer.unreadable = reading::compressedText(read.compression);
    } else if (read.data == Value::Kind::Array) {
      // The tiles of a list were added one by one in place(), so only the bad mark is left to
      // judge.
      if (read.badTile)
        return refuse("a tile of layer " + boundedQuotedName(layer.name) + " is not a tile number");
    } else if (read.data == Value::Kind::String && read.encoding == "base64") {
      try {
        // Bad base64 throws, and the catch turns it into a refusal so that it ends the walk as any
        // other does. A decoded length that is no multiple of four sets `unreadable` without
        // throwing.
        reading::takeBase64Tiles(read.text, layer);
      } catch (const std::runtime_error& error) {
        return refuse(error.what());
      }
    } else {
      layer.unreadable = "neither a list of tiles nor base64 text";
    }
    // Tiles may have been gathered before the layer proved unreadable, as when it has both
    // "chunks" and a list. Dropping them keeps wantedTiles() from asking for tiles on their
    // account.
    if (!layer.unreadable.empty()) layer.gids.clear();
    reading::addTileLayer(map_, std::move(layer));
    return true;
  }

  // Pushing the tileset last keeps the list in document order and moves wantedHere() on to the
  // next index. With a source, finishTiles() is not called, so errors in the tiles beside it are
  // dropped.
  bool finishTileset() {
    TilesetRead& read = tileset_;
    if (!need(read.firstGid, "firstgid", "a tileset")) return false;
    Tileset& tileset = read.tileset;
    tileset.firstGid = read.firstGid.value;
    tileset.source = std::move(read.source);
    if (!tileset.source.empty()) {
      // An external tileset's name and tiles are its file's.
      tileset.name.clear();
      tileset.tiles.clear();
    } else if (!finishTiles()) {
      return false;
    }
    map_.tilesets.push_back(std::move(tileset));
    return true;
  }

  // Hands over the name and tiles only, and only after the checks. The first number and source in
  // the caller's tileset stay as the map gave them.
  bool finishTilesetFile() {
    if (!finishTiles()) return false;
    fileTileset_->name = std::move(tileset_.tileset.name);
    fileTileset_->tiles = std::move(tileset_.tileset.tiles);
    return true;
  }

  // Both checks wait until the tileset closes, when it is known whether its tiles are its own.
  bool finishTiles() {
    if (!tileset_.tilesAreList) return refuse("a tileset's \"tiles\" is not a list");
    if (!tileset_.tileError.empty()) return refuse(tileset_.tileError);
    return true;
  }

  // The ids of the tiles of the tileset being read whose properties are kept.
  const std::vector<std::uint64_t>* wantedHere() const {
    if (document_ == Node::TilesetFile) return fileWanted_;
    // A tileset joins the list only when it closes, so the size is the index of the one being
    // read: with two closed, the third has index 2. On the first reading `wanted_` is null and no
    // tile is kept.
    const std::size_t index = map_.tilesets.size();
    return wanted_ != nullptr && index < wanted_->size() ? &(*wanted_)[index] : nullptr;
  }

  // The tests stand before the subscript because tiles[id] would create an entry for every tile
  // listed. Two entries with one id are merged: a category from the first and a name from the
  // second both stay.
  void finishTile() {
    if (tile_.id.state == Whole::State::Missing) {
      noteTileError("a tile of a tileset has no \"id\"");
    } else if (tile_.id.state == Whole::State::Wrong) {
      noteTileError("a tile of a tileset's \"id\" is not a whole number");
    } else if (reading::hasAny(tile_.brick) && reading::isWanted(wantedHere(), tile_.id.value)) {
      reading::mergeBrick(tileset_.tileset.tiles[tile_.id.value], tile_.brick);
    }
  }

  // A layer's members as they come, gathered until the close because "type" may be the last of
  // them.
  struct LayerRead {
    Layer layer;
    std::string type;
    Whole width;
    Whole height;
    std::string compression;
    std::string encoding;
    bool chunks = false;
    // The kind of its data, Null when it has none; its text when that is a string.
    Value::Kind data = Value::Kind::Null;
    std::string text;
    bool badTile = false;
  };
  struct TilesetRead {
    Tileset tileset;
    Whole firstGid;
    std::string source;
    // An absent list of tiles is an empty one.
    bool tilesAreList = true;
    std::string tileError;
  };
  struct TileRead {
    Whole id;
    TileBrick brick;
  };
  struct PropertyRead {
    std::string name;
    std::optional<std::string> value;
  };

  // Chooses the root node and with it which of the pointers below are used: `wanted_` for a map,
  // the other two for a tileset file. All are borrowed and must outlive the reader.
  const Node document_;
  const reading::WantedTiles* wanted_ = nullptr;
  const std::vector<std::uint64_t>* fileWanted_ = nullptr;
  Tileset* fileTileset_ = nullptr;

  Map map_;
  std::string type_;
  Whole width_;
  Whole height_;
  Whole tileWidth_;
  Whole tileHeight_;
  bool hasLayers_ = false;
  // One slot for each kind is enough, because no layer, tileset, tile or property is ever placed
  // inside another of its kind.
  LayerRead layer_;
  TilesetRead tileset_;
  TileRead tile_;
  PropertyRead property_;
};

}  // namespace

// parse() throws on any refusal or syntax error, so a map is returned only when the whole document
// was read.
Map reading::parseJsonMap(const std::string& bytes, const WantedTiles* wanted) {
  Reader reader(wanted);
  reader.parse(bytes);
  return std::move(reader.map());
}

// `tileset` is first written when the root object closes, so a refusal before that leaves it
// untouched.
void reading::parseJsonTileset(const std::string& bytes, const std::vector<std::uint64_t>& wanted,
                               Tileset& tileset) {
  Reader reader(wanted, tileset);
  reader.parse(bytes);
}

}  // namespace gridtool::tiled
