#ifndef QUELLON_GRIDTOOL_USAGEERROR_H
#define QUELLON_GRIDTOOL_USAGEERROR_H

// The one-line message of a command line quellon-grid refuses.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "data/displayName.h"
#include "gridTool/completion.h"
#include "gridTool/output.h"

namespace gridtool {

// The program's commands, "a, b or c" with `lastJoin` " or ".
inline std::string commandNames(const CLI::App& app, const char* lastJoin) {
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
  return listed(names, lastJoin);
}

// The first word a parse left that begins with '-' and is not '-', before a '--': an option
// no command knows.
inline std::string unknownOption(const CLI::App& app) {
  for (const std::string& word : app.remaining(true)) {
    if (word == "--") break;
    if (word.size() > 1 && word.front() == '-') return word;
  }
  return {};
}

// The parser's error in the words of the values' checks where they have some, then the way to
// the help that lists the option: "... (see 'quellon-grid check --help')".
inline std::string usageMessage(const CLI::App& app, const ValueKinds& kinds,
                                const CLI::ParseError& error) {
  const CLI::App* command = nullptr;
  for (const CLI::App* candidate : app.get_subcommands({}))
    if (candidate->parsed()) command = candidate;
  std::string message = error.what();
  // "NAME: ..." of an option's value: NAME is the program's option or the command's.
  const std::string name = message.substr(0, message.find(':'));
  const CLI::Option* option = app.get_option_no_throw(name);
  const bool programOption = option != nullptr;
  if (command != nullptr && option == nullptr) option = command->get_option_no_throw(name);
  const std::vector<std::string> extras = app.remaining(true);
  const std::string unknown = unknownOption(app);
  const bool required = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
  const bool extra = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
  if (command == nullptr && extras.empty() && required) {
    message = "a command is required: " + commandNames(app, " or ");
  } else if (!unknown.empty() && (required || extra)) {
    message = "unknown option " + quotedName(unknown);
    // A word unlike an option's name may be a file's.
    if (command != nullptr &&
        unknown.find_first_not_of("-abcdefghijklmnopqrstuvwxyz") != std::string::npos)
      message += "; a file whose name begins with '-' is given as " + quotedName("./" + unknown) +
                 " or after --";
  } else if (extra || (command == nullptr && required)) {
    const std::string first = extras.empty() ? std::string() : extras.front();
    if (command == nullptr) {
      message = "unknown command " + quotedName(first) + ": the commands are " +
                commandNames(app, " and ");
    } else if (!first.empty()) {
      message = "unexpected argument " + quotedName(first);
    }
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && option != nullptr &&
             !kinds.of(option).give.empty()) {
    message = name + ": the value is missing; give " + kinds.of(option).give;
  }
  const std::string help = command == nullptr || programOption
                               ? std::string(ProgramName) + " --help"
                               : std::string(ProgramName) + " " + command->get_name() + " --help";
  return message + " (see '" + help + "')";
}

}  // namespace gridtool

#endif
