/*
 * Quellon level files (*.grid) as a map format of Tiled: a level opens as a map and saves back
 * as a level. Every rule of the format is quellon-grid's: this script only runs
 * `quellon-grid convert` between the level and a Tiled JSON map, which Tiled reads and writes
 * itself, and shows quellon-grid's own message when a conversion is refused.
 *
 * Tiled's window runs it from the extensions folder of the project tiled-setup makes, once the
 * user has enabled the project's extensions; Tiled's command line loads no project and runs only
 * the user's extensions folder (~/.config/tiled/extensions/).
 *
 * The JSON map (and, on opening, the tileset's image quellon-bricks.png that quellon-grid writes
 * beside it, which Tiled draws from) lives only while it is converted, in a folder of its own
 * that `mktemp -d` makes under the system's temporary folder: made anew with an unpredictable
 * name, readable and writable by the user alone, so nothing in a level's folder (which may be
 * someone else's repository, or read-only) is ever written, followed or removed. The script
 * removes only what it made there, by name, then the empty folder. quellon-grid and mktemp are
 * looked for on the PATH Tiled runs with.
 *
 * A map is saved by giving it to quellon-grid on standard input, run in the level's folder, with
 * its external tilesets named by their paths from that folder: quellon-grid reads a tileset only
 * beneath it, by its own rule, as it does for a map saved beside the level.
 */
var quellonGrid = 'quellon-grid';
// The files the conversion makes in the private folder.
var temporaryNames = ['map.tmj', 'quellon-bricks.png'];

// The arguments of quellon-grid's convert: its messages never coloured, whatever the user's
// environment asks of a terminal.
function convertArguments(input, output) { return ['--color', 'never', 'convert', input, output]; }

// An Error that Tiled's window shows as the message alone: it shows an Error as "NAME: MESSAGE"
// and a thrown string as nothing at all. Tiled's engine ignores a name given by assignment, but
// not one defined on the Error itself.
function refusalError(message) {
  var error = new Error(message);
  Object.defineProperty(error, 'name', {value: ''});
  return error;
}

// A new private folder; throws a refusalError saying why when none can be made.
function makePrivateFolder() {
  var process = new Process();
  var status = process.exec('mktemp', ['-d', '-t', 'quellon-tiled.XXXXXXXXXX'], false);
  var folder = process.readStdOut().replace(/\n$/, '');
  if (status !== 0 || folder === '') {
    var reason = process.readStdErr().trim();
    throw refusalError(
        'cannot make a private temporary folder for the map (mktemp -d): ' +
        (reason !== '' ? reason : 'cannot run mktemp (status ' + status + ')'));
  }
  return folder;
}

// Never recursive: a folder holding anything else stays, and is named on Tiled's console.
function removePrivateFolder(folder) {
  temporaryNames.forEach(function(name) {
    if (File.exists(folder + '/' + name)) File.remove(folder + '/' + name);
  });
  var process = new Process();
  if (process.exec('rmdir', ['--', folder], false) !== 0) print(process.readStdErr().trim());
}

// A line of quellon-grid's text form that quotes a level's line or puts a caret under a place
// ("   3 | not a cell", "     | ^~~"): Tiled's proportional font would put the caret elsewhere.
var quotedLine = /^ *[0-9]* \|/;

// What Tiled's window and console show when quellon-grid ends with `status` and `errors` (its
// standard error): quellon-grid's concise form, one line per problem, each naming its line and
// column.
function refusal(status, errors) {
  var message = errors.split('\n')
                    .filter(function(line) { return line.trim() !== '' && !quotedLine.test(line); })
                    .join('\n');
  if (message !== '') return message;
  return 'cannot run ' + quellonGrid + ' (status ' + status +
      '): is the Quellon level editor installed, with quellon-grid on the PATH?';
}

// null when converted; else quellon-grid's message.
function convert(input, output) {
  var process = new Process();
  var status = process.exec(quellonGrid, convertArguments(input, output), false);
  return status === 0 ? null : refusal(status, process.readStdErr());
}

// The folder holding `fileName` as an absolute path through no link; "" when it cannot be found.
function folderOf(fileName) { return FileInfo.canonicalPath(FileInfo.path(fileName)); }

// The text of the map Tiled wrote at `temporary`, its external tilesets named by their paths
// from `levelFolder` rather than from the private folder Tiled named them from. A tileset outside
// the level's folder gets a path that leads out of it, which quellon-grid refuses.
function mapFromLevelFolder(temporary, levelFolder) {
  var file = new TextFile(temporary, TextFile.ReadOnly);
  var text;
  try {
    text = file.readAll();
  } finally {
    file.close();
  }
  var map = JSON.parse(text);
  var from = FileInfo.path(temporary);
  (map.tilesets || []).forEach(function(tileset) {
    if (typeof tileset.source !== 'string' || tileset.source === '') return;
    var path = FileInfo.cleanPath(
        FileInfo.isAbsolutePath(tileset.source) ? tileset.source : from + '/' + tileset.source);
    var folder = folderOf(path);
    if (folder !== '') path = FileInfo.cleanPath(folder + '/' + FileInfo.fileName(path));
    tileset.source = FileInfo.relativePath(levelFolder, path);
  });
  return JSON.stringify(map);
}

// Converts the map `text` to the level `fileName` in `levelFolder`: null when saved, else
// quellon-grid's message, its lines naming the level as `fileName` (quellon-grid names the map
// it reads on standard input "<stdin>", and a level named from Tiled's working folder by its
// name in the level's).
function saveLevel(text, levelFolder, fileName) {
  var output = FileInfo.isAbsolutePath(fileName) ? fileName : FileInfo.fileName(fileName);
  var process = new Process();
  process.workingDirectory = levelFolder;
  if (!process.start(quellonGrid, convertArguments('-', output))) return refusal(-1, '');
  process.write(text);
  process.closeWriteChannel();
  process.waitForFinished(-1);
  if (process.exitCode === 0) return null;
  return refusal(process.exitCode, process.readStdErr())
      .split('\n')
      .map(function(line) {
        var named =
            ['<stdin>:', output + ':'].filter(function(name) { return line.indexOf(name) === 0; });
        return named.length > 0 ? fileName + line.substring(named[0].length - 1) : line;
      })
      .join('\n');
}

tiled.registerMapFormat('quellon', {
  name: 'Quellon level (*.grid)',
  extension: 'grid',

  read: function(fileName) {
    var folder = makePrivateFolder();
    try {
      var temporary = folder + '/' + temporaryNames[0];
      var refused = convert(fileName, temporary);
      if (refused !== null) throw refusalError(refused);
      var map = tiled.mapFormat('json').read(temporary);
      // The tileset keeps the image's pixels but is named by the tileset image tiled-setup puts
      // beside the levels: Tiled's window looks the temporary image up again once it is removed
      // (and reports it missing), and a map saved from Tiled names an image that stays.
      var image = new Image(folder + '/' + temporaryNames[1]);
      var levelFolder = fileName.substring(0, fileName.lastIndexOf('/') + 1);
      if (image.width > 0) map.tilesets[0].loadFromImage(image, levelFolder + temporaryNames[1]);
      return map;
    } finally {
      removePrivateFolder(folder);
    }
  },

  write: function(map, fileName) {
    var levelFolder = folderOf(fileName);
    if (levelFolder === '') {
      var missing = 'cannot write \'' + fileName + '\': its folder cannot be found';
      print(missing);
      return missing;
    }
    var folder;
    try {
      folder = makePrivateFolder();
    } catch (error) {
      print(error.message);
      return error.message;
    }
    try {
      var temporary = folder + '/' + temporaryNames[0];
      var failed = tiled.mapFormat('json').write(map, temporary);
      if (failed) return failed;
      var refused = saveLevel(mapFromLevelFolder(temporary, levelFolder), levelFolder, fileName);
      if (refused === null) return undefined;
      // Tiled shows the returned message in its window; its command line only says the export
      // failed, so the message also goes to Tiled's console (standard error there).
      print(refused);
      return refused;
    } catch (error) {
      print(error.message);
      return error.message;
    } finally {
      removePrivateFolder(folder);
    }
  },
});
