#ifndef QUELLON_GRIDTOOL_TERMINAL_H
#define QUELLON_GRIDTOOL_TERMINAL_H

#include <ostream>
#include <string>

// What quellon-grid asks of a terminal: whether its output is coloured, and with which
// sequences, and whether a picture would land on one.
namespace gridtool {

// When messages are coloured: --color auto|always|never.
enum class ColourWhen { Auto, Always, Never };
// Whether output on the descriptor is coloured: always, never, or for auto when NO_COLOR is
// unset or empty and either CLICOLOR_FORCE is set to other than "0" or the descriptor is a
// terminal whose TERM is not "dumb".
bool colourFor(ColourWhen when, int fd);

// Whether a picture would go to a terminal: the output is "-" and standard output is a
// terminal, which the PNG bytes would garble. Reported on `err`.
bool pictureToTerminal(const std::string& output, std::ostream& err);

// The ANSI SGR sequences the program colours with: problems as gcc colours its diagnostics (bold
// colours, each piece ended by Reset), diffs as diff --color and git colour theirs (plain
// colours, each line ended by ResetLine).
namespace sgr {
inline constexpr const char* Bold = "\033[1m";
inline constexpr const char* BoldRed = "\033[1;31m";
inline constexpr const char* BoldGreen = "\033[1;32m";
inline constexpr const char* BoldMagenta = "\033[1;35m";
inline constexpr const char* BoldCyan = "\033[1;36m";
inline constexpr const char* Red = "\033[31m";
inline constexpr const char* Green = "\033[32m";
inline constexpr const char* Cyan = "\033[36m";
inline constexpr const char* Reset = "\033[0m";
inline constexpr const char* ResetLine = "\033[m";
}  // namespace sgr

}  // namespace gridtool

#endif
