#ifndef QUELLON_GRIDTOOL_PRINTERS_CONCISEPRINTER_H
#define QUELLON_GRIDTOOL_PRINTERS_CONCISEPRINTER_H

#include <memory>
#include <ostream>

#include "gridTool/printers/problemPrinter.h"

namespace gridtool {

// The concise form: one line per problem, as problemLine gives it, and one for the omitted note
// (omittedLine).
std::unique_ptr<ProblemPrinter> makeConcisePrinter(std::ostream& out,
                                                   const PrinterSettings& settings);

}  // namespace gridtool

#endif
