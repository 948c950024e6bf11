#ifndef QUELLON_GRIDTOOL_COMMANDS_RENDER_H
#define QUELLON_GRIDTOOL_COMMANDS_RENDER_H

#include <string>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct RenderOptions {
  std::string file;
  // "-" for standard output.
  std::string output;
};
// Writes the PNG picture; the level's errors go to `err`.
int runRender(const RenderOptions& options, const Context& context);

// The command's entry in the command table.
const Command& renderCommand();

}  // namespace gridtool

#endif
