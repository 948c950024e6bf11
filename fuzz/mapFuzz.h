#ifndef QUELLON_FUZZ_MAPFUZZ_H
#define QUELLON_FUZZ_MAPFUZZ_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "level/levelRead.h"
#include "toolFuzz.h"

// What the fuzz targets of quellon-grid's convert share, beside toolFuzz.h: a map folder in the
// workspace where a map from the input is written next to external tilesets, and convert run
// in-process on files of it or on standard input.
namespace mapfuzz {

namespace fs = std::filesystem;

// The folder maps are written to and what lies around it, made once in the workspace:
//   maps/quellon-bricks.tsx, .tsj   the bricks' whole tileset as Tiled saves it (fuzz/tilesets)
//   maps/own.tsx, own.tsj           the input's tileset, when it has one (else empty files)
//   maps/own.json                   a link to own.tsj
//   maps/folder.tsx                 a folder
//   maps/up.tsx, maps/absolute.tsx  links to outside/quellon-bricks.tsx, relative and absolute
//   outside/quellon-bricks.tsx, .tsj  the whole tileset again, beside the map folder
// Nothing in outside/ may be opened by a conversion: a map is read with the tilesets beneath
// its own folder only. The folder is watched (inotify), and an open of anything in it is a
// finding (checkNothingOutsideOpened).
struct MapSpace {
  fs::path maps;
  fs::path outside;
  // The inotify descriptor watching `outside`.
  int watch = -1;

  MapSpace();
  ~MapSpace();
  MapSpace(const MapSpace&) = delete;
  MapSpace& operator=(const MapSpace&) = delete;
};
MapSpace& mapSpace();

// Writes the map as maps/map.tmj when its first byte that is no white space is '{', else as
// maps/map.tmx, and the tileset (empty when none) as own.tsx and own.tsj; gives the map's path.
fs::path writeMap(std::string_view map, std::optional<std::string_view> tileset);

// quellon-grid convert INPUT OUTPUT [--to TO], run as toolfuzz::run runs a command. "-" as
// `input` reads standard input from the file `standardInput`, which stands in for the
// process's standard input during the run, with the file's folder as the working folder (where
// a map on standard input has its external tilesets).
toolfuzz::Outcome convert(const std::string& input, const std::string& output,
                          const std::string& to, std::size_t problemLimit,
                          const fs::path& standardInput = {});
inline toolfuzz::Outcome convert(const std::string& input, const std::string& output,
                                 const std::string& to) {
  return convert(input, output, to, level::DefaultProblemLimit);
}

// A finding when anything in outside/ was opened since the last call; `what` names the run.
void checkNothingOutsideOpened(const std::string& what);

// Runs convert, once a process, on the inputs no fuzz input of a few KiB makes: unknown formats,
// an output that is its input, a missing map or one that is a folder, maps and levels over the
// size limits on standard input and in files, standard input that is a folder, a map written
// to a file (with the tileset's image beside it) and into a missing folder. Each must end with
// its own status and no finding.
void runFixedCasesOnce();

}  // namespace mapfuzz

#endif
