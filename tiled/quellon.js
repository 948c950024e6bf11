/*
 * Quellon level files (*.grid) as a map format of Tiled: a level opens as a map and saves back
 * as a level. Every rule of the format is quellon-grid's: this script only runs
 * `quellon-grid convert` between the level and a Tiled JSON map, which Tiled reads and writes
 * itself, and shows quellon-grid's own message when a conversion is refused.
 *
 * The JSON map lives beside the level while it is converted (a hidden file, removed at once),
 * so that the tileset's image, written beside it, stays in the level folder for Tiled to draw.
 * quellon-grid is looked for on the PATH Tiled runs with.
 */
var quellonGrid = "quellon-grid";

function temporaryMapFor(fileName) {
  var slash = fileName.lastIndexOf("/");
  return fileName.substring(0, slash + 1) + "." + fileName.substring(slash + 1) + ".tiled.tmj";
}

function removeQuietly(fileName) {
  if (File.exists(fileName)) File.remove(fileName);
}

// null when converted; else quellon-grid's message.
function convert(input, output) {
  var process = new Process();
  var status = process.exec(quellonGrid, ["convert", input, output], false);
  if (status === 0) return null;
  var message = process.readStdErr().trim();
  if (message === "") {
    message = "cannot run " + quellonGrid + " (status " + status +
        "): is the Quellon level editor installed, with quellon-grid on the PATH?";
  }
  return message;
}

tiled.registerMapFormat("quellon", {
  name: "Quellon level (*.grid)",
  extension: "grid",

  read: function(fileName) {
    var temporary = temporaryMapFor(fileName);
    var refused = convert(fileName, temporary);
    if (refused !== null) {
      removeQuietly(temporary);
      throw new Error(refused);
    }
    try {
      return tiled.mapFormat("json").read(temporary);
    } finally {
      removeQuietly(temporary);
    }
  },

  write: function(map, fileName) {
    var temporary = temporaryMapFor(fileName);
    var failed = tiled.mapFormat("json").write(map, temporary);
    if (failed) {
      removeQuietly(temporary);
      return failed;
    }
    var refused = convert(temporary, fileName);
    removeQuietly(temporary);
    if (refused === null) return undefined;
    // The map being saved is named by the level's file, not by the map the script wrote.
    refused = refused.split(temporary).join(fileName);
    // Tiled shows the returned message in its window; its command line only says the export
    // failed, so the message also goes to Tiled's console (standard error there).
    print(refused);
    return refused;
  },
});
