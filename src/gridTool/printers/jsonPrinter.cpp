/*
 * Turns each problem, and each note of problems left out, into a JSON object and hands it at once
 * to the one array writer that serves the whole run. finish() passes the end on to that writer, so
 * it comes after the last level.
 */
#include "gridTool/printers/jsonPrinter.h"

#include "gridTool/diagnostics.h"
#include "gridTool/output.h"
#include "level/problemCodes.h"

namespace gridtool {

namespace {

class JsonPrinter : public ProblemPrinter {
 public:
  explicit JsonPrinter(std::ostream& out) : array_(out) {}

  void problem(const level::Level& level, const level::Problem& problem) override {
    array_.add(problemJson(level.file, problem));
  }
  void omitted(const level::Level& level, std::uint64_t count) override {
    JsonValue note = JsonValue::object();
    addName(note, "file", level.file);
    // The note stands for `count` problems together and has no single place in the file: its line,
    // column and text are null.
    note["line"] = nullptr;
    note["column"] = nullptr;
    note["severity"] = "note";
    note["code"] = level::moreProblemsInfo().name;
    note["message"] = plural(count, "more problem") + " not shown";
    note["text"] = nullptr;
    array_.add(note);
  }
  void finish() override { array_.finish(); }

 private:
  JsonArrayWriter array_;
};

}  // namespace

std::unique_ptr<ProblemPrinter> makeJsonPrinter(std::ostream& out, const PrinterSettings&) {
  return std::make_unique<JsonPrinter>(out);
}

}  // namespace gridtool
