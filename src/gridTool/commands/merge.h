#ifndef QUELLON_GRIDTOOL_COMMANDS_MERGE_H
#define QUELLON_GRIDTOOL_COMMANDS_MERGE_H

#include <string>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

struct MergeOptions {
  std::string base;
  std::string ours;
  std::string theirs;
  // The level's name in messages (git's %P), instead of the three paths; empty for the paths.
  std::string name;
  // The merged level's file; empty: OURS itself, as git's merge drivers write it.
  std::string output;
  // The picture's PNG file; empty for none.
  std::string picture;
};
// Merges THEIRS into OURS over BASE (levelMerge.h) and writes the merged level, each conflict
// marked on its cell's line, through the safe replacement of output files. A version that does
// not exist, is empty or is the null device is an empty level (git hands an empty base for a
// level both branches added). A version the editor cannot open leaves every file as it was.
// Each conflicting cell is listed on `err` with both sides' bricks by name.
int runMerge(const MergeOptions& options, const Context& context);

// The command's entry in the command table.
const Command& mergeCommand();

}  // namespace gridtool

#endif
