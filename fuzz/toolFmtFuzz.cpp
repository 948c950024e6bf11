// libFuzzer target for quellon-grid's fmt, which rewrites a level in the form the editor saves.
//
// The input is a level file; fmt --check and fmt run on a copy of it, as the program runs them
// (toolFuzz.h). Besides a crash, a sanitizer report or an escaping exception, a broken promise
// is a finding:
//   - every exit status is 0, 1 or 2;
//   - a file fmt --check accepts is left byte for byte as it was by fmt;
//   - a file fmt refuses to rewrite is left as it was, and fmt --check refuses it the same way;
//   - a file fmt accepts or rewrites is then in the saved form: the editor's own reader reads
//     it back to a grid whose save writes those same bytes, and fmt --check accepts it;
//   - a file fmt rewrote is the same level as before (diff finds no change).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/data.h"
#include "data/saveAndReadGrids.h"
#include "gridTool/commands/diff.h"
#include "gridTool/commands/fmt.h"
#include "level/levelRead.h"
#include "toolFuzz.h"

using namespace gridtool;
using toolfuzz::check;
using toolfuzz::Outcome;
using toolfuzz::run;

namespace {

Outcome fmt(const std::string& file, bool checkOnly) {
  FmtOptions options;
  options.check = checkOnly;
  options.files = {file};
  return run(checkOnly ? "fmt --check" : "fmt",
             [&options](const Context& c) { return runFmt(options, c); });
}

// The file read by the editor's reader and saved again, in memory; a finding when the editor
// cannot read it.
std::string editorResaved(const std::string& file) {
  MatrixTemp2D<BrickData> matrix;
  matrix.width = level::GridColumns;
  matrix.height = level::GridRows;
  matrix.data.resize(level::GridColumns * level::GridRows);
  try {
    readStdGridFromFile(file, matrix);
  } catch (const std::runtime_error& error) {
    toolfuzz::fail(std::string("the editor cannot read the file fmt left: ") + error.what());
  }
  return savedGridForm(matrix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  toolfuzz::Workspace& space = toolfuzz::workspace();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string level = space.file("level.grid").string();
  const std::string copy = space.file("copy.grid").string();
  toolfuzz::writeFile(level, bytes);
  toolfuzz::writeFile(copy, bytes);

  const Outcome checked = fmt(copy, true);
  check(toolfuzz::readFile(copy) == bytes, "fmt --check changed the file");
  const Outcome rewritten = fmt(copy, false);
  const std::string after = toolfuzz::readFile(copy);
  if (rewritten.status != ExitSuccess) {
    check(after == bytes, "fmt changed a file it did not rewrite");
    check(checked.status == rewritten.status, "fmt --check ended with " +
                                                  std::to_string(checked.status) + ", fmt with " +
                                                  std::to_string(rewritten.status));
    return 0;
  }
  check((checked.status == ExitSuccess) == (after == bytes),
        "fmt --check ended with " + std::to_string(checked.status) + " but fmt " +
            (after == bytes ? "left the file as it was" : "rewrote it"));
  check(editorResaved(copy) == after, "fmt left a file that is not in the saved form");
  check(fmt(copy, true).status == ExitSuccess, "fmt --check refuses fmt's output");
  DiffOptions same;
  same.before = level;
  same.after = copy;
  const Outcome change = run("diff", [&same](const Context& c) { return runDiff(same, c); });
  check(change.status == ExitSuccess, "fmt changed the level:\n" + change.out + change.err);
  return 0;
}
