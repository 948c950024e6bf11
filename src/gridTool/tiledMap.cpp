/*
 * Reads a map in steps: it is parsed once without tile properties, the tile ids used by its only
 * tile layer are gathered for each tileset, and properties are then read for those ids alone.
 * External tilesets are loaded from files, and held ones are filled from a second parse of the
 * same bytes. The JSON and XML readers share this path and differ only in the parser passed to
 * readMap(). The helpers for tile lookup, brick properties, base64 tiles and text positions are
 * kept here too.
 */
#include "gridTool/tiledMap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "data/base64.h"
#include "data/displayName.h"
#include "data/wholeFile.h"
#include "level/levelRead.h"

// Ties the number of tiles kept from a layer to the size of a level: changing one without the
// other stops the build here.
static_assert(gridtool::tiled::LayerTilesKept == level::GridColumns * level::GridRows);

namespace gridtool::tiled {

using namespace level;

// The match is exact, so a missing type, which arrives as empty text, is Unknown.
OtherLayerKind otherLayerKind(std::string_view type) {
  if (type == "objectgroup") return OtherLayerKind::Objects;
  if (type == "imagelayer") return OtherLayerKind::Image;
  if (type == "group") return OtherLayerKind::Group;
  return OtherLayerKind::Unknown;
}

// All names share one string, and `ends_` records where each stops. Adding "ab" and then "cde"
// gives "abcde" with ends 2 and 5.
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

// A name starts where the one before it ends: with ends 2 and 5, name 1 is the three characters
// from 2. `i` must be below size(), and the view holds only until the next add() or clear().
std::string_view OtherLayers::name(std::size_t i) const {
  const std::uint32_t start = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(names_).substr(start, ends_[i] - start);
}

// Looks through all tilesets, so they need not be sorted: with first numbers 50 and 1, number 60
// belongs to the one at 50. If two start alike, the earlier one stays. A number below all of them
// gives null.
const Tileset* tilesetOf(const Map& map, std::uint32_t gid) {
  const Tileset* tileset = nullptr;
  for (const Tileset& candidate : map.tilesets)
    if (candidate.firstGid <= gid && (tileset == nullptr || candidate.firstGid > tileset->firstGid))
      tileset = &candidate;
  return tileset;
}

namespace reading {

// The binary search needs the ids in ascending order, as wantedTiles() leaves them. Null means
// that nothing is wanted.
bool isWanted(const std::vector<std::uint64_t>* wanted, std::uint64_t id) {
  return wanted != nullptr && std::binary_search(wanted->begin(), wanted->end(), id);
}

// Other property names are ignored, and a repeated one overwrites the value before it.
void setBrickProperty(TileBrick& tile, std::string_view name, std::string_view value) {
  if (name == "category") {
    tile.category = kept(value);
  } else if (name == "subCategory") {
    tile.subCategory = kept(value);
  } else if (name == "name") {
    tile.name = kept(value);
  }
}

// Only the properties that `later` has replace those of `tile`, so one split over two entries is
// put together.
void mergeBrick(TileBrick& tile, const TileBrick& later) {
  if (later.category) tile.category = later.category;
  if (later.subCategory) tile.subCategory = later.subCategory;
  if (later.name) tile.name = later.name;
}

// Tests whether a property is present, so one with empty text counts.
bool hasAny(const TileBrick& tile) {
  return tile.category || tile.subCategory || tile.name;
}

// Each tile is four bytes, lowest first: 01 01 00 00 is 1 + 256 = 257.
void takeBase64Tiles(const std::string& text, Layer& layer) {
  const std::string bytes = decodeBase64(text);
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const auto byte = [&](std::size_t i) {
      // Goes through unsigned char because a plain char may be signed, and a byte from 0x80 up
      // would then spread ones over the higher bits.
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    addTile(layer, byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
  }
  // One to three bytes are left over. The whole tiles before them have been added already, and the
  // JSON reader's finishLayer() drops them again.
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
  // The search starts one before the offset, so a newline at the offset itself belongs to the line
  // it ends. Offset 0 is handled apart because 0 - 1 would wrap.
  const std::size_t lineStart = offset == 0 ? 0 : bytes.rfind('\n', offset - 1);
  const std::size_t column =
      lineStart == std::string::npos || offset == 0 ? offset + 1 : offset - lineStart;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace reading

namespace {

using reading::WantedTiles;

// The map's tile layer when it has exactly one.
const Layer* onlyTileLayer(const Map& map) {
  // With several tile layers levelOf() refuses the map before it reads a cell, so no tile is
  // needed.
  return map.tileLayers == 1 ? &map.tileLayer : nullptr;
}

// The tiles a level's cells may need: those of the only tile layer's ids, by tileset.
WantedTiles wantedTiles(const Map& map) {
  // One list for each tileset, at the same index as in `map.tilesets`; readMap() and the JSON
  // reader's wantedHere() rely on that.
  WantedTiles wanted(map.tilesets.size());
  const Layer* layer = onlyTileLayer(map);
  if (layer == nullptr) return wanted;
  for (const std::uint32_t gid : layer->gids) {
    // Empty cells need no tile, and brickOf() refuses flipped ones without looking at any
    // properties.
    if (gid == 0 || (gid & FlipBits) != 0) continue;
    const Tileset* tileset = tilesetOf(map, gid);
    if (tileset != nullptr)
      wanted[static_cast<std::size_t>(tileset - map.tilesets.data())].push_back(gid -
                                                                                tileset->firstGid);
  }
  for (std::vector<std::uint64_t>& ids : wanted) {
    // isWanted() searches these lists by halves, and std::unique only removes neighbours, so
    // sorting comes first: 3, 1, 3 becomes 1, 3.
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
  // Counted before anything is opened, so the tileset that goes over the limit is never read.
  if (++loaded > MaxExternalTilesets) {
    throw std::runtime_error("the map names more than " + std::to_string(MaxExternalTilesets) +
                             " external tilesets");
  }
  const std::string& source = tileset.source;
  const std::string shown = boundedQuotedName(source);
  // front() needs a source that is not empty, which readMap() checks before the call. A colon
  // anywhere refuses the path.
  if (source.front() == '/' || source.find(':') != std::string::npos) {
    throw std::runtime_error("the external tileset " + shown +
                             " is not a path relative to the map; only such a file is read");
  }
  // The comparison is case-sensitive, so ".TSX" is refused.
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
  // Both the bytes and the identity below come from this one descriptor, so they describe the same
  // file even if the path is replaced meanwhile.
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
  // Recorded before parsing, so a file whose content is then refused is listed too.
  files.read.push_back(std::move(*identity));
  try {
    if (xml) {
      reading::parseXmlTileset(bytes, wanted, tileset);
    } else {
      reading::parseJsonTileset(bytes, wanted, tileset);
    }
  } catch (const std::runtime_error& error) {
    // The parser's message speaks only of "it", so the tileset's name is put in front.
    throw std::runtime_error("the external tileset " + shown + ": " + error.what());
  }
}

}  // namespace

// `parse` runs once or twice on the same bytes and must list the tilesets in the same order each
// time, as they are matched by index.
Map reading::readMap(const std::string& bytes, const MapFiles& files, MapParser parse) {
  // What the layers use is known once the map is read, wherever its tilesets stand in it: the
  // tiles' properties are read only then, held tilesets' from a second reading of the bytes.
  Map map = parse(bytes, nullptr);
  const WantedTiles wanted = wantedTiles(map);
  std::size_t loaded = 0;
  // Stays false when no tileset held in the map is used by the layer, which saves the second
  // reading.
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

// Throws on faulty text and so never returns a partial result. The JSON reader's finishLayer()
// catches the exception and makes it a refusal.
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
