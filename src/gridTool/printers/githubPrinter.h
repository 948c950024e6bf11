#ifndef QUELLON_GRIDTOOL_PRINTERS_GITHUBPRINTER_H
#define QUELLON_GRIDTOOL_PRINTERS_GITHUBPRINTER_H

#include <memory>
#include <ostream>

#include "gridTool/printers/problemPrinter.h"

namespace gridtool {

// GitHub Actions' workflow commands, one line per problem, which the runner turns into
// annotations of the file: ::error file=F,line=L,col=C,title=CODE::MESSAGE (::warning for a
// warning, ::notice for the omitted note; no line nor col for a problem of the whole file). The
// message escapes '%', CR and LF as %25, %0D and %0A, property values ':' and ',' too (%3A,
// %2C), as the runner unescapes them. A file name with a character a terminal would obey or
// hide (another control, a bidirectional or other format character) or bytes that are not UTF-8
// is given as displayName shows it. Never coloured. Streamed: nothing is held.
std::unique_ptr<ProblemPrinter> makeGithubPrinter(std::ostream& out,
                                                  const PrinterSettings& settings);

}  // namespace gridtool

#endif
