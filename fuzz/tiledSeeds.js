/*
 * A map format of Tiled that writes the seeds of the map fuzz targets (fuzz/tiledSeeds.sh runs it
 * as `tiled --export-map LEVEL.tmj LEVEL.seeds`). The map it is given is saved again by Tiled in
 * every tile layer format Tiled offers, as .tmj and .tmx (XML only as .tmx), with the tileset
 * held in the map and as the external tilesets quellon-bricks.tsx and quellon-bricks.tsj beside
 * it; with a tileset that only names the bricks the map uses, as own.tsx and own.tsj; and with
 * the changes a level's map may not have, each made in Tiled.
 */
var layerFormats = [
  ["xml", TileMap.XML], ["csv", TileMap.CSV], ["base64", TileMap.Base64],
  ["zlib", TileMap.Base64Zlib], ["gzip", TileMap.Base64Gzip], ["zstd", TileMap.Base64Zstandard]
];

function folderOf(path) {
  return path.indexOf("/") < 0 ? "." : path.replace(/\/[^\/]*$/, "");
}

// Writes `map` once per tile layer format, as BASE-FORMAT.tmj and BASE-FORMAT.tmx; `formats`
// names the formats, all of them when absent.
function writeAll(map, base, formats) {
  layerFormats.forEach(function(pair) {
    if (formats && formats.indexOf(pair[0]) < 0) return;
    map.layerDataFormat = pair[1];
    if (pair[0] !== "xml") tiled.mapFormat("json").write(map, base + "-" + pair[0] + ".tmj");
    tiled.mapFormat("tmx").write(map, base + "-" + pair[0] + ".tmx");
  });
}

// A copy of the JSON map `copyPath` changed by change(document) on its JSON document, read by
// Tiled again (Tiled holds the tilesets of a map it read read-only). Writes nothing but a
// temporary file beside the copy.
function changedCopy(copyPath, change) {
  var file = new TextFile(copyPath, TextFile.ReadOnly);
  var document = JSON.parse(file.readAll());
  file.close();
  change(document);
  var path = copyPath.replace(/\.tmj$/, "-changed.tmj");
  var out = new TextFile(path, TextFile.WriteOnly);
  out.write(JSON.stringify(document));
  out.commit();
  var map = tiled.mapFormat("json").read(path);
  File.remove(path);
  return map;
}

// Leaves in the map's tileset the tiles (and so the tile properties) its first layer uses.
function reduceTileset(document) {
  var tileset = document.tilesets[0];
  var used = {};
  document.layers[0].data.forEach(function(gid) {
    if (gid !== 0) used[gid - tileset.firstgid] = true;
  });
  tileset.tiles = tileset.tiles.filter(function(tile) { return used[tile.id]; });
}

function reducible(document) {
  var tiles = document.tilesets[0].tiles.length;
  reduceTileset(document);
  return document.tilesets[0].tiles.length !== tiles;
}

// Sets the tile property `name` of every tile that has it to `value`, or removes it for null.
function setProperty(document, name, value) {
  document.tilesets[0].tiles.forEach(function(tile) {
    tile.properties = tile.properties.filter(function(property) {
      if (property.name !== name) return true;
      if (value === null) return false;
      property.value = value;
      property.type = typeof value === "string" ? "string" :
                      typeof value === "boolean" ? "bool" :
                      Number.isInteger(value) ? "int" : "float";
      return true;
    });
  });
}

// The map with `source` as its external tileset: Tiled loads it as it loads a map naming it.
function withExternalTileset(copyPath, source) {
  return changedCopy(copyPath, function(document) {
    document.tilesets = [{firstgid: document.tilesets[0].firstgid, source: source}];
  });
}

// The changes that make a map no level's, each on a fresh copy with the tileset reduced.
var refusals = {
  "flipped": function(map) {
    var layer = map.layerAt(0);
    var edit = layer.edit();
    for (var y = 0; y < layer.height; ++y)
      for (var x = 0; x < layer.width; ++x) {
        var tile = layer.tileAt(x, y);
        if (tile) {
          edit.setTile(x, y, tile, Tile.FlippedHorizontally);
          edit.apply();
          return;
        }
      }
  },
  "objects": function(map) {
    var group = new ObjectGroup("Objects");
    var object = new MapObject("ball");
    object.x = 48;
    object.y = 96;
    group.addObject(object);
    map.addLayer(group);
  },
  "image": function(map) { map.addLayer(new ImageLayer("Picture")); },
  "group": function(map) { map.addLayer(new GroupLayer("Group")); },
  "twoLayers": function(map) {
    var layer = new TileLayer("Second");
    layer.width = map.width;
    layer.height = map.height;
    map.addLayer(layer);
  },
  "infinite": function(map) { map.infinite = true; },
  "wide": function(map) { map.width = 21; },
  "smallTiles": function(map) {
    map.tileWidth = 32;
    map.tileHeight = 32;
  },
  "isometric": function(map) { map.orientation = TileMap.Isometric; },
};

// The changes of the tile properties, made on the map's document before Tiled reads it.
var propertyRefusals = {
  "unnamedTile": function(document) { setProperty(document, "name", null); },
  "textCategory": function(document) { setProperty(document, "category", "one"); },
  "floatCategory": function(document) { setProperty(document, "category", 1.5); },
  "boolSubCategory": function(document) { setProperty(document, "subCategory", true); },
  "otherBrick": function(document) { setProperty(document, "name", "Brick of another game"); },
};

tiled.registerMapFormat("seeds", {
  name: "Map fuzz seeds",
  extension: "seeds",
  write: function(given, fileName) {
    try {
      var base = fileName.replace(/\.seeds$/, "");
      var copyPath = base + "-copy.tmj";
      tiled.mapFormat("json").write(given, copyPath);
      var folder = folderOf(fileName);

      var reduced = false;
      writeAll(changedCopy(copyPath, function(document) { reduced = reducible(document); }),
               base + "-embedded");
      if (reduced) writeAll(tiled.mapFormat("json").read(copyPath), base + "-full");

      var full = tiled.mapFormat("json").read(copyPath).tilesets[0];
      tiled.tilesetFormat("tsx").write(full, folder + "/quellon-bricks.tsx");
      tiled.tilesetFormat("json").write(full, folder + "/quellon-bricks.tsj");
      writeAll(withExternalTileset(copyPath, "quellon-bricks.tsx"), base + "-tsx");
      writeAll(withExternalTileset(copyPath, "quellon-bricks.tsj"), base + "-tsj");

      var own = changedCopy(copyPath, reduceTileset).tilesets[0];
      tiled.tilesetFormat("tsx").write(own, folder + "/own.tsx");
      tiled.tilesetFormat("json").write(own, folder + "/own.tsj");
      writeAll(withExternalTileset(copyPath, "own.tsx"), base + "-own-tsx", ["csv"]);
      writeAll(withExternalTileset(copyPath, "own.tsj"), base + "-own-tsj", ["csv", "base64"]);

      Object.keys(refusals).forEach(function(name) {
        var changed = changedCopy(copyPath, reduceTileset);
        refusals[name](changed);
        writeAll(changed, base + "-" + name, ["csv"]);
      });
      Object.keys(propertyRefusals).forEach(function(name) {
        writeAll(changedCopy(copyPath, function(document) {
          reduceTileset(document);
          propertyRefusals[name](document);
        }), base + "-" + name, ["csv"]);
      });
      File.remove(copyPath);
      return "";
    } catch (error) {
      print("cannot write the seeds: " + error + "\n" + error.stack);
      return String(error);
    }
  }
});
