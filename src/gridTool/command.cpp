/*
 * Builds the end of a command's --help: commandFooter puts any details before the paragraph
 * exitStatusText makes from the statuses.
 */
#include "gridTool/command.h"

namespace gridtool {

std::string exitStatusText(const Command& command) {
  std::string text = "Exit status:";
  // Becomes "; " after the first status: "Exit status: 0 same; 1 differ."
  const char* separator = " ";
  for (const ExitStatus& status : command.statuses) {
    text += separator + std::to_string(status.status) + " " + status.meaning;
    separator = "; ";
  }
  return text + ".";
}

std::string commandFooter(const Command& command) {
  if (command.details.empty()) return exitStatusText(command);
  return command.details + "\n\n" + exitStatusText(command);
}

}  // namespace gridtool
