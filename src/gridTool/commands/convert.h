#ifndef QUELLON_GRIDTOOL_COMMANDS_CONVERT_H
#define QUELLON_GRIDTOOL_COMMANDS_CONVERT_H

#include <string>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct ConvertOptions {
  std::string input;
  // "-" for standard output.
  std::string output;
  // "grid", "tmj" or "tmx"; empty: the output's extension.
  std::string to;
};
// Converts a level between the grid file and Tiled's maps (gridTool/tiledMap.h). A map written
// to a file gets the tileset's image beside it. A refused input writes nothing: its reasons go
// to `err`.
int runConvert(const ConvertOptions& options, const Context& context);

// The command's entry in the command table.
const Command& convertCommand();

}  // namespace gridtool

#endif
