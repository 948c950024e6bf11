#ifndef QUELLON_GRIDTOOL_COMPLETION_H
#define QUELLON_GRIDTOOL_COMPLETION_H

// The bash and zsh completion scripts of quellon-grid, each shell's written by a unit of its
// own (bashCompletion.cpp, zshCompletion.cpp) from the view of the command line: its commands
// (the subcommands), every option of each, short and long (hidden ones left out), the program's
// options before a command and those taking a value after it too, and the values the options'
// kinds declare. The value kinds come with this header, as every command's definition takes
// them.
#include <ostream>
#include <string>

#include "gridTool/commandLineView.h"
#include "gridTool/valueKinds.h"

namespace gridtool {

void writeBashCompletion(const ProgramView& view, std::ostream& out);
void writeZshCompletion(const ProgramView& view, std::ostream& out);

// `script` with its placeholder @NAME@ (which it must hold) replaced by `value`.
std::string filledIn(std::string script, const std::string& name, const std::string& value);

}  // namespace gridtool

#endif
