// libFuzzer target for quellon-grid's diff of two levels, without its picture.
//
// The input is split into two levels (toolfuzz::splitLevels); diff compares each with itself
// and the two both ways, in text and JSON, as the program runs it (toolFuzz.h). Besides a
// crash, a sanitizer report or an escaping exception, a broken promise is a finding:
//   - every exit status is 0, 1 or 2;
//   - a level never differs from itself, and nothing is listed for it;
//   - the two levels differ one way exactly when they differ the other way;
//   - the JSON output is one JSON array.
#include <cstdint>
#include <string>
#include <string_view>

#include "gridTool/commands/diff.h"
#include "toolFuzz.h"

using namespace gridtool;
using toolfuzz::check;
using toolfuzz::Outcome;

namespace {

Outcome diff(const std::string& before, const std::string& after, Format format) {
  DiffOptions options;
  options.format = format;
  options.before = before;
  options.after = after;
  return toolfuzz::run(std::string("diff") + (format == Format::Json ? " --format json" : ""),
                       [&options](const Context& c) { return runDiff(options, c); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  toolfuzz::Workspace& space = toolfuzz::workspace();
  const toolfuzz::TwoLevels levels =
      toolfuzz::splitLevels(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string first = space.file("first.grid").string();
  toolfuzz::writeFile(first, levels.first);
  std::string second = space.old.string();
  if (levels.second) {
    second = space.file("second.grid").string();
    toolfuzz::writeFile(second, *levels.second);
  }

  for (const std::string& level : {first, second}) {
    const Outcome same = diff(level, level, Format::Text);
    check(same.status != ExitFound && same.out.empty(), "a level differs from itself");
  }
  const Outcome forward = diff(first, second, Format::Text);
  const Outcome backward = diff(second, first, Format::Json);
  toolfuzz::checkJsonArray(backward, "diff --format json");
  check(forward.status == backward.status,
        "diff's status depends on the order of the levels: " + std::to_string(forward.status) +
            " one way, " + std::to_string(backward.status) + " the other");
  return 0;
}
