// The zsh completion script: an _arguments call for the program's options and one per command,
// each option and argument with what it takes.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "data/displayName.h"
#include "gridTool/completion.h"

namespace gridtool {

namespace {

// A description cut to its first sentence, without the brackets that close zsh's option entries,
// for zsh's listing (which cuts a long line to the terminal).
std::string shortDescription(std::string text) {
  // The cut falls at the first full stop followed by a space, even one inside an abbreviation:
  // "Print it. Slow." gives "Print it". A single sentence has no such place, so its closing stop
  // is taken off below.
  const std::size_t end = text.find(". ");
  if (end != std::string::npos) text.erase(end);
  while (!text.empty() && text.back() == '.') text.pop_back();
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '[' || c == ']'; }),
             text.end());
  return text;
}

// The zsh action that offers the values of `kind`.
std::string zshAction(const ValueKind& kind) {
  switch (kind.offer) {
    case ValueKind::Offer::Words:
      return "(" + joined(kind.words, " ") + ")";
    case ValueKind::Offer::Files:
      if (kind.words.empty()) return "_files";
      // The qualifier (-.) keeps regular files, following symbolic links. One extension gives
      // "*.png(-.)"; several need the group, as in "*.(png|txt)(-.)".
      return kind.words.size() == 1 ? "_files -g \"*." + kind.words[0] + "(-.)\""
                                    : "_files -g \"*.(" + joined(kind.words, "|") + ")(-.)\"";
    case ValueKind::Offer::Folders:
      return "_files -/";
    case ValueKind::Offer::Nothing:
      break;
  }
  // To _arguments a lone space means that a value is due but none can be suggested: zsh shows the
  // value's name and lists nothing.
  return " ";
}

// The _arguments entry of an option: '(-o --output)'{-o+,--output=}'[...]:OUT:action'.
std::string zshOption(const OptionView& option) {
  const bool valued = !option.valueName.empty();
  std::string exclusions;
  // The first case that holds wins. "(- *)" stops zsh offering any other option or argument after
  // this one, "*" lets the option come again, and a list of its own names stops -o being offered
  // once --output is given.
  if (option.endsTheLine) {
    exclusions = "(- *)";
  } else if (option.repeatable) {
    exclusions = "*";
  } else if (option.names.size() > 1) {
    exclusions = "(" + joined(option.names, " ") + ")";
  }
  std::string names;
  for (const std::string& name : option.names) {
    // Two characters mean a short option: "-o+" takes its value in the same word or the next,
    // "--output=" after the equals sign or in the next word.
    const std::string suffix = !valued ? "" : name.size() == 2 ? "+" : "=";
    names += (names.empty() ? "" : ",") + name + suffix;
  }
  if (option.names.size() > 1) names = "{" + names + "}";
  std::string valueName = option.valueName;
  // A colon would end the value's name early and make zsh read the remainder as the action.
  valueName.erase(std::remove(valueName.begin(), valueName.end(), ':'), valueName.end());
  const std::string rest = "[" + shortDescription(option.description) + "]" +
                           (valued ? ":" + valueName + ":" + zshAction(*option.kind) : "");
  // Several names rely on the shell expanding the braces into one entry per name, so the braces
  // stay outside the quoting and the parts around them are quoted apart. A single name has no
  // braces and is quoted in one piece with the rest.
  if (option.names.size() == 1) return shellQuoted(exclusions + names + rest);
  return (exclusions.empty() ? "" : shellQuoted(exclusions)) + names + shellQuoted(rest);
}

// One _arguments call of `entries`, each on a line of its own after `indent`.
std::string zshArguments(const std::vector<std::string>& entries, const std::string& indent) {
  // -s lets single-letter options share a word, -S stops offering options after "--", and -C lets
  // the "->" states change curcontext. The closing "&& ret=0" records success in the script's
  // `ret`, which starts at 1.
  std::string text = indent + "_arguments -s -S -C";
  for (const std::string& entry : entries) text += " \\\n" + indent + "  " + entry;
  return text + " && ret=0\n";
}

// The markers between @ signs are filled by writeZshCompletion with text that ends in a line feed,
// which is why @COMMANDS@ and @ARGUMENTS@ share a line with what closes their block. The test at
// the end completes at once when zsh autoloads the script as the function, and otherwise registers
// the function with compdef.
const char* const ZshScript = R"(#compdef quellon-grid
# zsh completion for quellon-grid, written by 'quellon-grid --generate complete-zsh' from the
# program's command line: its commands, every option of each, the values of the options that
# take one, and files and folders for the paths.

_quellon-grid() {
  local context state state_descr line ret=1
  typeset -A opt_args

@PROGRAM@
  case $state in
    command)
      local -a commands=(
@COMMANDS@      )
      _describe -t commands 'quellon-grid command' commands && ret=0
      ;;
    argument)
      curcontext="${curcontext%:*:*}:quellon-grid-$words[1]:"
      case $words[1] in
@ARGUMENTS@      esac
      ;;
  esac

  return ret
}

if [[ $funcstack[1] == _quellon-grid ]]; then
  _quellon-grid "$@"
else
  compdef _quellon-grid quellon-grid
fi
)";

}  // namespace

void writeZshCompletion(const ProgramView& view, std::ostream& out) {
  std::vector<std::string> entries;
  std::vector<std::string> settings;
  for (const OptionView& option : view.program.options) {
    entries.push_back(zshOption(option));
    // Program options that take a value are offered again after each command; those without one
    // only before it.
    if (!option.valueName.empty()) settings.push_back(entries.back());
  }
  // The first word leads to the `command` state. "*::" then narrows `words` to the remaining
  // arguments, so that $words[1] in the `argument` state is the command's name.
  entries.push_back(shellQuoted("1:command:->command"));
  entries.push_back(shellQuoted("*::argument:->argument"));
  std::string names;
  std::string arguments;
  for (const CommandView& command : view.commands) {
    // _describe splits each entry at its first colon into the name and its description.
    names +=
        "        " + shellQuoted(command.name + ":" + shortDescription(command.description)) + "\n";
    std::vector<std::string> commandEntries;
    for (const OptionView& option : command.options) commandEntries.push_back(zshOption(option));
    commandEntries.insert(commandEntries.end(), settings.begin(), settings.end());
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
      const OptionView& argument = command.arguments[i];
      // zsh counts arguments from 1, hence i + 1; "*" covers all the remaining ones. `kind` is
      // dereferenced here, so every argument needs one.
      commandEntries.push_back(shellQuoted((argument.repeatable ? "*" : std::to_string(i + 1)) +
                                           ":" + argument.valueName + ":" +
                                           zshAction(*argument.kind)));
    }
    // One arm of the script's case on $words[1], closed by its own ";;".
    arguments += "        " + command.name + ")\n" + zshArguments(commandEntries, "          ") +
                 "          ;;\n";
  }
  std::string script = filledIn(ZshScript, "PROGRAM", zshArguments(entries, "  "));
  script = filledIn(script, "COMMANDS", names);
  out << filledIn(script, "ARGUMENTS", arguments);
}

}  // namespace gridtool
