#ifndef QUELLON_GRIDTOOL_PRINTERS_JSONPRINTER_H
#define QUELLON_GRIDTOOL_PRINTERS_JSONPRINTER_H

#include <memory>
#include <ostream>

#include "gridTool/printers/problemPrinter.h"

namespace gridtool {

// One JSON array of the problems as problemJson makes them; the omitted note is an element of
// its own, of severity "note" and code "more-problems". Streamed: nothing is held.
std::unique_ptr<ProblemPrinter> makeJsonPrinter(std::ostream& out, const PrinterSettings& settings);

}  // namespace gridtool

#endif
