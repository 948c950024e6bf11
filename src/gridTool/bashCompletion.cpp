// The bash completion script: one function that finds the command and the argument's place on
// the line, then offers what the option or argument at the cursor takes.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "data/displayName.h"
#include "gridTool/completion.h"

namespace gridtool {

namespace {

// The bash call that offers the values of `kind` for the word at the cursor.
std::string bashOffer(const ValueKind& kind) {
  switch (kind.offer) {
    case ValueKind::Offer::Words:
      // compgen splits the -W text at blanks, so a word that held a space would be offered as two.
      return "mapfile -t COMPREPLY < <(compgen -W " + shellQuoted(joined(kind.words, " ")) +
             " -- \"$cur\")";
    case ValueKind::Offer::Files:
      // No words means no filter: _filedir then offers every file.
      if (kind.words.empty()) return "_filedir";
      // _filedir takes one pattern, so several are joined into an extended glob: png alone stays
      // png, while png and grid become @(png|grid).
      return "_filedir " + shellQuoted(kind.words.size() == 1
                                           ? kind.words[0]
                                           : "@(" + joined(kind.words, "|") + ")");
    case ValueKind::Offer::Folders:
      return "_filedir -d";
    case ValueKind::Offer::Nothing:
      break;
  }
  // The do-nothing command of bash: the branch still matches, and COMPREPLY stays empty.
  return ":";
}

// One alternative per name, in the script's "command:word" form: command diff with the names -o
// and --output gives diff:-o | diff:--output. The command is not quoted, so "*" works as a
// wildcard.
std::string bashPattern(const std::string& command, const OptionView& option) {
  std::string pattern;
  for (const std::string& name : option.names)
    pattern += (pattern.empty() ? "" : " | ") + command + ":" + name;
  return pattern;
}

// The template; writeBashCompletion fills its @...@ marks. The order of the first case matters:
// options with a value come before the general -* branch, so that their value is skipped too. With
// "diff -o out.png old.grid" before the cursor, and -o taking a value, diff becomes the command,
// -o steps over out.png, and old.grid makes arguments 1, which selects the branch of the second
// argument.
const char* const BashScript =
    R"(# bash completion for quellon-grid                         -*- shell-script -*-
# Written by 'quellon-grid --generate complete-bash' from the program's command line: its
# commands, every option of each, the values of the options that take one, and files and
# folders for the paths.

_quellon_grid()
{
    local cur prev words cword split
    _init_completion -s || return

    # The command is the first word that is neither an option nor an option's value;
    # `arguments` counts the words after it that are neither (after --, every word).
    local i command='' arguments=0 optionsEnd=''
    for ((i = 1; i < cword; i++)); do
        if [[ $optionsEnd ]]; then
            ((arguments++))
            continue
        fi
        case $command:${words[i]} in
            @VALUED@)
                ((i++))
                ;;
            ?*:--) optionsEnd=1 ;;
            *:-) ((arguments++)) ;;
            *:-*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                else
                    ((arguments++))
                fi
                ;;
        esac
    done

    if [[ -z $optionsEnd ]]; then
        case $command:$prev in
@VALUES@        esac
        $split && return

        if [[ $cur == -* ]]; then
            local options
            case $command in
@OPTIONS@            esac
            mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
            return
        fi
    fi

    case $command in
        '') mapfile -t COMPREPLY < <(compgen -W @COMMANDS@ -- "$cur") ;;
@ARGUMENTS@    esac
} &&
    complete -F _quellon_grid quellon-grid

# ex: filetype=sh
)";

// All names of all the options in one space-separated text, the form compgen -W splits again.
std::string optionNames(const std::vector<OptionView>& options) {
  std::string text;
  for (const OptionView& option : options)
    for (const std::string& name : option.names) text += (text.empty() ? "" : " ") + name;
  return text;
}

}  // namespace

// Collects the options that take a value, builds the text of each mark from them and from the
// commands, then fills the template. The indentation in the pieces is that of the place each lands
// in.
void writeBashCompletion(const ProgramView& view, std::ostream& out) {
  // The program's options that take a value are given after the command too; a command's own
  // option comes first, in case both have a name.
  std::vector<std::pair<std::string, const OptionView*>> valued;
  // Each name is added with a space before it, so the text can be appended directly to a command's
  // own names.
  std::string settingNames;
  for (const CommandView& command : view.commands)
    for (const OptionView& option : command.options)
      if (!option.valueName.empty()) valued.emplace_back(command.name, &option);
  for (const OptionView& option : view.program.options) {
    if (option.valueName.empty()) continue;
    // The wildcard also matches an empty command, so these options complete before the command is
    // typed as well.
    valued.emplace_back("*", &option);
    for (const std::string& name : option.names) settingNames += " " + name;
  }
  std::string patterns;
  std::string values;
  for (const auto& [command, option] : valued) {
    // The same patterns serve twice: here joined into one long alternative that skips values, on
    // the next line as separate branches that offer them. The backslash continues the pattern on a
    // new script line.
    patterns += (patterns.empty() ? "" : " | \\\n            ") + bashPattern(command, *option);
    values += "            " + bashPattern(command, *option) + ")\n                " +
              bashOffer(*option->kind) + "\n                return\n                ;;\n";
  }
  std::string options =
      "                '') options=" + shellQuoted(optionNames(view.program.options)) + " ;;\n";
  std::string commandNames;
  std::string arguments;
  for (const CommandView& command : view.commands) {
    options += "                " + command.name +
               ") options=" + shellQuoted(optionNames(command.options) + settingNames) + " ;;\n";
    commandNames += (commandNames.empty() ? "" : " ") + command.name;
    arguments += "        " + command.name + ")\n            case $arguments in\n";
    // The branch number is the count of arguments already typed: two plain arguments give 0) and
    // 1), and a third word is offered nothing. A repeatable argument becomes *), which matches
    // every count, so it has to come last or it hides the branches after it.
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
      const OptionView& argument = command.arguments[i];
      arguments += "                " +
                   (argument.repeatable ? std::string("*") : std::to_string(i)) + ") " +
                   bashOffer(*argument.kind) + " ;;\n";
    }
    arguments += "            esac\n            ;;\n";
  }
  std::string script = filledIn(BashScript, "VALUED", patterns);
  script = filledIn(script, "VALUES", values);
  script = filledIn(script, "OPTIONS", options);
  // Quoted here because the mark stands bare in the template, where the names must reach compgen
  // as one word.
  script = filledIn(script, "COMMANDS", shellQuoted(commandNames));
  out << filledIn(script, "ARGUMENTS", arguments);
}

}  // namespace gridtool
