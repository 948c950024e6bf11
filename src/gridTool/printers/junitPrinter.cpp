/*
 * Builds an XML report with one test case per level and writes it in one go at the end. problem()
 * and omitted() gather what belongs to the current level, levelDone() turns that into the pieces
 * of a case and clears it for the next level, and finish() writes the totals followed by the held
 * pieces. A level's problems must therefore come before its levelDone(), and finish() after the
 * last level.
 */
#include "gridTool/printers/junitPrinter.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/displayName.h"
#include "gridTool/diagnostics.h"
#include "gridTool/markupText.h"
#include "gridTool/output.h"
#include "level/limitedList.h"

namespace gridtool {

namespace {

// The word between the counts appears only when both are non-zero: 2 errors and 1 warning give "2
// errors and 1 warning", 2 errors alone give "2 errors".
std::string counts(const level::Level& level) {
  std::string text;
  if (level.errors() != 0) text = plural(level.errors(), "error");
  if (level.errors() != 0 && level.warnings() != 0) text += " and ";
  if (level.warnings() != 0) text += plural(level.warnings(), "warning");
  return text;
}

class JunitPrinter : public ProblemPrinter {
 public:
  JunitPrinter(std::ostream& out, const PrinterSettings& settings)
      : out_(out), run_(xmlEscaped(settings.run, true)), strict_(settings.strict) {}

  void problem(const level::Level& level, const level::Problem& problem) override {
    // A problem past the limit adds no text; caseLimit_ counts it, and levelDone() reads that
    // number from left().
    if (!caseLimit_.offer()) return;
    lines_ += xmlEscaped(problemLine(level.file, problem) + '\n', false);
  }
  void omitted(const level::Level&, std::uint64_t count) override { omitted_ += count; }

  void levelDone(const level::Level& level) override {
    ++tests_;
    // Both kinds of unseen problems share one note: with 1200 problems passed in and 50 more
    // omitted, 1000 are listed and the note says 250.
    if (caseLimit_.left() != 0) {
      lines_ += xmlEscaped(displayName(level.file) +
                               ": note: " + plural(caseLimit_.left() + omitted_, "more problem") +
                               " not shown (a test case " + "lists at most " +
                               std::to_string(CaseProblemLimit) + ")\n",
                           false);
    } else if (omitted_ != 0) {
      lines_ += xmlEscaped(omittedLine(level.file, omitted_) + '\n', false);
    }
    // Warnings alone fail a case only in strict mode; otherwise their lines go into the
    // <system-out> of a passing case.
    const bool fails = level.hasErrors() || (strict_ && level.hasWarnings());
    std::string head = "    <testcase name=\"" + xmlEscaped(displayName(level.file), true) +
                       "\" classname=\"" + run_ + "\"";
    if (fails) {
      ++failures_;
      head += ">\n      <failure message=\"" + xmlEscaped(counts(level), true) + "\" type=\"" +
              (level.hasErrors() ? "error" : "warning") + "\">";
      held_.push_back(std::move(head));
      held_.push_back(std::move(lines_));
      held_.emplace_back("</failure>\n    </testcase>\n");
    } else if (!lines_.empty()) {
      held_.push_back(head + ">\n      <system-out>");
      held_.push_back(std::move(lines_));
      held_.emplace_back("</system-out>\n    </testcase>\n");
    } else {
      held_.push_back(head + "/>\n");
    }
    // The string may have been moved into held_, which leaves its content unspecified, so it is
    // set anew.
    lines_ = std::string();
    caseLimit_ = level::ItemLimit(CaseProblemLimit);
    omitted_ = 0;
  }

  void finish() override {
    // Every failing level counts as a failure, even one with errors, so the errors total is a
    // constant 0.
    const std::string totals = " tests=\"" + std::to_string(tests_) + "\" failures=\"" +
                               std::to_string(failures_) + "\" errors=\"0\"";
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<testsuites name=\"" << run_ << '"' << totals << ">\n"
         << "  <testsuite name=\"" << run_ << '"' << totals << " skipped=\"0\">\n";
    for (const std::string& piece : held_) out_ << piece;
    out_ << "  </testsuite>\n</testsuites>\n";
    out_.flush();
  }

 private:
  std::ostream& out_;
  const std::string run_;
  const bool strict_;
  // The current level's problems as concise lines, escaped for the document, and the pieces of
  // the finished cases.
  std::string lines_;
  std::vector<std::string> held_;
  // The report is written once its counts are known, which come first in it: what it holds of a
  // level is bounded, the rest of its problems counted on one line, as a page for people does.
  static constexpr std::uint64_t CaseProblemLimit = 1000;
  level::ItemLimit caseLimit_{CaseProblemLimit};
  std::uint64_t omitted_ = 0;
  std::uint64_t tests_ = 0;
  std::uint64_t failures_ = 0;
};

}  // namespace

std::unique_ptr<ProblemPrinter> makeJunitPrinter(std::ostream& out,
                                                 const PrinterSettings& settings) {
  return std::make_unique<JunitPrinter>(out, settings);
}

}  // namespace gridtool
