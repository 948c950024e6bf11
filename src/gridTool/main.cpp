// quellon-grid: checks, renders, describes and tidies level files from the command line.
#include <iostream>

#include "gridTool/commandLine.h"

#ifndef QUELLON_GRID_INSTALLED_TREE
#define QUELLON_GRID_INSTALLED_TREE "../share/quellon-editor"
#endif

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return gridtool::runGridTool(argc, argv, {"/proc/self/exe", QUELLON_GRID_INSTALLED_TREE},
                               std::cout, std::cerr);
}
