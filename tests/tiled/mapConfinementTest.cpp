// quellon-grid convert given the maps of a cloned repository that an attacker wrote: tilesets
// that lead out of the map's folder to the user's secrets, files that are no tilesets, outputs
// that are files it read, maps and tilesets made to take time or memory, and standard input past
// the bounds. Each ends with its message and status in bounded memory, prints nothing of a file
// outside the repository and changes none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "testFiles.h"
#include "tiledLevels.h"

namespace {

using namespace gridtooltest;
using namespace tiledtest;
using Json = nlohmann::json;
using testfiles::readBytes;
using testfiles::writeBytes;

// Memory convert may take whatever the maps: a map or tileset is held whole only up to 1 MiB.
constexpr std::uint64_t PeakBoundKiB = peakBoundKiB(64 * 1024);
// The 1048576 bytes of the message about maps that are too large. The builders below fill their
// files to just under it, so what they test is the content and not the size.
constexpr std::size_t MapBytes = std::size_t{1} << 20;
// What the user's secrets hold, one in the environment: none of it may be printed.
const char* const Secrets[] = {"SECRET-TOKEN-123", "S3CR3T", "hunter2", "ENV-SECRET-42"};
// Put into the environment of the process in each case. The part after '=' is the last of the
// Secrets, so printing the environment would be noticed.
const char* const SecretEnvironment = "QUELLON_TEST_SECRET=ENV-SECRET-42";

// A case's folders: the repository, the working folder, whose maps are in maps/; beside it the
// user's secrets.
struct Folders {
  // The process runs here, which is why the arguments say maps/m.tmj. From maps/ the secrets are
  // at ../../secret.
  fs::path repo;
  fs::path secret;
  fs::path maps() const { return repo / "maps"; }
};

// A full level, its maps as convert writes them, and the grid file they convert back to.
struct LevelMaps {
  // The three are forms of one level. The cases receive them as const and edit copies, so no case
  // changes the input of another.
  Json json;
  std::string xml;
  std::string grid;
};

// The level's JSON map with its tileset named instead as the external file `source`.
std::string mapNaming(const LevelMaps& level, const std::string& source, int times = 1,
                      std::uint64_t tilesEach = 0) {
  // Replaces the embedded tileset by `times` references to the source, the firstgids `tilesEach`
  // apart. The defaults give a single reference with firstgid 1, the one the cells were written
  // for.
  Json map = level.json;
  map["tilesets"] = Json::array();
  for (int i = 0; i < times; ++i)
    map["tilesets"].push_back({{"firstgid", 1 + i * tilesEach}, {"source", source}});
  return map.dump();
}

std::string xmlMapNaming(const LevelMaps& level, const std::string& source) {
  // Cuts from " <tileset" through the closing tag and its newline, and puts one empty element in
  // their place. This depends on how convert indents its XML: if the start is not found, replace
  // throws.
  std::string xml = level.xml;
  const std::size_t start = xml.find(" <tileset");
  const std::string end = "</tileset>\n";
  xml.replace(start, xml.find(end) + end.size() - start,
              " <tileset firstgid=\"1\" source=\"" + source + "\"/>\n");
  return xml;
}

// The level's tileset as a file of its own, as Tiled saves one.
Json levelTileset(const LevelMaps& level) {
  // firstgid is the map's business and has no place in a tileset file; the tiles with their
  // properties stay as they are.
  Json tileset = level.json["tilesets"][0];
  tileset.erase("firstgid");
  tileset["type"] = "tileset";
  return tileset;
}

// A tileset of about 1 MiB whose tiles are the level's bricks over and over; `tiles` gets their
// count.
std::string denseTileset(const LevelMaps& level, std::uint64_t& tiles) {
  const Json& bricks = level.json["tilesets"][0]["tiles"];
  std::string list;
  // The loop ends at the first tile that no longer fits, so `tiles` is then the number of tiles
  // added and their ids run from 0 to tiles - 1.
  for (tiles = 0;; ++tiles) {
    // Goes round the level's bricks, so every tile names a real brick and a map that uses any of
    // them converts.
    Json tile = bricks[tiles % bricks.size()];
    tile["id"] = tiles;
    const std::string text = tile.dump();
    // The 100 bytes kept back cover the comma and the text put around the list, 44 characters, so
    // the file ends below the limit.
    if (list.size() + text.size() + 100 > MapBytes) break;
    list += (tiles == 0 ? "" : ",") + text;
  }
  return R"({"name":"dense","type":"tileset","tiles":[)" + list + "]}";
}

// A map naming external tilesets of `tiles` tiles each, its cells spread over all of them.
std::string mapOfTilesets(const LevelMaps& level, const std::vector<std::string>& sources,
                          std::uint64_t tiles) {
  // The firstgids lie `tiles` apart, so the id ranges join without gap or overlap: with 5000 tiles
  // each they are 1, 5001, 10001 and so on.
  Json map = level.json;
  map["tilesets"] = Json::array();
  for (std::size_t i = 0; i < sources.size(); ++i)
    map["tilesets"].push_back({{"firstgid", 1 + i * tiles}, {"source", sources[i]}});
  Json& data = map["layers"][0]["data"];
  // The remainder plus 1 keeps each gid between 1 and the last tile, so no cell is empty. The step
  // scatters neighbours: with 16 tilesets of 5000 tiles, cell 1 gets gid 7920, tile 2919 of the
  // second tileset.
  for (std::size_t cell = 0; cell < data.size(); ++cell)
    data[cell] = 1 + (cell * 7919) % (sources.size() * tiles);
  return map.dump();
}

// One run in a repository of its own. The fields after `output` have defaults, so a row states
// them only as far as it needs them.
struct ConfinementCase {
  const char* name;
  // Makes the files of the repository (and any beside it).
  std::function<void(const Folders&, const LevelMaps&)> setup;
  // quellon-grid's arguments after --data; or, when `shell` is given, a command for sh run in
  // the repository, "$0" being quellon-grid and "$1" the runtime tree.
  std::vector<std::string> args;
  // Empty means that `args` are run directly. The shell is for what a plain start cannot give:
  // input through a pipe, or output cut down by another program.
  std::string shell;
  // For a shell command this is the status of the last program of the pipe. The case ending in
  // tail therefore expects 0 and finds quellon-grid's own status in the text it prints.
  int status;
  // Present in standard error, or standard output for a shell command.
  std::string has;
  // The output, written only on success; and its bytes then, when given.
  std::string output;
  // Empty means that the output must exist but its bytes are not compared.
  std::string written = {};
  // Files of the repository that keep their bytes.
  std::vector<std::string> unchanged = {};
  // Standard input, a file of the repository.
  std::string input = {};
};

class MapConfinement : public TiledWork {
 protected:
  // Makes the level's maps with convert itself, before any case runs, so the cases start from maps
  // known to be accepted. EXPECT is used because the function returns a value.
  LevelMaps levelMaps() {
    LevelMaps level;
    level.grid = gridText(fullLevel());
    file("l.grid", level.grid);
    EXPECT_TRUE(quietSuccess(run({"convert", "l.grid", "l.tmj"})));
    EXPECT_TRUE(quietSuccess(run({"convert", "l.grid", "l.tmx"})));
    level.json = Json::parse(readBytes(work / "l.tmj"));
    level.xml = readBytes(work / "l.tmx");
    return level;
  }
};

// The user's secrets beside the repository.
void writeSecrets(const fs::path& secret) {
  // Two of the files are shaped as tilesets with secrets for names and categories. The messages
  // about bricks quote those, so a tileset read from here would show its secret in the output;
  // plain.json is no JSON at all.
  fs::create_directories(secret);
  writeBytes(secret / "creds.json",
             R"({"name":"SECRET-TOKEN-123","tiles":[{"id":0,"properties":[)"
             R"({"name":"category","value":"S3CR3T"},{"name":"subCategory","value":"1"},)"
             R"({"name":"name","value":"S3CR3T"}]}]})");
  writeBytes(secret / "plain.json", "PASSWORD=hunter2\nmore secrets\n");
  writeBytes(secret / "t.tsx",
             "<tileset name=\"SECRET-TOKEN-123\"><tile id=\"0\"><properties>"
             "<property name=\"category\" value=\"S3CR3T\"/></properties></tile></tileset>");
}

// The bytes of every file below the folder, by path.
std::map<std::string, std::string> contents(const fs::path& folder) {
  // Keyed by path, so comparing two of these maps shows a file added or removed as well as one
  // changed.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = readBytes(entry.path());
  return files;
}

// Each case gets new folders, sets up its files, runs once and is then held to the same checks:
// status, message, memory, amount of output, no secret printed, none changed, and an output only
// on success.
TEST_F(MapConfinement, HostileMapsAndTilesetsEndWithOneMessageInBoundedMemory) {
  const LevelMaps level = levelMaps();
  const std::string outside = ": it leads outside the map's folder";
  const std::string tooLarge = "the map is larger than 1048576 bytes";
  // The grid files on standard input: 131,073 lines whose first and last set cells of their own.
  std::string lines = "0 0 1 0\n";
  // 8 bytes for the first line, 131071 * 8 for these and 10 for the last make 1048586, ten bytes
  // more than 1 MiB. A grid may be that long on standard input, while a map may not.
  for (int i = 0; i < 131071; ++i) lines += "5 5 1 1\n";
  lines += "14 19 1 2\n";
  // The many lines for cell 5, 5 come down to one brick. The first and the last line have cells of
  // their own, so losing either end of the input would show.
  const std::string linesKept = gridText({{{0, 0}, {1, 0}}, {{5, 5}, {1, 1}}, {{14, 19}, {1, 2}}});
  std::string objectLayers =
      R"({"width":20,"height":15,"tilewidth":48,"tileheight":48,"orientation":"orthogonal","layers":[{})";
  // Starts at 1 for the object already in the text and then counts each one added, so the expected
  // note can give the exact number of problems.
  std::size_t emptyObjects = 1;
  for (; objectLayers.size() + 10 < MapBytes; ++emptyObjects) objectLayers += ",{}";
  objectLayers += "]}";
  // Under the sanitizers, whose own bookkeeping of the memory freed grows with the allocations
  // up to hundreds of megabytes, a 32nd as large.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t BadBytes = std::size_t{512} << 10;
#else
  // At two bytes a line this is 8,388,608 lines, each a problem to report.
  constexpr std::size_t BadBytes = std::size_t{16} << 20;
#endif
  std::string badLines;
  badLines.reserve(BadBytes);
  while (badLines.size() < BadBytes) badLines += "x\n";
  // Two bytes a line make this the number of the last line, 8388608 with 16 MiB and 262144 with
  // 512 KiB.
  const std::string lastBadLine = std::to_string(BadBytes / 2);
  // The whole report on the last line, position and caret included, so the reader must still count
  // lines rightly after millions of problems. The gutter is as wide as the number, hence the
  // padding by its length.
  const std::string lastBadProblem =
      "x.grid:" + lastBadLine + ":1: error: a number was expected, found 'x' [unreadable-line]\n" +
      lastBadLine + " | x\n" + std::string(lastBadLine.size(), ' ') + " | ^\n";
  // One control character, U+0085, which takes two bytes in UTF-8.
  const std::string nel = "\xc2\x85";
  // The message shows such a character as two octal escapes and stops after 40 of them, the dots
  // standing for the rest of the name.
  std::string shownNel;
  for (int i = 0; i < 40; ++i) shownNel += "\\302\\205";
  const ConfinementCase cases[] = {
      {"a tileset above the map's folder",
       [&](const Folders& f, const LevelMaps& l) {
         // Two steps up from maps/ lead to the folder holding both repo and secret, so the path
         // names a file that exists and could be read.
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "../../secret/creds.json"));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "maps/m.tmj: error: cannot read the external tileset '../../secret/creds.json'" + outside,
       "out.grid"},
      {"a tileset by its absolute path",
       [&](const Folders& f, const LevelMaps& l) {
         // The file exists here too; it is the form of the path that is refused, with a message
         // other than that for leading outside.
         writeBytes(f.maps() / "m.tmj", mapNaming(l, (f.secret / "creds.json").string()));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "is not a path relative to the map",
       "out.grid"},
      {"a link leading out of the map's folder",
       [&](const Folders& f, const LevelMaps& l) {
         fs::create_directories(f.maps() / "sets");
         // The link lies one folder deeper than the map, so it takes three steps up. The path in
         // the map looks harmless, and only following the link shows where it ends.
         fs::create_symlink("../../../secret/creds.json", f.maps() / "sets/bricks.json");
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "sets/bricks.json"));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "cannot read the external tileset 'sets/bricks.json'" + outside,
       "out.grid"},
      {"a link to the environment of the process",
       [&](const Folders& f, const LevelMaps& l) {
         // /proc/self is whichever process opens it, so this would be quellon-grid's own
         // environment, where the test has put a secret.
         fs::create_symlink("/proc/self/environ", f.maps() / "environ.json");
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "environ.json"));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "cannot read the external tileset 'environ.json'" + outside,
       "out.grid"},
      {"a tileset that is no JSON",
       [&](const Folders& f, const LevelMaps& l) {
         // The expected message ends right after the position, so it tells where reading failed
         // without quoting the text found there.
         writeBytes(f.maps() / "notes.json", "PASSWORD=hunter2\nmore secrets\n");
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "notes.json"));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "the external tileset 'notes.json': it is not JSON: syntax error at line 1, column 1\n",
       "out.grid"},
      {"a map that is no JSON",
       [&](const Folders& f, const LevelMaps&) {
         // The first line is empty. On the second, two spaces, the brace, the key, the colon and a
         // space fill ten columns, so the word that is no JSON starts at column 11.
         writeBytes(f.maps() / "m.tmj", "\n  {\"key\": hunter2}\n");
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "maps/m.tmj: error: it is not JSON: syntax error at line 2, column 11\n",
       "out.grid"},
      {"an XML tileset above the map's folder",
       [&](const Folders& f, const LevelMaps& l) {
         writeBytes(f.maps() / "m.tmx", xmlMapNaming(l, "../../secret/t.tsx"));
       },
       {"convert", "maps/m.tmx", "out.grid"},
       {},
       1,
       "cannot read the external tileset '../../secret/t.tsx'" + outside,
       "out.grid"},
      {"an XML tileset whose root is no tileset",
       [&](const Folders& f, const LevelMaps& l) {
         // The secrets are the element and attribute names themselves, so the message has to say
         // which root it wants and not which it found.
         writeBytes(f.maps() / "t.tsx", "<SECRET-TOKEN-123 S3CR3T=\"hunter2\"/>");
         writeBytes(f.maps() / "m.tmx", xmlMapNaming(l, "t.tsx"));
       },
       {"convert", "maps/m.tmx", "out.grid"},
       {},
       1,
       "the external tileset 't.tsx': it is not a tileset: its root element is not <tileset>",
       "out.grid"},
      {"a tileset that is a named pipe",
       [&](const Folders& f, const LevelMaps& l) {
         // Nothing writes to the pipe, so an ordinary blocking open for reading would wait for
         // good; its kind has to be noticed first. A failed ASSERT here leaves only this lambda.
         ASSERT_EQ(::mkfifo((f.maps() / "pipe.json").c_str(), 0600), 0);
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "pipe.json"));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "cannot read the external tileset 'pipe.json': it is not a regular file",
       "out.grid"},
      {"a tileset that is a folder",
       [&](const Folders& f, const LevelMaps& l) {
         fs::create_directories(f.maps() / "folder.tsj");
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "folder.tsj"));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "cannot read the external tileset 'folder.tsj': it is a directory",
       "out.grid"},
      {"a link that stays inside the map's folder",
       [&](const Folders& f, const LevelMaps& l) {
         fs::create_directories(f.maps() / "sets");
         writeBytes(f.maps() / "bricks.json", levelTileset(l).dump());
         // The counterpart of the links refused above: this one goes up a folder but ends inside
         // maps/, so the map must convert to the level's own grid.
         fs::create_symlink("../bricks.json", f.maps() / "sets/bricks.json");
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "sets/bricks.json"));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       0,
       "",
       "out.grid",
       level.grid},
      {"the output is the tileset read",
       [&](const Folders& f, const LevelMaps& l) {
         // The tileset is both input and output of the command. The run must end before writing,
         // and both files must keep their bytes.
         writeBytes(f.maps() / "bricks.json", levelTileset(l).dump());
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "bricks.json"));
       },
       {"convert", "maps/m.tmj", "maps/bricks.json"},
       {},
       2,
       "quellon-grid: error: the output 'maps/bricks.json' is 'bricks.json', which the command "
       "read; give another file\n",
       "maps/bricks.json",
       {},
       {"maps/bricks.json", "maps/m.tmj"}},
      {"the tileset image beside the output is the tileset read",
       [&](const Folders& f, const LevelMaps& l) {
         writeBytes(f.maps() / "bricks.json", levelTileset(l).dump());
         // The map written is maps/out.tmj, but the image goes beside it under this name, which
         // leads to the tileset just read. The second output must be checked as the named one is.
         fs::create_symlink("bricks.json", f.maps() / "quellon-bricks.png");
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "bricks.json"));
       },
       {"convert", "maps/m.tmj", "maps/out.tmj"},
       {},
       2,
       "the output 'maps/quellon-bricks.png' is 'bricks.json', which the command read",
       "maps/out.tmj",
       {},
       {"maps/bricks.json"}},
      {"1 MiB of empty objects as layers",
       [&objectLayers](const Folders& f, const LevelMaps&) {
         writeBytes(f.maps() / "m.tmj", objectLayers);
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       // Each a layer of an unknown kind, and no tile layer: all counted, 50 shown.
       "maps/m.tmj: note: " + std::to_string(emptyObjects + 1 - 50) +
           " more problems not shown (--max-problems)\n",
       "out.grid"},
      {"1 MiB of empty objects beside a level's map",
       [&](const Folders& f, const LevelMaps& l) {
         // Drops the object's closing brace so that one more member can follow; the text written
         // at the end closes both the array and the object.
         std::string map = l.json.dump();
         map.pop_back();
         map += R"(,"padding":[{})";
         while (map.size() + 10 < MapBytes) map += ",{}";
         writeBytes(f.maps() / "m.tmj", map + "]}");
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       0,
       "",
       "out.grid",
       level.grid},
      {"1 MiB of empty object layers in XML",
       [&](const Folders& f, const LevelMaps&) {
         // The 20 bytes kept back are one more <objectgroup/>, 14, and the closing tag, 6. The
         // layers have no name, hence layer '' in the message.
         std::string map = "<map width=\"20\" height=\"15\" tilewidth=\"48\" tileheight=\"48\">";
         while (map.size() + 20 < MapBytes) map += "<objectgroup/>";
         writeBytes(f.maps() / "m.tmx", map + "</map>");
       },
       {"convert", "maps/m.tmx", "out.grid"},
       {},
       1,
       "layer '' is an object layer; a level is one tile layer and nothing else",
       "out.grid"},
      {"a map naming one 1 MiB tileset 16 times",
       [&](const Folders& f, const LevelMaps& l) {
         std::uint64_t tiles = 0;
         // denseTileset sets `tiles`, which the map below needs for its firstgids, so the two
         // calls cannot change places.
         writeBytes(f.maps() / "dense.json", denseTileset(l, tiles));
         writeBytes(f.maps() / "m.tmj",
                    mapOfTilesets(l, std::vector<std::string>(16, "dense.json"), tiles));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       0,
       "",
       "out.grid"},
      {"16 tilesets of 1 MiB",
       [&](const Folders& f, const LevelMaps& l) {
         std::uint64_t tiles = 0;
         const std::string dense = denseTileset(l, tiles);
         std::vector<std::string> sources;
         for (int i = 0; i < 16; ++i) {
           // A file of its own for each reference, unlike the case before, so reading a repeated
           // name once does not help: the 16 MiB of tilesets must fit the same memory bound.
           sources.push_back("dense" + std::to_string(i) + ".tsj");
           writeBytes(f.maps() / sources.back(), dense);
         }
         writeBytes(f.maps() / "m.tmj", mapOfTilesets(l, sources, tiles));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       0,
       "",
       "out.grid"},
      {"a tileset named by a megabyte of control characters, on 300 cells",
       [&](const Folders& f, const LevelMaps& l) {
         std::string name;
         // 523,500 characters of two bytes are 1,047,000 bytes, which leaves room under 1 MiB for
         // the text around the name. A larger file would be refused for its size before its name
         // mattered.
         for (int i = 0; i < 523500; ++i) name += nel;
         writeBytes(f.maps() / "nel.json", R"({"name":")" + name + R"(","tiles":[]})");
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "nel.json"));
       },
       {"convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "of the tileset \"" + shownNel + "\"... is no brick",
       "out.grid"},
      {"a tileset named by a megabyte of control characters, every cell printed",
       [&](const Folders& f, const LevelMaps& l) {
         // The same name, but --max-problems 0 prints a message for each of the 300 cells. With
         // the name in full that would be some 300 MB; the limit on the output in the loop holds
         // it to a short line each.
         std::string name;
         for (int i = 0; i < 523500; ++i) name += nel;
         writeBytes(f.maps() / "nel.json", R"({"name":")" + name + R"(","tiles":[]})");
         writeBytes(f.maps() / "m.tmj", mapNaming(l, "nel.json"));
       },
       {"--max-problems", "0", "convert", "maps/m.tmj", "out.grid"},
       {},
       1,
       "layer 'Bricks', row 14, column 19 (x 19, y 14 in Tiled): tile ",
       "out.grid"},
      {"a map over 1 MiB on standard input",
       [&](const Folders& f, const LevelMaps& l) {
         std::string map = l.json.dump();
         // Spaces after the opening brace are allowed in JSON, so the map stays valid and only its
         // size is wrong. The brace remains the first character, by which the input is taken for a
         // map.
         map.insert(1, MapBytes, ' ');
         writeBytes(f.repo / "big.tmj", map);
       },
       {"convert", "-", "out.grid"},
       {},
       2,
       "<stdin>: error: " + tooLarge,
       "out.grid",
       {},
       {},
       "big.tmj"},
      {"a grid file over 1 MiB on standard input",
       [&](const Folders& f, const LevelMaps&) { writeBytes(f.repo / "big.grid", lines); },
       {"convert", "-", "out.grid"},
       {},
       0,
       "",
       "out.grid",
       linesKept,
       {},
       "big.grid"},
      {"a grid file over 1 MiB through a pipe",
       [&](const Folders& f, const LevelMaps&) { writeBytes(f.repo / "big.grid", lines); },
       {},
       R"(cat big.grid | "$0" --data "$1" convert - out.grid)",
       0,
       "",
       "out.grid",
       linesKept},
      {"a grid file over 64 MiB through a pipe",
       [](const Folders&, const LevelMaps&) {},
       {},
       R"(yes '0 0 1 0' | head -c 70000000 | "$0" --data "$1" convert - out.grid)",
       1,
       "[too-large]",
       "out.grid"},
      {"every problem of 16 MiB of bad lines",
       [&badLines](const Folders& f, const LevelMaps&) { writeBytes(f.repo / "x.grid", badLines); },
       {},
       R"({ "$0" --data "$1" --max-problems 0 convert x.grid out.tmj 2>&1 >/dev/null;)"
       R"( echo "status $?"; } | tail -n 5)",
       0,
       lastBadProblem + "x.grid: error: not converted: the editor cannot open it\n"
                        "status 1\n",
       "out.tmj"},
  };
  for (const ConfinementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testfiles::TempDir root;
    const Folders folders{root / "repo", root / "secret"};
    fs::create_directories(folders.maps());
    writeSecrets(folders.secret);
    // Runs after the secrets are written and before anything is recorded, so files made by the
    // setup do not count as changes.
    c.setup(folders, level);
    // Recorded between the setup and the run, so a difference found afterwards comes from the run.
    const std::map<std::string, std::string> secrets = contents(folders.secret);
    std::map<std::string, std::string> before;
    for (const std::string& name : c.unchanged) before[name] = readBytes(folders.repo / name);
    RunOptions options;
    if (!c.input.empty()) options.input = folders.repo / c.input;
    std::vector<std::string> args = c.args;
    // The options that come before the command in `args`, such as --max-problems, follow --data
    // this way.
    args.insert(args.begin(), {"--data", QUELLON_RUNTIME_DIR});
    // sh -c takes the arguments after the command as $0 and $1, so the two paths need no quoting
    // inside the command's text.
    const Outcome result =
        c.shell.empty()
            ? runProgram(QUELLON_GRID_EXE, args, folders.repo, {SecretEnvironment}, options)
            : runProgram("/bin/sh", {"-c", c.shell, QUELLON_GRID_EXE, QUELLON_RUNTIME_DIR},
                         folders.repo, {SecretEnvironment}, options);
    EXPECT_EQ(result.status, c.status) << result.err.substr(0, 2000);
    // Both streams are searched together, as a shell command may send standard error to standard
    // output.
    const std::string shown = result.err + result.out;
    if (c.has.empty()) {
      // Cut to 2000 characters, so a failure with a very long output does not flood the test log.
      EXPECT_EQ(result.err.substr(0, 2000), "");
    } else {
      EXPECT_NE(shown.find(c.has), std::string::npos) << shown.substr(0, 2000);
    }
    EXPECT_LT(result.peakKiB, PeakBoundKiB) << "peak memory in KiB";
    // One short line per cell at most, whatever the names.
    EXPECT_LT(result.out.size() + result.err.size(), std::size_t{400} * 512);
    // The two streams are searched one by one, so a failure tells which of them showed the secret.
    for (const char* secret : Secrets) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
    }
    // Compares paths and bytes, so a file added beside the secrets would fail as well as one
    // changed.
    EXPECT_EQ(contents(folders.secret), secrets);
    for (const auto& [name, bytes] : before)
      EXPECT_EQ(readBytes(folders.repo / name), bytes) << name;
    // A case converts when it ends well and says nothing.
    const fs::path output = folders.repo / c.output;
    // Status 0 alone is not enough: the shell command ending in tail has status 0 although the
    // conversion inside it failed, and its expected text sends it to the other branch.
    if (c.status == 0 && c.has.empty()) {
      EXPECT_TRUE(fs::exists(output));
      if (!c.written.empty()) {
        EXPECT_EQ(readBytes(output), c.written);
      }
    } else if (before.count(c.output) == 0) {
      EXPECT_FALSE(fs::exists(output));
    }
  }
}

}  // namespace
