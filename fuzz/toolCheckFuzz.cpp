// libFuzzer target for reading and checking a level as quellon-grid's commands do.
//
// The input is a level file; check, show, info and fmt --check run on it in text and JSON, as
// the program runs them (toolFuzz.h). Besides a crash, a sanitizer report or an escaping
// exception, a broken promise is a finding:
//   - every exit status is 0, 1 or 2;
//   - every JSON output is one JSON array;
//   - --max-problems changes what check prints, never its status.
#include <cstdint>
#include <string>
#include <string_view>

#include "gridTool/commands/check.h"
#include "gridTool/commands/fmt.h"
#include "gridTool/commands/info.h"
#include "gridTool/commands/show.h"
#include "toolFuzz.h"

using namespace gridtool;
using toolfuzz::check;
using toolfuzz::Outcome;
using toolfuzz::run;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  toolfuzz::Workspace& space = toolfuzz::workspace();
  const std::string level = space.file("level.grid").string();
  toolfuzz::writeFile(level, std::string_view(reinterpret_cast<const char*>(data), size));

  CheckOptions text;
  text.files = {level};
  const auto checkText = [&text](const Context& c) { return runCheck(text, c); };
  const Outcome all = run("check", checkText);
  check(run("check --max-problems 1", checkText, 1).status == all.status,
        "--max-problems 1 changed check's status");
  CheckOptions json;
  json.strict = true;
  json.format = Format::Json;
  json.files = {level, space.old.string()};
  toolfuzz::checkJsonArray(run(
                               "check --strict --format json",
                               [&json](const Context& c) { return runCheck(json, c); }, 0),
                           "check --format json");

  ShowOptions show;
  show.file = level;
  run("show", [&show](const Context& c) { return runShow(show, c); });

  InfoOptions info;
  info.files = {level};
  run("info", [&info](const Context& c) { return runInfo(info, c); });
  info.format = Format::Json;
  toolfuzz::checkJsonArray(
      run("info --format json", [&info](const Context& c) { return runInfo(info, c); }),
      "info --format json");

  FmtOptions fmt;
  fmt.check = true;
  fmt.files = {level};
  run("fmt --check", [&fmt](const Context& c) { return runFmt(fmt, c); });
  return 0;
}
