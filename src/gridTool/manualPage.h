#ifndef QUELLON_GRIDTOOL_MANUALPAGE_H
#define QUELLON_GRIDTOOL_MANUALPAGE_H

// quellon-grid's manual page: its scdoc source, whose hand-written template the build keeps
// (packaging/quellon-grid.1.scd.in), with the parts made from the program filled in.
#include <ostream>
#include <string_view>

#include "gridTool/commandLineView.h"

namespace gridtool {

// Writes `page` with its placeholders, each a line of its own but the last two, filled in:
//
//   {{synopsis}}           the usage line of the program and of each command
//   {{command NAME}}       under COMMANDS, begins the hand-written paragraphs of a command,
//                          indented by a tab, which run to the next such line or the next
//                          section (its usage line is no paragraph: it is made); the section
//                          gets every command of `view` in its order, each its usage line, its
//                          paragraphs (for a command without any, its description), its
//                          arguments and options, and its "Status:" paragraph
//   {{options}}, {{status}}  among a command's paragraphs, where those two go (else last)
//   {{error codes}}, {{warning codes}}  the entries of the code table's errors, and of its
//                          warnings followed by the codes' warning forms
//   {{commands without status 1}}, {{commands without runtime tree}}  within a line, the
//                          commands that never end with 1, and those that need no runtime tree
//
// Throws std::runtime_error, having written nothing, for any other {{...}}, for paragraphs of a
// command `view` does not have or given twice, for commands' paragraphs in two places, and for a
// line among them that is not indented (a hand-written usage line).
void writeManualPage(std::string_view page, const ProgramView& view, std::ostream& out);

}  // namespace gridtool

#endif
