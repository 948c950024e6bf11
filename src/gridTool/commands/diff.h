#ifndef QUELLON_GRIDTOOL_COMMANDS_DIFF_H
#define QUELLON_GRIDTOOL_COMMANDS_DIFF_H

#include <string>
#include <vector>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct DiffOptions {
  Format format = Format::Text;
  std::string before;
  std::string after;
  // The picture's PNG file; empty for none.
  std::string picture;
  // The names messages give the levels instead of their paths: the first for OLD, the second
  // (else the first) for NEW; none: the paths.
  std::vector<std::string> labels;
};
// Lists on `out` the entries that differ between the two levels (levelDiff.h), after a
// "--- OLD" / "+++ NEW" header (or one JSON array); each level's errors go to `err` instead.
// The null device reads as an empty level: git hands it for the side of a level added or
// deleted. More than two labels is a usage error.
int runDiff(const DiffOptions& options, const Context& context);

// The command's entry in the command table.
const Command& diffCommand();

}  // namespace gridtool

#endif
