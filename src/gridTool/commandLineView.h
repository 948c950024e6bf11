#ifndef QUELLON_GRIDTOOL_COMMANDLINEVIEW_H
#define QUELLON_GRIDTOOL_COMMANDLINEVIEW_H

// quellon-grid's command line as the texts made from it see it: the completion scripts, the
// manual's synopsis and command entries, the package's description. It is read from the very
// definition the parser uses, so that every command and option the program knows is in them.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "gridTool/command.h"
#include "gridTool/valueKinds.h"

namespace gridtool {

// One option or argument.
struct OptionView {
  // Short ones first, with their dashes: "-o", "--output". None for an argument.
  std::vector<std::string> names;
  std::string description;
  // What the value is written as in --help: "OUT.png", "text|json" (the choices), an
  // argument's name ("PATH"); empty for a flag.
  std::string valueText;
  // A name for the value without the choices: valueText, or the option's long name when
  // valueText lists the choices.
  std::string valueName;
  bool required = false;
  // Given more than once (an option), or taking several words (an argument, only the last).
  bool repeatable = false;
  // --help, --version.
  bool endsTheLine = false;
  const ValueKind* kind = nullptr;
};

struct CommandView {
  std::string name;
  std::string description;
  // The command's entry; none for the program itself.
  const Command* entry = nullptr;
  // The options --help shows (hidden ones, in no group, left out), --help among them, in the
  // order they are defined.
  std::vector<OptionView> options;
  // In order.
  std::vector<OptionView> arguments;
};

struct ProgramView {
  // The program's own options.
  CommandView program;
  // In the order of the command table.
  std::vector<CommandView> commands;
};

// The view of the program `app` defines, each subcommand joined to the entry of the command
// table that has its name; `kinds` must outlive the view.
ProgramView viewOf(const CLI::App& app, const ValueKinds& kinds);

}  // namespace gridtool

#endif
