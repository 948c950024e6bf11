#ifndef QUELLON_GRIDTOOL_PRINTERS_GITLABPRINTER_H
#define QUELLON_GRIDTOOL_PRINTERS_GITLABPRINTER_H

#include <memory>
#include <ostream>

#include "gridTool/printers/problemPrinter.h"

namespace gridtool {

// GitLab's Code Quality report: one JSON array of issues {"description", "check_name" (the
// code), "fingerprint", "severity", "location": {"path", "lines": {"begin"}}}, a problem of the
// whole file at line 1. Severities: "critical" for an error that keeps the editor from opening
// the level (cannot-open, too-large, unreadable-line, outside-grid), "major" for any other
// error, "minor" for a warning, "info" for the note of problems left out (more-problems);
// "blocker" is not used. The fingerprint, 32 hex digits, hashes the file, the code, the line,
// the column, how many problems of the level came before with the same code, line and column,
// and how many levels of the same name came before in the run: the same in every run over the
// same levels, whatever the messages say, and different for every issue of one report. A path
// that is not UTF-8 is given as addName gives a name. Streamed: what it holds to number the
// issues is bounded by the grid (and a count per level name), not by the number of problems.
std::unique_ptr<ProblemPrinter> makeGitlabPrinter(std::ostream& out,
                                                  const PrinterSettings& settings);

}  // namespace gridtool

#endif
