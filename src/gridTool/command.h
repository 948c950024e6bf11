#ifndef QUELLON_GRIDTOOL_COMMAND_H
#define QUELLON_GRIDTOOL_COMMAND_H

// One command of quellon-grid as its own file defines it: its name, what it does, its exit
// statuses, its options and what runs it. The command table (commandTable.h) lists them; the
// command line, --help, the manual's COMMANDS lines, the completions and the package's
// description are all made from these entries.
#include <functional>
#include <string>
#include <vector>

#include "gridTool/output.h"

namespace CLI {
class App;
}

namespace gridtool {

class ValueKinds;

// One status a command ends with and what it means for that command.
struct ExitStatus {
  int status;
  // A clause after the number: "the levels are the same".
  std::string meaning;
};

// What runs a command once its options are parsed; the options it was defined with live in it.
using CommandRun = std::function<int(const Context& context)>;

struct Command {
  // As typed: "check", "tiled-setup".
  const char* name;
  // The first paragraph of its --help and its line in the program's list of commands.
  const char* description;
  // A phrase after the name, for the package's description: "check" + " reports every problem
  // of a level".
  const char* purpose;
  // The paragraphs after its options in --help, before the statuses; may be empty.
  std::string details;
  std::vector<ExitStatus> statuses;
  // Whether it needs the runtime tree's packs (loaded before it runs).
  bool needsPacks;
  // Declares its options and arguments on `command`, each value's kind in `kinds`, bound to
  // storage the returned run owns.
  CommandRun (*define)(CLI::App& command, ValueKinds& kinds);
};

// "Exit status: 0 ...; 1 ....": the statuses as --help ends with them.
std::string exitStatusText(const Command& command);
// The details, then the statuses: the end of the command's --help.
std::string commandFooter(const Command& command);

}  // namespace gridtool

#endif
