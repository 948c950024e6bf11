#ifndef QUELLON_GRIDTOOL_COMMANDOPTIONS_H
#define QUELLON_GRIDTOOL_COMMANDOPTIONS_H

// The options and arguments several commands share, each with its value's kind.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "gridTool/completion.h"
#include "gridTool/output.h"

namespace gridtool {

// What the commands that take level paths say of them.
inline constexpr const char* LevelPathsText =
    "A folder means every *.grid file below it, in sorted order, symbolic links below it not "
    "followed; '-' reads standard input, named <stdin> in messages.";

// What the pictures of diff (and the program's --help) say of their colours.
inline constexpr const char* PictureColoursText =
    "diff's picture (-o) is NEW drawn as render draws it, with a frame inside the cells of each "
    "entry that differs: bluish green when added, vermilion (orange-red) when removed, yellow "
    "when changed. A removed brick is drawn faded where it was.";

// The --format option of a command, one of `names` (text the default), set straight into
// `format`.
void addFormatOption(CLI::App& command, ValueKinds& kinds, Format& format,
                     std::vector<std::string> names, const std::string& description);

// Where levels (files, folders or -), one level, or a picture are read or written; none may be
// empty.
CLI::Option* levelsArgument(ValueKinds& kinds, CLI::Option* option);
CLI::Option* levelArgument(ValueKinds& kinds, CLI::Option* option);
CLI::Option* pictureArgument(ValueKinds& kinds, CLI::Option* option);

}  // namespace gridtool

#endif
