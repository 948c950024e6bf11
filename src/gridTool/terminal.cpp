/*
 * Decides from the user's choice, the environment and the descriptor whether to colour output, and
 * stops a picture from being written to a terminal.
 */
#include "gridTool/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "gridTool/output.h"

namespace gridtool {

bool colourFor(ColourWhen when, int fd) {
  if (when != ColourWhen::Auto) return when == ColourWhen::Always;
  const char* noColour = std::getenv("NO_COLOR");
  // Tested before CLICOLOR_FORCE, so NO_COLOR wins when both are set.
  if (noColour != nullptr && *noColour != '\0') return false;
  const char* force = std::getenv("CLICOLOR_FORCE");
  if (force != nullptr && *force != '\0' && std::strcmp(force, "0") != 0) return true;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  // Reached when no variable has settled the matter.
  return ::isatty(fd) == 1;
}

bool pictureToTerminal(const std::string& output, std::ostream& err) {
  if (output != "-" || ::isatty(STDOUT_FILENO) != 1) return false;
  err << ProgramName
      << ": error: standard output is a terminal, which PNG bytes would garble; redirect it to "
         "a file ('> OUT.png') or give the file's name instead of '-'\n";
  // True means that the error line is already written.
  return true;
}

}  // namespace gridtool
