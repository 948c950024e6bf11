// libFuzzer target for reading Tiled's maps (.tmj and .tmx) and their external tilesets (.tsx,
// .tsj, .json) through quellon-grid convert.
//
// The input is a map, then optionally the separator of two levels (toolFuzz.h) and a tileset;
// the map is written in the map folder (mapFuzz.h) as map.tmj when it starts with '{', else as
// map.tmx, and the tileset as own.tsx and own.tsj beside it, next to the bricks' tilesets. The
// map is converted to a level on standard output, from its file and from standard input, and
// again with --max-problems 1; a map converted is converted to both map formats too, and each
// map written is converted back. Besides a crash, a sanitizer report or an escaping exception,
// a broken promise is a finding:
//   - every exit status is 0, 1 or 2;
//   - --max-problems changes what convert prints, never its status;
//   - a map that starts with '{' or '<' converts to the same level, or is refused, from standard
//     input as from its file;
//   - a map that converts to a level converts to both map formats, and the map written for that
//     level converts back to the same level;
//   - the level written is in the saved form: converting it to a level again gives its bytes;
//   - nothing outside the map's folder is opened.
#include <cstdint>
#include <string>
#include <string_view>

#include "gridTool/output.h"
#include "mapFuzz.h"
#include "toolFuzz.h"

using mapfuzz::convert;
using toolfuzz::check;
using toolfuzz::Outcome;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mapfuzz::runFixedCasesOnce();
  const mapfuzz::MapSpace& space = mapfuzz::mapSpace();
  const toolfuzz::TwoLevels parts =
      toolfuzz::splitLevels(std::string_view(reinterpret_cast<const char*>(data), size));
  const mapfuzz::fs::path mapPath = mapfuzz::writeMap(parts.first, parts.second);
  const std::string map = mapPath.string();

  const Outcome level = convert(map, "-", "grid");
  check(convert(map, "-", "grid", 1).status == level.status,
        "--max-problems 1 changed convert's status");
  // Standard input is taken for a map by its first character that is no white space.
  const std::size_t first = parts.first.find_first_not_of(" \t\r\n");
  const Outcome fromInput = convert("-", "-", "grid", level::DefaultProblemLimit, mapPath);
  if (first != std::string_view::npos && (parts.first[first] == '{' || parts.first[first] == '<'))
    check(fromInput.status == level.status && fromInput.out == level.out,
          "the map converts to another level from standard input:\n" + fromInput.err);
  mapfuzz::checkNothingOutsideOpened("convert " + map);
  if (level.status != gridtool::ExitSuccess) return 0;

  for (const char* to : {"tmj", "tmx"}) {
    const Outcome written = convert(map, "-", to);
    check(written.status == gridtool::ExitSuccess,
          std::string("convert --to ") + to + " refused a map that converts to a level:\n" +
              written.err);
    const mapfuzz::fs::path back = space.maps / (std::string("back.") + to);
    toolfuzz::writeFile(back, written.out);
    const Outcome again = convert(back.string(), "-", "grid");
    check(again.status == gridtool::ExitSuccess && again.out == level.out,
          std::string("the .") + to + " map written for a level converts back to another:\n" +
              again.err);
  }
  const mapfuzz::fs::path saved = space.maps / "back.grid";
  toolfuzz::writeFile(saved, level.out);
  const Outcome resaved = convert(saved.string(), "-", "grid");
  check(resaved.status == gridtool::ExitSuccess && resaved.out == level.out,
        "the level a map converts to is not in the saved form:\n" + resaved.err);
  mapfuzz::checkNothingOutsideOpened("convert " + map + " and back");
  return 0;
}
