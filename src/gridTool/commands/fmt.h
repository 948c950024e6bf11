#ifndef QUELLON_GRIDTOOL_COMMANDS_FMT_H
#define QUELLON_GRIDTOOL_COMMANDS_FMT_H

#include <string>
#include <vector>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct FmtOptions {
  bool check = false;
  // Write nothing; print the unified diff of what would change.
  bool diff = false;
  std::vector<std::string> files;
};
// Rewrites with the editor's own save the files that are not in the form it writes. With
// `check`, writes nothing and lists them on `out` ("FILE: not in the saved form"); with `diff`,
// writes nothing and prints on `out` the unified diff of each rewrite instead. A file with errors,
// or with text the editor ignores, is left alone; its problems and what to do before fmt can
// rewrite it go to `err`. "-" prints the tidied level on `out`.
int runFmt(const FmtOptions& options, const Context& context);

// The command's entry in the command table.
const Command& fmtCommand();

}  // namespace gridtool

#endif
