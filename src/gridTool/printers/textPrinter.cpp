/*
 * Writes each problem and each omitted note to the stream as it arrives, leaving the wording to
 * problemText and omittedText. Nothing is held between calls, so the base class's empty levelDone
 * and finish serve.
 */
#include "gridTool/printers/textPrinter.h"

#include "gridTool/diagnostics.h"

namespace gridtool {

namespace {

class TextPrinter : public ProblemPrinter {
 public:
  TextPrinter(std::ostream& out, bool colour) : out_(out), colour_(colour) {}

  void problem(const level::Level& level, const level::Problem& problem) override {
    out_ << problemText(level.file, problem, colour_);
  }
  void omitted(const level::Level& level, std::uint64_t count) override {
    out_ << omittedText(level.file, count, colour_);
  }

 private:
  // Held by reference: the stream must outlive the printer.
  std::ostream& out_;
  bool colour_;
};

}  // namespace

std::unique_ptr<ProblemPrinter> makeTextPrinter(std::ostream& out,
                                                const PrinterSettings& settings) {
  return std::make_unique<TextPrinter>(out, settings.colour);
}

}  // namespace gridtool
