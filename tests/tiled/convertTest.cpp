// quellon-grid convert run as a process: levels through both map formats and back, maps edited
// as a designer edits them in Tiled, and maps refused, hostile ones within a memory bound.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "level/picture.h"
#include "testFiles.h"
#include "tiledLevels.h"

namespace {

using namespace gridtooltest;
using namespace tiledtest;
using Json = nlohmann::json;

// Each string serves twice in the round trip, as the extension of the map file and as the argument
// of --to, so an entry must be valid as both.
const char* const Formats[] = {"tmj", "tmx"};
// Objects and arrays (JSON) or elements (XML) inside one another that a map may hold.
constexpr int MaxNestingDepth = 32;

// Memory convert may take on any input: a map is read whole only up to 1 MiB, nothing near what a
// map of 10^10 tiles or a 1 GB layer read whole would take.
constexpr std::uint64_t PeakBoundKiB = peakBoundKiB(64 * 1024);

// A lambda in a TEST_F body reaches the fixture through a plain Convert&, and C++ lets a derived
// class use only public members that way. That is why put is public, while jsonMap, called on the
// test itself, can stay protected.
class Convert : public TiledWork {
 public:
  // Creates the folders in the name first, as "tilesets/bricks.tsj" needs. For a name without a
  // folder the parent is the work folder itself, and creating one that exists does nothing.
  fs::path put(const std::string& name, const std::string& bytes) {
    fs::create_directories((work / name).parent_path());
    return file(name, bytes);
  }

 protected:
  // The map convert makes of the level, as JSON.
  Json jsonMap(const std::string& grid) {
    // Each call overwrites base.grid and base.tmj in the work folder, so a caller that edits the
    // returned value does not affect the next call.
    file("base.grid", grid);
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value, so they compile only
    // in functions returning void.
    EXPECT_TRUE(quietSuccess(run({"convert", "base.grid", "base.tmj"})));
    return Json::parse(testfiles::readBytes(work / "base.tmj"));
  }
};

// Takes each level through grid, map and grid again, once by file names and once by standard input
// and output. The result is compared with savedForm of the level and not with its own bytes, so a
// level may be spelled otherwise than it is saved.
TEST_F(Convert, LevelsComeBackFromEachMapFormatInTheSavedForm) {
  for (const LevelCase& level : levelCases()) {
    for (const char* format : Formats) {
      SCOPED_TRACE(std::string(level.name) + ", " + format);
      const std::string map = std::string("l.") + format;
      file("l.grid", level.grid);
      ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", map})));
      // Only the map is named on the command line; the tileset image is a second output, put
      // beside it under a fixed name.
      EXPECT_TRUE(fs::is_regular_file(work / "quellon-bricks.png"));
      ASSERT_TRUE(quietSuccess(run({"convert", map, "back.grid"})));
      EXPECT_EQ(testfiles::readBytes(work / "back.grid"), savedForm(level.grid));

      // Standard input and output: the same bytes, the format told by --to and by the map's
      // first character.
      RunOptions options;
      // The file becomes the process's standard input, which the first "-" in the arguments stands
      // for; the second "-" is standard output.
      options.input = work / "l.grid";
      // With "-" as the output there is no extension to tell the format from, hence --to.
      const Outcome printed = run({"convert", "--to", format, "-", "-"}, options);
      ASSERT_TRUE(quietSuccess(printed));
      EXPECT_EQ(printed.out, testfiles::readBytes(work / map));
      // The same options object is reused with its input now the map, so the way back reads
      // exactly the file that was compared with standard output above.
      options.input = work / map;
      const Outcome back = run({"convert", "-", "-", "--to", "grid"}, options);
      ASSERT_TRUE(quietSuccess(back));
      EXPECT_EQ(back.out, savedForm(level.grid));
    }
  }
}

// The picture's PNG bytes as cairo's own writer makes them: other bytes than quellon-grid's
// for the same pixels.
std::string cairoPng(const level::Picture& picture) {
  // Collects what cairo hands to the callback. The lambda must capture nothing to convert to the C
  // function pointer cairo takes, so the string travels through the closure pointer.
  std::string bytes;
  cairo_surface_write_to_png_stream(
      picture.surface(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Appends by length, as PNG data holds zero bytes and cairo may deliver the image in
        // several pieces.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  return bytes;
}

// The pixels of the PNG bytes as an ARGB32 picture, `change` done to each pixel (0xAARRGGBB,
// premultiplied) at (x, y).
level::Picture withAlpha(const std::string& png,
                         const std::function<void(int x, int y, std::uint32_t& pixel)>& change) {
  // Decodes the bytes, then copies pixel by pixel into a new surface that has an alpha channel. An
  // empty `change` gives the same opaque picture in another pixel format.
  const level::Picture from = level::decodePng(png);
  level::Picture to(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, from.width(), from.height()));
  unsigned char* data = cairo_image_surface_get_data(to.surface());
  // Rows are stride bytes apart, which cairo may make more than 4 * width, so the address of a
  // pixel is computed from the stride.
  const int stride = cairo_image_surface_get_stride(to.surface());
  for (int y = 0; y < from.height(); ++y) {
    for (int x = 0; x < from.width(); ++x) {
      // The OR makes the pixel fully opaque before `change` sees it, so a pixel left alone keeps
      // its colour.
      std::uint32_t pixel = 0xff000000u | from.pixel(x, y);
      change(x, y, pixel);
      // memcpy stores the 32-bit value in the machine's own byte order, as cairo keeps ARGB32,
      // without treating the byte pointer as a pointer to integers.
      std::memcpy(data + y * stride + 4 * x, &pixel, sizeof pixel);
    }
  }
  // The pixels were written behind cairo's back; cairo requires this call before it uses the
  // surface again, here to encode it.
  cairo_surface_mark_dirty(to.surface());
  return to;
}

// The tileset image beside a map is left alone, never written nor renamed over, when the file
// there holds its pixels, whatever bytes encode them; one with other pixels or that is no whole
// image is replaced, and the user told; a link, a folder or a file of two hard links at the name
// is refused, as the writer refuses them, and nothing is converted.
TEST_F(Convert, TheTilesetImageIsWrittenOnlyWhenItsPixelsDiffer) {
  file("l.grid", gridText(everyBrick()));
  // The reference image is drawn in a folder of its own, so the folders of the cases below start
  // without one.
  fs::create_directory(work / "first");
  ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", "first/l.tmj"})));
  const std::string drawn = testfiles::readBytes(work / "first" / "quellon-bricks.png");
  const std::string sameByCairo = cairoPng(level::decodePng(drawn));
  // Guards the table below: were the two encoders to give the same bytes, the case "the same
  // pixels in other bytes" would only repeat the first one.
  ASSERT_NE(sameByCairo, drawn);
  const std::string replaced = "quellon-grid: warning: replaced '";
  const std::string refused = "quellon-grid: error: cannot write '";
  // The returned lambda holds a copy of the bytes, since it runs in the loop, long after the
  // argument of this call is gone.
  const auto put = [](const std::string& bytes) {
    return [bytes](const fs::path& atlas) { testfiles::writeBytes(atlas, bytes); };
  };
  // Encodes at once, while the table is built, and keeps only the PNG bytes; the picture may be a
  // temporary.
  const auto encoded = [](const level::Picture& picture) {
    return
        [bytes = cairoPng(picture)](const fs::path& atlas) { testfiles::writeBytes(atlas, bytes); };
  };
  // One row is one state of the name quellon-bricks.png before a conversion. status and kept are
  // separate because a refusal (2) also keeps what is there, while a success (0) may keep it or
  // replace it.
  const struct {
    const char* name;
    // Puts what the folder holds at the name before the conversion.
    std::function<void(const fs::path& atlas)> make;
    int status;
    // Whether the file at the name is left alone; else, on success, it holds the drawn image.
    bool kept;
    // Only the start of standard error is compared, as the path follows it. Empty means that
    // standard error must be empty too.
    std::string errStart;
  } cases[] = {
      {"the same bytes", put(drawn), 0, true, ""},
      {"the same pixels in other bytes", put(sameByCairo), 0, true, ""},
      {"the same pixels with an alpha channel",
       encoded(withAlpha(drawn, [](int, int, std::uint32_t&) {})), 0, true, ""},
      {"one pixel of another colour",
       encoded(withAlpha(drawn,
                         [](int x, int y, std::uint32_t& pixel) {
                           // Flips the lowest bit of blue in one pixel, the smallest change of
                           // colour there is, so a comparison with any tolerance would fail this
                           // case.
                           if (x == 100 && y == 30) pixel ^= 0x000001u;
                         })),
       0, false, replaced},
      // Its colour, premultiplied, is the atlas's.
      {"one pixel translucent",
       encoded(withAlpha(drawn,
                         [done = false](int, int, std::uint32_t& pixel) mutable {
                           // Takes the first pixel whose channels are all below 0x80, since a
                           // premultiplied channel may not exceed its alpha, which becomes 0x80
                           // here. `done` lives in the lambda, hence mutable, and stops after one
                           // pixel.
                           if (done || (pixel & 0x808080u) != 0) return;
                           // The three colour bytes stay as they were and only alpha drops from
                           // 0xff to 0x80, so a comparison that looked at colour alone would take
                           // the images for equal.
                           pixel = 0x80000000u | (pixel & 0xffffffu);
                           done = true;
                         })),
       0, false, replaced},
      {"the image cut short", put(drawn.substr(0, drawn.size() - 40)), 0, false, replaced},
      {"no image", put("stale"), 0, false, replaced},
      {"a symbolic link to the same bytes",
       [&](const fs::path& atlas) {
         // The link is relative and so resolves in the case's own folder. Its target holds the
         // right pixels, so the refusal can only come from its being a link.
         testfiles::writeBytes(atlas.parent_path() / "linked.png", drawn);
         fs::create_symlink("linked.png", atlas);
       },
       2, true, refused},
      {"a folder", [](const fs::path& atlas) { fs::create_directory(atlas); }, 2, true, refused},
      {"a file of two hard links holding the same bytes",
       [&](const fs::path& atlas) {
         // The twin is a second name of the same file, which raises the link count to two while
         // the pixels stay right.
         testfiles::writeBytes(atlas, drawn);
         fs::create_hard_link(atlas, atlas.parent_path() / "twin.png");
       },
       2, true, refused},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts from 1 in table order: the first case gets case1, the symbolic link, eighth in the
    // table, case8.
    const std::string folder = "case" + std::to_string(++index);
    fs::create_directory(work / folder);
    const fs::path atlas = work / folder / "quellon-bricks.png";
    c.make(atlas);
    // An old time, which any write would change.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // NOFOLLOW stamps a link itself and not the file it leads to, matching the lstat calls that
    // read the time back.
    ASSERT_EQ(::utimensat(AT_FDCWD, atlas.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(atlas.c_str(), &before), 0);
    // symlink_status does not follow links, so `held` stays empty for the link as for the folder,
    // and the comparison of bytes below is skipped for both.
    const std::string held = fs::is_regular_file(fs::symlink_status(atlas))
                                 ? testfiles::readBytes(atlas)
                                 : std::string();
    const Outcome outcome = run({"convert", "l.grid", folder + "/l.tmx"});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // Nothing at all on standard error when nothing is expected.
    EXPECT_EQ(c.errStart.empty() ? outcome.err : outcome.err.substr(0, c.errStart.size()),
              c.errStart)
        << outcome.err;
    // The map is there exactly when the command succeeded: a refused image must stop the map too,
    // not leave one without its tileset image.
    EXPECT_EQ(fs::exists(work / folder / "l.tmx"), c.status == 0);
    struct stat after {};
    ASSERT_EQ(::lstat(atlas.c_str(), &after), 0);
    if (c.kept) {
      // The same inode rules out a new file renamed over the old one, and the unchanged old time
      // rules out a write in place; neither check alone would show both.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      // Empty for the link and the folder, which have no bytes of their own to compare; the link's
      // target is checked after the loop.
      if (!held.empty()) {
        EXPECT_EQ(testfiles::readBytes(atlas), held);
      }
    } else {
      // Another inode means that a new file took the name; truncating and rewriting the old one
      // would keep the inode and fail here.
      EXPECT_NE(after.st_ino, before.st_ino);
      EXPECT_EQ(testfiles::readBytes(atlas), drawn);
    }
  }
  // case8 is the symbolic link's place in the table, so a case inserted before it changes this
  // number. The check shows that nothing was written through the link.
  EXPECT_EQ(testfiles::readBytes(work / "case8" / "linked.png"), drawn);
}

// The tile id of a brick in the map's tileset, by its properties.
int tileIdOf(const Json& map, std::uint32_t category, std::uint32_t subCategory) {
  // Relies on the order in which convert writes the properties: category first, subCategory
  // second. The values are compared with numbers, so a property stored as a string would not
  // match.
  for (const Json& tile : map["tilesets"][0]["tiles"]) {
    const Json& properties = tile["properties"];
    if (properties[0]["value"] == category && properties[1]["value"] == subCategory)
      return tile["id"].get<int>();
  }
  // Records a failure but goes on. Where the caller adds 1 to the result, -1 becomes gid 0, an
  // empty cell, so the comparison of the grids fails as well.
  ADD_FAILURE() << "no tile for " << category << ":" << subCategory;
  return -1;
}

// Each case edits the map and, side by side, the cells expected from it; an edit that leaves
// `cells` alone claims that the level is unchanged. The grid converted back must equal gridText of
// those cells byte for byte.
TEST_F(Convert, EditsMadeInTheMapComeBackAsTheRightBricks) {
  struct EditCase {
    const char* what;
    // Edits the map (and may write files beside it) and the cells it should hold.
    std::function<void(Json& map, Cells& cells, Convert& test)> edit;
  };
  const EditCase cases[] = {
      {"a tile changed to another brick's tile",
       [](Json& map, Cells& cells, Convert&) {
         // A cell holds the tile's id plus the tileset's firstgid, which is 1 here. Cells lie row
         // by row, so index 0 is row 0, column 0.
         map["layers"][0]["data"][0] = tileIdOf(map, 1, 2) + 1;
         cells[{0, 0}] = {1, 2};
       }},
      {"a tile erased",
       [](Json& map, Cells& cells, Convert&) {
         // A gid of 0 is an empty cell. Index 1 is row 0, column 1, the key erased below.
         map["layers"][0]["data"][1] = 0;
         cells.erase({0, 1});
       }},
      {"the tileset reordered",
       [](Json& map, Cells&, Convert&) {
         Json& tileset = map["tilesets"][0];
         const int count = tileset["tilecount"].get<int>();
         // Mirrors the ids, and the cells below follow: with 10 tiles, id 0 becomes 9 and its gid
         // 1 becomes 10 - 1 + 1 = 10. The level stays the same, so convert must go by the tiles'
         // properties and not by their ids.
         for (Json& tile : tileset["tiles"]) tile["id"] = count - 1 - tile["id"].get<int>();
         for (Json& gid : map["layers"][0]["data"])
           if (gid != 0) gid = count - gid.get<int>() + 1;
       }},
      {"the tileset extended with a tile of a brick it has",
       [](Json& map, Cells& cells, Convert&) {
         Json& tileset = map["tilesets"][0];
         // Uses the id as an index, which holds because convert lists the tiles in order of id
         // from 0.
         Json copy = tileset["tiles"][tileIdOf(map, 7, 1)];
         // Ids run from 0 to tilecount - 1, so tilecount is the first free one.
         copy["id"] = tileset["tilecount"];
         // Index 299 is 14 * 20 + 19, the last cell, row 14, column 19. The gid is the new id plus
         // 1 and must be computed before tilecount is raised on the next line.
         map["layers"][0]["data"][299] = tileset["tilecount"].get<int>() + 1;
         tileset["tilecount"] = tileset["tilecount"].get<int>() + 1;
         tileset["tiles"].push_back(copy);
         cells[{14, 19}] = {7, 1};
       }},
      {"the tileset moved to a file of its own",
       [](Json& map, Cells&, Convert& test) {
         Json tileset = map["tilesets"][0];
         // firstgid belongs to the map's reference and not to a tileset file, so it is dropped
         // here and given again in the entry that names the file.
         tileset.erase("firstgid");
         tileset["type"] = "tileset";
         test.put("tilesets/bricks.tsj", tileset.dump());
         map["tilesets"][0] = {{"firstgid", 1}, {"source", "tilesets/bricks.tsj"}};
       }},
      {"a layer in base64",
       [](Json& map, Cells&, Convert&) {
         // Tiled's base64 layers hold each gid as four bytes, lowest first: gid 1 is 01 00 00 00.
         std::string bytes;
         for (const Json& gid : map["layers"][0]["data"]) {
           const std::uint32_t value = gid.get<std::uint32_t>();
           for (int shift = 0; shift < 32; shift += 8)
             bytes.push_back(char((value >> shift) & 0xff));
         }
         static const char* const Digits =
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
         std::string text;
         // 300 cells make 1200 bytes, a multiple of 3, so the reads at + 1 and at + 2 stay in
         // range and the text needs no '=' padding.
         for (std::size_t at = 0; at < bytes.size(); at += 3) {
           // The cast to uint8_t comes first, as a char above 0x7f may be negative and would
           // spread its sign over the other bytes. The 24 bits are then cut into four digits of 6
           // bits.
           const std::uint32_t group = std::uint32_t(std::uint8_t(bytes[at])) << 16 |
                                       std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
                                       std::uint32_t(std::uint8_t(bytes[at + 2]));
           for (int shift = 18; shift >= 0; shift -= 6)
             text.push_back(Digits[(group >> shift) & 63]);
         }
         // The array becomes a string, and the encoding set with it tells the reader how to take
         // that string.
         map["layers"][0]["data"] = text;
         map["layers"][0]["encoding"] = "base64";
       }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are built anew for each case, so edits do not add up.
    Cells cells = everyBrick();
    Json map = jsonMap(gridText(cells));
    c.edit(map, cells, *this);
    file("edited.tmj", map.dump(1));
    const Outcome result = run({"convert", "edited.tmj", "edited.grid"});
    ASSERT_TRUE(quietSuccess(result));
    EXPECT_EQ(testfiles::readBytes(work / "edited.grid"), gridText(cells));
  }
}

// A JSON map of the level convert made, edited.
using JsonEdit = std::function<void(Json&)>;

// One input convert must refuse. It is made from `edit` when that is set, else from `bytes`; the
// rows are filled by position, so the order of the fields matters.
struct RefusedCase {
  const char* what;
  // The input: a grid file, a JSON map made by editing the level's map, or given bytes.
  std::string name;
  // When set, `bytes` is ignored and the level's own map is edited, so the edit is the one thing
  // wrong with the input.
  JsonEdit edit;
  std::string bytes;
  // Files beside it: a name and bytes, a name ending in '/' being a folder; a size over the
  // bytes makes the file that large (sparse).
  std::vector<std::pair<std::string, std::string>> beside;
  // 0 leaves the input as long as its bytes.
  std::uint64_t size = 0;
  int status = 1;
  // Looked for anywhere in standard error, so a row may give just the telling part.
  std::string message;
};

// A map's first bytes, a member holding `depth` arrays one inside another, then its end.
std::string deepJson(int depth) {
  // A depth of 2 gives {"width": 20, "deep": [[]]}; the object itself adds one more level to the
  // count.
  return "{\"width\": 20, \"deep\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// The elements inside the map element (the map's own attributes given), `depth` deep.
std::string deepXml(int depth) {
  // A depth of 2 gives <a><a></a></a> inside the map element, which itself counts as one more.
  std::string xml = "<map width=\"20\" height=\"15\" tilewidth=\"48\" tileheight=\"48\">";
  for (int i = 0; i < depth; ++i) xml += "<a>";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  return xml + "</map>";
}

// Each entity repeats the one before ten times: a is 10 characters, b 100 and c 1000. The expected
// refusal names the document type declaration, not what the entities expand to. One case uses the
// same text as an external tileset.
const char* const Laughs =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE map [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
    "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n"
    "<map orientation=\"&c;\" width=\"20\" height=\"15\" tilewidth=\"48\" tileheight=\"48\"/>\n";

// The entity stands for a local file. The expected message is again about the declaration, so the
// refusal does not depend on whether that file can be read.
const char* const ExternalEntity =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE map [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
    "<map orientation=\"&x;\" width=\"20\" height=\"15\" tilewidth=\"48\" tileheight=\"48\"/>\n";

// The source goes into the attribute as it is, so it must hold no quote, ampersand or angle
// bracket. The layer has no cells, as the callers expect a refusal over the tileset.
std::string xmlMapNaming(const std::string& source) {
  return "<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" width=\"20\" height=\"15\" "
         "tilewidth=\"48\" tileheight=\"48\"><tileset firstgid=\"1\" source=\"" +
         source + "\"/><layer name=\"Bricks\" width=\"20\" height=\"15\"><data encoding=\"csv\">" +
         "</data></layer></map>\n";
}

TEST_F(Convert, RefusedInputsWriteNothingAndStayWithinMemory) {
  const std::string level = gridText(everyBrick());
  // Index 2 is row 0, column 2, the place the messages name. Tiled keeps flips and rotations in
  // the highest bits of a gid, so 0x80000001 is gid 1 with a flip bit set.
  const auto setGid = [](std::uint64_t gid) {
    return [gid](Json& map) { map["layers"][0]["data"][2] = gid; };
  };
  const Json object = {{"type", "objectgroup"}, {"name", "Enemies"}, {"objects", Json::array()}};
  const RefusedCase cases[] = {
      {"a brick the catalogue does not list",
       "l.grid",
       {},
       "0 0 1 0\n3 4 9 0\n",
       {},
       0,
       1,
       "l.grid:2:5: error: brick 9:0 at row 3, column 4 is no brick of the catalogue; a map has no "
       "tile for it [unknown-brick]\n    2 | 3 4 9 0\n      |     ^~~\n"},
      {"a line the editor refuses",
       "l.grid",
       {},
       "0 0 1 0\nnot a cell\n",
       {},
       0,
       1,
       "l.grid: error: not converted: the editor cannot open it"},
      {"a level that cannot be opened", "gone.grid", {}, "", {}, 0, 2, "[cannot-open]"},
      {"other dimensions",
       "m.tmj",
       [](Json& m) { m["width"] = 30; },
       "",
       {},
       0,
       1,
       "the map is 30 x 15 tiles; a level is 20 x 15"},
      {"another tile size",
       "m.tmj",
       [](Json& m) { m["tilewidth"] = 32; },
       "",
       {},
       0,
       1,
       "the map's tiles are 32 x 48 pixels; a level's are 48 x 48"},
      {"a flipped tile",
       "m.tmj",
       setGid(0x80000001u),
       "",
       {},
       0,
       1,
       "layer 'Bricks', row 0, column 2 (x 2, y 0 in Tiled): the tile is flipped or rotated"},
      {"a rotated tile",
       "m.tmj",
       setGid(0x20000003u),
       "",
       {},
       0,
       1,
       "row 0, column 2 (x 2, y 0 in Tiled): the tile is flipped or rotated"},
      {"a tile rotated as on a hexagonal map",
       "m.tmj",
       setGid(0x10000001u),
       "",
       {},
       0,
       1,
       "row 0, column 2 (x 2, y 0 in Tiled): the tile is flipped or rotated"},
      {"a tile of another tileset",
       "m.tmj",
       [](Json& m) {
         // Cell value 101 less this firstgid of 100 is tile 1, the number the message gives.
         m["tilesets"].push_back({{"firstgid", 100}, {"name", "trees"}, {"tilecount", 4}});
         m["layers"][0]["data"][2] = 101;
       },
       "",
       {},
       0,
       1,
       "row 0, column 2 (x 2, y 0 in Tiled): tile 1 of the tileset 'trees' is no brick: it lacks "
       "the tile "
       "properties category, subCategory and name"},
      {"tile properties naming no brick",
       "m.tmj",
       [](Json& m) { m["tilesets"][0]["tiles"][0]["properties"][2]["value"] = "Purple brick"; },
       "",
       {},
       0,
       1,
       "row 0, column 0 (x 0, y 0 in Tiled): tile 0 of the tileset 'quellon-bricks' names category "
       "'1', "
       "sub-category '0' and name 'Purple brick', which is no brick of the catalogue"},
      {"an object layer",
       "m.tmj",
       [&object](Json& m) { m["layers"].push_back(object); },
       "",
       {},
       0,
       1,
       "layer 'Enemies' is an object layer; a level is one tile layer and nothing else"},
      {"two tile layers",
       "m.tmj",
       [](Json& m) { m["layers"].push_back(m["layers"][0]); },
       "",
       {},
       0,
       1,
       "the map has 2 tile layers, 'Bricks' and 'Bricks'; a level is one"},
      {"a compressed layer",
       "m.tmj",
       [](Json& m) {
         m["layers"][0]["data"] = "eJxjYBgFo2AUjIJRMAAAAP//";
         m["layers"][0]["encoding"] = "base64";
         // The expected message quotes this value.
         m["layers"][0]["compression"] = "zlib";
       },
       "",
       {},
       0,
       1,
       "layer 'Bricks': its data is compressed with 'zlib'"},
      {"an infinite map",
       "m.tmj",
       [](Json& m) { m["infinite"] = true; },
       "",
       {},
       0,
       1,
       "the map is infinite"},
      {"no JSON", "m.tmj", {}, "{\"width\": 20,", {}, 0, 1, "it is not JSON"},
      {"a map of 100,000 x 100,000 tiles",
       "m.tmj",
       [](Json& m) {
         // The map and its layer are enlarged alike so that they agree with each other, while the
         // data keeps its 300 cells. Setting aside room for the stated 10^10 tiles would break the
         // memory bound.
         m["width"] = 100000;
         m["height"] = 100000;
         m["layers"][0]["width"] = 100000;
         m["layers"][0]["height"] = 100000;
       },
       "",
       {},
       0,
       1,
       "the map is 100000 x 100000 tiles"},
      {"a 1 GB layer (JSON)",
       "big.tmj",
       {},
       "{\"width\":20,\"height\":15,\"layers\":[{\"type\":\"tilelayer\",\"data\":[",
       {},
       std::uint64_t{1} << 30,
       1,
       "the map is larger than 1048576 bytes"},
      {"a 1 GB layer (XML)",
       "big.tmx",
       {},
       "<map width=\"20\" height=\"15\"><layer><data encoding=\"csv\">",
       {},
       std::uint64_t{1} << 30,
       1,
       "the map is larger than 1048576 bytes"},
      {"deeply nested JSON",
       "m.tmj",
       {},
       deepJson(100000),
       {},
       0,
       1,
       "its JSON nests deeper than 32 levels"},
      {"deeply nested XML",
       "m.tmx",
       {},
       deepXml(100000),
       {},
       0,
       1,
       "its XML nests deeper than 32 elements"},
      {"entities in XML", "m.tmx", {}, Laughs, {}, 0, 1, "it has a document type declaration"},
      {"an external entity in XML",
       "m.tmx",
       {},
       ExternalEntity,
       {},
       0,
       1,
       "it has a document type declaration"},
      {"an external tileset by an absolute path",
       "m.tmx",
       {},
       xmlMapNaming("/dev/zero"),
       {},
       0,
       1,
       "the external tileset '/dev/zero' is not a path relative to the map"},
      {"an external tileset on the network",
       "m.tmx",
       {},
       xmlMapNaming("http://quellon.example/t.tsx"),
       {},
       0,
       1,
       "is not a path relative to the map"},
      {"an external tileset linking to a device",
       "m.tmx",
       {},
       xmlMapNaming("zero.tsx"),
       {{"zero.tsx", "symbolic link to /dev/zero"}},
       0,
       1,
       "cannot read the external tileset 'zero.tsx': it leads outside the map's folder"},
      {"an external tileset that is a folder",
       "m.tmx",
       {},
       xmlMapNaming("t.tsx"),
       {{"t.tsx/", ""}},
       0,
       1,
       "cannot read the external tileset 't.tsx': it is a directory"},
      {"an external tileset too large",
       "m.tmx",
       {},
       xmlMapNaming("t.tsx"),
       {{"t.tsx", "<tileset>"}},
       0,
       1,
       "cannot read the external tileset 't.tsx': it is larger"},
      {"an external tileset with entities",
       "m.tmx",
       {},
       xmlMapNaming("t.tsx"),
       {{"t.tsx", Laughs}},
       0,
       1,
       "the external tileset 't.tsx': it has a document type declaration"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const RefusedCase& c = cases[i];
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so the checks that nothing was written cannot be upset by an
    // earlier case. jsonMap goes on using the fixture's work folder.
    const testfiles::TempDir folder;
    const auto write = [&folder](const std::string& name, const std::string& bytes) {
      testfiles::writeBytes(folder / name, bytes);
    };
    // An empty std::function tests false, which is how the rows written with {} fall through to
    // their bytes.
    if (c.edit) {
      Json map = jsonMap(level);
      c.edit(map);
      write(c.name, map.dump());
    } else if (c.name != "gone.grid") {
      write(c.name, c.bytes);
    }
    for (const auto& [name, bytes] : c.beside) {
      // Bytes that start with this text are an instruction and not contents: what follows it is
      // the link's target.
      const std::string link = "symbolic link to ";
      if (name.back() == '/') {
        fs::create_directories(folder / name);
      } else if (bytes.rfind(link, 0) == 0) {
        fs::create_symlink(bytes.substr(link.size()), folder / name);
      } else {
        write(name, bytes);
      }
    }
    // A tileset past the bound: the bytes given, then a sparse hole.
    if (c.size != 0 || (!c.beside.empty() && c.beside[0].second == "<tileset>")) {
      // c.size enlarges the input itself, here to 1 GiB. Otherwise a first file beside the map
      // holding exactly "<tileset>" grows to 2 MiB, twice the 1 MiB limit. The added part is a
      // hole that reads as zeros.
      const fs::path sparse = folder / (c.size != 0 ? c.name : c.beside[0].first);
      fs::resize_file(sparse, c.size != 0 ? c.size : std::uint64_t{2} << 20);
    }
    // The input's name decides the direction: a grid is converted to a map, anything else to a
    // grid.
    const bool toMap = c.name.find(".grid") != std::string::npos;
    const std::string output = toMap ? "out.tmj" : "out.grid";
    const Outcome result =
        runProgram(QUELLON_GRID_EXE, {"--data", QUELLON_RUNTIME_DIR, "convert", c.name, output},
                   folder.path());
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(folder / output));
    // A conversion to a map also writes the image, so a refusal must leave neither output.
    EXPECT_FALSE(fs::exists(folder / "quellon-bricks.png"));
    // Checked for every case and not only the large ones, so an ordinary refusal must keep to the
    // bound too.
    EXPECT_LT(result.peakKiB, PeakBoundKiB) << "peak memory in KiB";
  }
}

// The nesting bound is exact in both formats: a level's map holding something nested as deep as
// the bound allows converts, one level deeper is refused.
TEST_F(Convert, NestingUpToTheBoundIsReadAndDeeperRefused) {
  const std::string level = gridText(everyBrick());
  file("l.grid", level);
  ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", "l.tmx"})));
  // Both texts come from convert itself, so the nesting added below is the only difference from a
  // map known to convert.
  const std::string xml = testfiles::readBytes(work / "l.tmx");
  const std::string json = jsonMap(level).dump();
  // Both depths and the number in the messages below are written out, so a change of
  // MaxNestingDepth has to be made here as well.
  for (const int depth : {32, 33}) {
    // The map's own object or element is one level; inside it, depth - 1 more.
    const int inside = depth - 1;
    std::string deepXmlMap = xml;
    std::string chain;
    for (int i = 0; i < inside; ++i) chain += "<a>";
    for (int i = 0; i < inside; ++i) chain += "</a>";
    // Inserting before the last closing tag makes the chain a child of the map element: at depth
    // 32 that is the map and 31 elements.
    deepXmlMap.insert(deepXmlMap.rfind("</map>"), chain);
    // Drops the object's closing brace, adds one more member and closes the object again; the
    // object and 31 arrays make 32.
    const std::string deepJsonMap = json.substr(0, json.rfind('}')) +
                                    ",\"deep\":" + std::string(inside, '[') +
                                    std::string(inside, ']') + "}";
    const struct {
      const char* name;
      std::string bytes;
      const char* refusal;
    } maps[] = {{"deep.tmx", deepXmlMap, "its XML nests deeper than 32 elements"},
                {"deep.tmj", deepJsonMap, "its JSON nests deeper than 32 levels"}};
    for (const auto& map : maps) {
      SCOPED_TRACE(std::string(map.name) + ", " + std::to_string(depth) + " deep");
      file(map.name, map.bytes);
      // A back.grid left by an earlier round would fail the check that a refusal writes nothing,
      // and could hide a conversion that wrote nothing.
      fs::remove(work / "back.grid");
      const Outcome result = run({"convert", map.name, "back.grid"});
      if (depth == MaxNestingDepth) {
        ASSERT_TRUE(quietSuccess(result));
        // The added elements or arrays mean nothing to a level, so they must be passed over
        // without changing it.
        EXPECT_EQ(testfiles::readBytes(work / "back.grid"), savedForm(level));
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(map.refusal), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(work / "back.grid"));
      }
    }
  }
}

}  // namespace
