#ifndef QUELLON_GRIDTOOL_COMMANDS_RENDER_H
#define QUELLON_GRIDTOOL_COMMANDS_RENDER_H

#include <string>

#include "gridTool/output.h"

namespace gridtool {

struct RenderOptions {
  std::string file;
  // "-" for standard output.
  std::string output;
};
// Writes the PNG picture; the level's errors go to `err`.
int runRender(const RenderOptions& options, const Context& context);

}  // namespace gridtool

#endif
