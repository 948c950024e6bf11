#ifndef QUELLON_GRIDTOOL_PRINTERS_PROBLEMPRINTER_H
#define QUELLON_GRIDTOOL_PRINTERS_PROBLEMPRINTER_H

// The forms in which quellon-grid prints the problems of levels, one printer per form: those
// people read (text, concise), the tool's own JSON, and the reports that forges and CI systems
// read (GitHub's workflow commands, GitLab's Code Quality report, SARIF, JUnit XML). A command
// makes one printer for its run and hands it each level's problems as the read finds them.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "level/levelRead.h"

namespace gridtool {

// What a printer is made with besides its stream.
struct PrinterSettings {
  // Whether the text form is coloured (the others never are).
  bool colour = false;
  // Whether warnings fail a level, as errors do (JUnit's failures).
  bool strict = false;
  // The run as reports name it: "quellon-grid check".
  std::string run = "quellon-grid check";
};

// One printer per run. For each level: `problem` for each problem as it is found (a level's
// problems come between the end of the previous level and its own levelDone), `omitted` when
// some were left out, then `levelDone`; `finish` once, after the last level, even when there
// was none. Printers that stream write each problem as it comes; those whose document needs a
// level's verdict (JUnit) hold what that level kept (bounded by the problem limit) and what
// their document's head counts. Throws what the stream's writes throw, nothing else.
class ProblemPrinter {
 public:
  virtual ~ProblemPrinter();
  virtual void problem(const level::Level& level, const level::Problem& problem) = 0;
  // `count` problems of the level were not kept (the "more-problems" note).
  virtual void omitted(const level::Level& level, std::uint64_t count) = 0;
  // After the level's problems and its omitted note.
  virtual void levelDone(const level::Level& level);
  // Closes what the printer opened: an array, a document.
  virtual void finish();
};

struct ProblemFormat {
  // As --format takes it: "text", "sarif".
  const char* name;
  // A phrase for --help after the name: "one line per problem, FILE:LINE:COLUMN: ...".
  const char* description;
  std::unique_ptr<ProblemPrinter> (*make)(std::ostream& out, const PrinterSettings& settings);
};

// Every form, in the order --help lists them, text first (the default).
const std::vector<ProblemFormat>& problemFormats();
// The form of that name; null for none.
const ProblemFormat* problemFormat(std::string_view name);
// The names, in order.
std::vector<std::string> problemFormatNames();
// "text (DESCRIPTION), concise (DESCRIPTION), ... or junit (DESCRIPTION)", for --help.
std::string problemFormatsHelp();

// The note a printer gives for the problems left out, without the file: "12 more problems not
// shown (--max-problems)".
std::string omittedMessage(std::uint64_t count);

}  // namespace gridtool

#endif
