#ifndef QUELLON_GRIDTOOL_COMMANDS_BRICKS_H
#define QUELLON_GRIDTOOL_COMMANDS_BRICKS_H

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct BricksOptions {
  Format format = Format::Text;
};
// The catalogue's bricks, the pairs a level may use.
int runBricks(const BricksOptions& options, const Context& context);

// The command's entry in the command table.
const Command& bricksCommand();

}  // namespace gridtool

#endif
