#ifndef QUELLON_GRIDTOOL_PRINTERS_JUNITPRINTER_H
#define QUELLON_GRIDTOOL_PRINTERS_JUNITPRINTER_H

#include <memory>
#include <ostream>

#include "gridTool/printers/problemPrinter.h"

namespace gridtool {

// A JUnit XML report: one <testsuites> holding one <testsuite> named after the run, with one
// <testcase> per level (its name the file as displayName shows it, its classname the run's),
// failed (<failure>, its message the level's counts, its text the problems as concise lines)
// when the level has errors, or warnings with PrinterSettings::strict; a level that passes
// with warnings lists them in <system-out>. The suite's counts come first in the document: the
// finished cases are held until finish, each with what its level kept.
std::unique_ptr<ProblemPrinter> makeJunitPrinter(std::ostream& out,
                                                 const PrinterSettings& settings);

}  // namespace gridtool

#endif
