#ifndef QUELLON_GRIDTOOL_COMMANDLINE_H
#define QUELLON_GRIDTOOL_COMMANDLINE_H

#include <filesystem>
#include <ostream>

// quellon-grid's command line: [--data DIR] COMMAND ..., parsed with CLI11.
namespace gridtool {

struct Installation {
  // The running executable (its real file is found from it).
  std::filesystem::path executable;
  // The installed runtime tree, relative to the folder of the executable's real file, or
  // absolute.
  std::filesystem::path runtimeTree;
};

// Parses the arguments, loads the runtime tree the command needs and runs the command; returns
// the exit status. Nothing is written but to `out`, `err`, render's output and fmt's files.
int runGridTool(int argc, const char* const* argv, const Installation& installation,
                std::ostream& out, std::ostream& err);

}  // namespace gridtool

#endif
