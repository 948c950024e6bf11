#ifndef QUELLON_GRIDTOOL_COMMANDS_INFO_H
#define QUELLON_GRIDTOOL_COMMANDS_INFO_H

#include <string>
#include <vector>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct InfoOptions {
  Format format = Format::Text;
  std::vector<std::string> files;
};
// Describes on `out` each level the editor opens, its errors (not its warnings) going to `err`
// as render reports them; a level the editor refuses is not described, only its errors reported.
int runInfo(const InfoOptions& options, const Context& context);

// The command's entry in the command table.
const Command& infoCommand();

}  // namespace gridtool

#endif
