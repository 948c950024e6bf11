// quellon-grid: checks, renders, describes and tidies level files from the command line.
#include <signal.h>

#include <iostream>

#include "gridTool/commandLine.h"

#ifndef QUELLON_GRID_INSTALLED_TREE
#define QUELLON_GRID_INSTALLED_TREE "../share/quellon-editor"
#endif

int main(int argc, char** argv) {
  // SIGXFSZ ignored for the whole run: a write past a file-size limit (RLIMIT_FSIZE) fails with
  // EFBIG like one to a full disk, which every output reports as one message and the status for
  // trouble, instead of the signal ending the process with a cut output and no word.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  std::ios::sync_with_stdio(false);
  return gridtool::runGridTool(argc, argv, {"/proc/self/exe", QUELLON_GRID_INSTALLED_TREE},
                               std::cout, std::cerr);
}
