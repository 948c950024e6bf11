#ifndef QUELLON_GRIDTOOL_COMMANDS_SHOW_H
#define QUELLON_GRIDTOOL_COMMANDS_SHOW_H

#include <string>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct ShowOptions {
  std::string file;
};
// The level's bricks as text, one line each in row-major order ("row 0, column 5: Silver
// brick"), for git's textconv, then one line per line the editor cannot read; nothing for an
// empty level. Only a file that cannot be opened is trouble.
int runShow(const ShowOptions& options, const Context& context);

// The command's entry in the command table.
const Command& showCommand();

}  // namespace gridtool

#endif
