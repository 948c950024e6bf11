// libFuzzer target for quellon-grid convert from a level to Tiled's maps and to a level.
//
// The input is a level file; it is converted to .tmj, .tmx and a level on standard output, from
// its file and from standard input, and again with --max-problems 1; each map written is
// converted back. Besides a crash, a sanitizer report or an escaping exception, a broken promise
// is a finding:
//   - every exit status is 0, 1 or 2;
//   - the level is converted to all three formats or refused for all three, whatever
//     --max-problems says;
//   - a level that does not start with '{' or '<' is converted the same from standard input;
//   - a .tmj map written is one JSON object;
//   - each map written converts back to the level written, which is in the saved form:
//     converting it again gives its bytes.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "gridTool/output.h"
#include "mapFuzz.h"
#include "toolFuzz.h"

using mapfuzz::convert;
using toolfuzz::check;
using toolfuzz::Outcome;

namespace {

const mapfuzz::fs::path& folder() {
  static const mapfuzz::fs::path made = [] {
    const mapfuzz::fs::path path = toolfuzz::workspace().file("levels");
    mapfuzz::fs::create_directories(path);
    return path;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mapfuzz::runFixedCasesOnce();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const mapfuzz::fs::path levelPath = folder() / "level.grid";
  toolfuzz::writeFile(levelPath, input);
  const std::string level = levelPath.string();

  const Outcome grid = convert(level, "-", "grid");
  const std::size_t first = input.find_first_not_of(" \t\r\n");
  const bool takenForALevel =
      first == std::string_view::npos || (input[first] != '{' && input[first] != '<');
  for (const char* to : {"grid", "tmj", "tmx"}) {
    const Outcome written = convert(level, "-", to);
    const std::string what = std::string("convert --to ") + to;
    check(written.status == grid.status, what + " ended unlike convert --to grid:\n" + written.err);
    check(convert(level, "-", to, 1).status == grid.status,
          "--max-problems 1 changed the status of " + what);
    const Outcome fromInput = convert("-", "-", to, level::DefaultProblemLimit, levelPath);
    if (takenForALevel) {
      check(fromInput.status == written.status && fromInput.out == written.out,
            what + " converts standard input to another output:\n" + fromInput.err);
    }
    if (grid.status != gridtool::ExitSuccess) continue;
    if (std::string_view(to) == "tmj") {
      check(nlohmann::json::parse(written.out, nullptr, false).is_object(),
            "convert --to tmj wrote no JSON object:\n" + written.out);
    }
    const mapfuzz::fs::path back = folder() / (std::string("back.") + to);
    toolfuzz::writeFile(back, written.out);
    const Outcome again = convert(back.string(), "-", "grid");
    check(
        again.status == gridtool::ExitSuccess && again.out == grid.out,
        std::string("the ") + to + " written for a level converts back to another:\n" + again.err);
  }
  return 0;
}
