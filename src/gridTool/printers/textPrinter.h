#ifndef QUELLON_GRIDTOOL_PRINTERS_TEXTPRINTER_H
#define QUELLON_GRIDTOOL_PRINTERS_TEXTPRINTER_H

#include <memory>
#include <ostream>

#include "gridTool/printers/problemPrinter.h"

namespace gridtool {

// The text form: each problem as problemText shows it, the line quoted with a caret under the
// place, coloured as the settings say; the omitted note as omittedText shows it.
std::unique_ptr<ProblemPrinter> makeTextPrinter(std::ostream& out, const PrinterSettings& settings);

}  // namespace gridtool

#endif
