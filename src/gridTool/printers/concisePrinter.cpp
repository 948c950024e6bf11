/*
 * Writes each problem, and each note of problems left out, as one line of text that ends in a line
 * feed. Lines go to the stream as they come, so this class holds no state between calls.
 */
#include "gridTool/printers/concisePrinter.h"

#include "gridTool/diagnostics.h"

namespace gridtool {

namespace {

class ConcisePrinter : public ProblemPrinter {
 public:
  explicit ConcisePrinter(std::ostream& out) : out_(out) {}

  void problem(const level::Level& level, const level::Problem& problem) override {
    out_ << problemLine(level.file, problem) << '\n';
  }
  void omitted(const level::Level& level, std::uint64_t count) override {
    out_ << omittedLine(level.file, count) << '\n';
  }

 private:
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<ProblemPrinter> makeConcisePrinter(std::ostream& out, const PrinterSettings&) {
  return std::make_unique<ConcisePrinter>(out);
}

}  // namespace gridtool
