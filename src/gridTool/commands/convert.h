#ifndef QUELLON_GRIDTOOL_COMMANDS_CONVERT_H
#define QUELLON_GRIDTOOL_COMMANDS_CONVERT_H

#include <string>

#include "gridTool/output.h"

namespace gridtool {

// The closing paragraphs of its --help: what it does in detail, then its "Exit status:".
extern const char* const ConvertFooter;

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

}  // namespace gridtool

#endif
