#ifndef QUELLON_GRIDTOOL_COMMANDTABLE_H
#define QUELLON_GRIDTOOL_COMMANDTABLE_H

#include <vector>

#include "gridTool/command.h"

namespace gridtool {

// Every command of quellon-grid, in the order --help lists them.
const std::vector<const Command*>& commandTable();

}  // namespace gridtool

#endif
