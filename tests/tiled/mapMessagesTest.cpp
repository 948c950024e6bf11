// How convert names what it refuses in a map, as a designer looks for it in Tiled: the tile
// layers by name when there are several, and a cell by its row and column and by Tiled's x and y.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "gridToolProcess.h"
#include "testFiles.h"
#include "tiledLevels.h"

namespace {

using namespace gridtooltest;
using namespace tiledtest;
using Json = nlohmann::json;

// The level's map, as JSON and as XML.
struct LevelMaps {
  Json json;
  std::string xml;
};

struct MessageCase {
  const char* what;
  // The map's file name, and its bytes made from the level's maps.
  const char* name;
  std::function<std::string(const LevelMaps&)> make;
  // The whole first line of standard error, after "NAME: error: ".
  std::string message;
};

// The level's JSON map with copies of its tile layer named `names` after it.
Json withLayers(Json map, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    Json layer = map["layers"][0];
    layer["name"] = name;
    map["layers"].push_back(layer);
  }
  return map;
}

std::function<std::string(const LevelMaps&)> jsonLayers(const std::vector<std::string>& names) {
  return [names](const LevelMaps& maps) { return withLayers(maps.json, names).dump(); };
}

std::function<std::string(const LevelMaps&)> xmlLayers(const std::vector<std::string>& names) {
  return [names](const LevelMaps& maps) {
    std::string map = maps.xml;
    const std::size_t start = map.find("<layer ");
    const std::size_t end = map.find("</layer>") + std::string("</layer>").size();
    const std::string layer = map.substr(start, end - start);
    const std::string named = "name=\"Bricks\"";
    std::string copies;
    for (const std::string& name : names) {
      std::string copy = layer;
      copy.replace(copy.find(named), named.size(), "name=\"" + name + "\"");
      copies += "\n " + copy;
    }
    map.insert(end, copies);
    return map;
  };
}

std::function<std::string(const LevelMaps&)> jsonCell(std::size_t index, std::uint64_t gid) {
  return [index, gid](const LevelMaps& maps) {
    Json map = maps.json;
    map["layers"][0]["data"][index] = gid;
    return map.dump();
  };
}

class MapMessages : public TiledWork {};

TEST_F(MapMessages, NameTheLayersAndTheCellAsTiledShowsThem) {
  file("l.grid", gridText(everyBrick()));
  ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", "l.tmj"})));
  ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", "l.tmx"})));
  const LevelMaps maps{Json::parse(testfiles::readBytes(work / "l.tmj")),
                       testfiles::readBytes(work / "l.tmx")};

  const MessageCase cases[] = {
      {"two tile layers", "m.tmj", jsonLayers({"Copy"}),
       "the map has 2 tile layers, 'Bricks' and 'Copy'; a level is one"},
      {"three tile layers", "m.tmj", jsonLayers({"Copy", "Sketch"}),
       "the map has 3 tile layers, 'Bricks', 'Copy' and 'Sketch'; a level is one"},
      {"five tile layers, the first three named", "m.tmj",
       jsonLayers({"Copy", "Sketch", "Old", "Older"}),
       "the map has 5 tile layers, 'Bricks', 'Copy', 'Sketch' and 2 more; a level is one"},
      {"two tile layers (XML)", "m.tmx", xmlLayers({"Copy"}),
       "the map has 2 tile layers, 'Bricks' and 'Copy'; a level is one"},
      {"four tile layers (XML)", "m.tmx", xmlLayers({"A", "B", "C"}),
       "the map has 4 tile layers, 'Bricks', 'A', 'B' and 1 more; a level is one"},
      // A second list of layers is the one read, its layers alone named.
      {"the layers listed twice", "m.tmj",
       [](const LevelMaps& m) {
         const std::string first = withLayers(m.json, {"Copy", "Sketch"}).dump();
         Json layers = Json::array({m.json["layers"][0], m.json["layers"][0]});
         layers[1]["name"] = "Second";
         return first.substr(0, first.size() - 1) + ",\"layers\":" + layers.dump() + "}";
       },
       "the map has 2 tile layers, 'Bricks' and 'Second'; a level is one"},
      {"a layer name to be quoted", "m.tmj", jsonLayers({"it's\nhere"}),
       "the map has 2 tile layers, 'Bricks' and \"it's\\nhere\"; a level is one"},
      // Tiled's status bar shows a cell as "x, y": the column first.
      {"a flipped tile at row 12, column 10", "m.tmj", jsonCell(12 * 20 + 10, 0x80000001u),
       "layer 'Bricks', row 12, column 10 (x 10, y 12 in Tiled): the tile is flipped or rotated; "
       "a brick is only ever drawn as it is"},
      {"a tile of no brick at row 14, column 19", "m.tmj", jsonCell(14 * 20 + 19, 100000),
       "layer 'Bricks', row 14, column 19 (x 19, y 14 in Tiled): tile 99999 of the tileset "
       "'quellon-bricks' is no brick: it lacks the tile properties category, subCategory and name "
       "of the bricks' tileset"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    file(c.name, c.make(maps));
    const Outcome result = run({"convert", c.name, "out.grid"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              std::string(c.name) + ": error: " + c.message);
    EXPECT_FALSE(fs::exists(work / "out.grid"));
  }
}

}  // namespace
