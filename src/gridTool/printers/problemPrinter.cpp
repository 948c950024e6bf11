/*
 * Keeps the table of output forms and the lookups made from it. The search by name, the list of
 * names and the help text all read problemFormats, so a new row there reaches all three. The empty
 * levelDone and finish are the defaults for printers that have nothing to add after a level or at
 * the end.
 */
#include "gridTool/printers/problemPrinter.h"

#include "gridTool/output.h"
#include "gridTool/printers/concisePrinter.h"
#include "gridTool/printers/githubPrinter.h"
#include "gridTool/printers/gitlabPrinter.h"
#include "gridTool/printers/jsonPrinter.h"
#include "gridTool/printers/junitPrinter.h"
#include "gridTool/printers/sarifPrinter.h"
#include "gridTool/printers/textPrinter.h"

namespace gridtool {

ProblemPrinter::~ProblemPrinter() = default;

void ProblemPrinter::levelDone(const level::Level&) {}

void ProblemPrinter::finish() {}

const std::vector<ProblemFormat>& problemFormats() {
  // Built on the first call and kept until the program ends, so the pointers that problemFormat
  // returns into it stay valid.
  static const std::vector<ProblemFormat> formats = {
      {"text", "default: each problem with its line quoted and a caret under the place",
       makeTextPrinter},
      {"concise", "one line per problem, FILE:LINE:COLUMN: severity: message [code]",
       makeConcisePrinter},
      {"json",
       "one array of {\"file\", \"line\", \"column\", \"severity\", \"code\", \"message\", "
       "\"text\"}",
       makeJsonPrinter},
      {"github", "GitHub Actions' workflow commands, which annotate the files", makeGithubPrinter},
      {"gitlab", "a GitLab Code Quality report", makeGitlabPrinter},
      {"sarif", "a SARIF 2.1.0 log, for code scanning", makeSarifPrinter},
      {"junit", "a JUnit XML report, one test case per level", makeJunitPrinter},
  };
  return formats;
}

const ProblemFormat* problemFormat(std::string_view name) {
  // The match is exact, case included: "json" finds its row, "JSON" gives null.
  for (const ProblemFormat& format : problemFormats())
    if (name == format.name) return &format;
  return nullptr;
}

std::vector<std::string> problemFormatNames() {
  std::vector<std::string> names;
  for (const ProblemFormat& format : problemFormats()) names.emplace_back(format.name);
  return names;
}

std::string problemFormatsHelp() {
  const std::vector<ProblemFormat>& formats = problemFormats();
  std::string text;
  for (std::size_t at = 0; at < formats.size(); ++at) {
    // The last entry is joined by " or " without a comma: of three entries, the one at 1 gets ", "
    // and the one at 2 gets " or ".
    if (at != 0) text += at + 1 == formats.size() ? " or " : ", ";
    text += formats[at].name;
    text += " (";
    text += formats[at].description;
    text += ')';
  }
  return text;
}

std::string omittedMessage(std::uint64_t count) {
  return plural(count, "more problem") + " not shown (--max-problems)";
}

}  // namespace gridtool
