#ifndef QUELLON_GRIDTOOL_COMMANDS_FMT_H
#define QUELLON_GRIDTOOL_COMMANDS_FMT_H

#include <string>
#include <vector>

#include "gridTool/output.h"

namespace gridtool {

struct FmtOptions {
  bool check = false;
  // Write nothing; print the unified diff of what would change.
  bool diff = false;
  std::vector<std::string> files;
};
// Rewrites with the editor's own save the files that are not in the form it writes; with
// `check`, lists them on `out` and writes nothing. A file with errors, or with text the editor
// ignores, is left alone and the reason goes to `err`. "-" prints the tidied level on `out`.
int runFmt(const FmtOptions& options, const Context& context);

}  // namespace gridtool

#endif
