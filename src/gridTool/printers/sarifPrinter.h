#ifndef QUELLON_GRIDTOOL_PRINTERS_SARIFPRINTER_H
#define QUELLON_GRIDTOOL_PRINTERS_SARIFPRINTER_H

#include <memory>
#include <ostream>

#include "gridTool/printers/problemPrinter.h"

namespace gridtool {

// One SARIF 2.1.0 log of one run: tool.driver names quellon-grid, its version and every
// problem code as a rule (taken from the code table, the more-problems note among them); each
// problem is a result with its rule, level (error, warning, note), message and location: the
// file as a URI reference (a relative one for a relative path, percent-encoded byte by byte, so
// a name that is not UTF-8 keeps its bytes; file:// for an absolute path), its line and column
// (counted in Unicode characters, the run's columnKind), none for a problem of the whole file.
// A level read from standard input has no file: its results name no artifact and say so in the
// location's description. Streamed: nothing is held.
std::unique_ptr<ProblemPrinter> makeSarifPrinter(std::ostream& out,
                                                 const PrinterSettings& settings);

}  // namespace gridtool

#endif
