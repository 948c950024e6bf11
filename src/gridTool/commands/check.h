#ifndef QUELLON_GRIDTOOL_COMMANDS_CHECK_H
#define QUELLON_GRIDTOOL_COMMANDS_CHECK_H

#include <string>
#include <vector>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct CheckOptions {
  bool strict = false;
  bool quiet = false;
  Format format = Format::Text;
  std::vector<std::string> files;
};
// Every problem of every file on `out` in the chosen format (the text form with the line quoted,
// one concise line, or one JSON array), file by file as each is read; a closing summary line on
// `err` unless quiet.
int runCheck(const CheckOptions& options, const Context& context);

// The command's entry in the command table.
const Command& checkCommand();

}  // namespace gridtool

#endif
