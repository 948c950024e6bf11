#ifndef QUELLON_GRIDTOOL_COMMANDLINE_H
#define QUELLON_GRIDTOOL_COMMANDLINE_H

#include <ostream>

#include "gridTool/runtimeTree.h"

// quellon-grid's command line: [--data DIR] COMMAND ..., parsed with CLI11.
namespace gridtool {

// Parses the arguments, loads the runtime tree the command needs and runs the command; returns
// the exit status. Nothing is written but to `out`, `err`, render's output and fmt's files.
int runGridTool(int argc, const char* const* argv, const Installation& installation,
                std::ostream& out, std::ostream& err);

}  // namespace gridtool

#endif
