/*
 * Teaches the command line's options what values they take, and writes bash or zsh completion
 * scripts from that. Each ValueKinds method that describes a kind of value records it under the
 * option's address, and most also attach a check that refuses bad text. writeCompletion later
 * walks the app and its subcommands, reduces them to CommandViews holding pointers to those kinds,
 * and fills the markers of a script template. The options must thus be declared first, and the
 * ValueKinds must stay alive and unchanged while a script is written.
 */
#include "gridTool/completion.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "data/displayName.h"

namespace gridtool {

namespace {

std::string joined(const std::vector<std::string>& words, const char* separator) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

// A check that refuses the empty text, asking for `give`.
CLI::Validator notEmpty(const std::string& give) {
  // A CLI11 check accepts by returning an empty string; any other text is the error message.
  return CLI::Validator(
      [give](std::string& text) {
        return text.empty() ? "the name is empty; give " + give : std::string();
      },
      "");
}

}  // namespace

// Joins words for a message, with `lastJoin` before the last one: a, b, c with " or " gives "a, b
// or c", and a single word stands alone.
std::string listed(const std::vector<std::string>& words, const char* lastJoin) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i != 0) text += i + 1 == words.size() ? lastJoin : ", ";
    text += words[i];
  }
  return text;
}

// Declaring an option again replaces its earlier kind. The address is the key, so the option must
// stay where it is for as long as the kinds are used.
CLI::Option* ValueKinds::declare(CLI::Option* option, ValueKind kind) {
  kinds_[option] = std::move(kind);
  return option;
}

CLI::Option* ValueKinds::choice(CLI::Option* option, std::vector<std::string> words) {
  const std::string give = listed(words, " or ");
  // viewOf takes the '|' in this text as the sign of a list of choices, and labels the value with
  // the option's name instead.
  option->option_text(joined(words, "|"));
  // The words and the message are captured by copy, because the check runs when the command line
  // is parsed, long after this call has returned.
  option->check(CLI::Validator(
      [words, give](std::string& text) {
        return std::find(words.begin(), words.end(), text) != words.end()
                   ? std::string()
                   : quotedName(text) + " is not a choice; give " + give;
      },
      ""));
  return declare(option, {ValueKind::Offer::Words, words, give});
}

// Both bounds are inclusive. `range` is the wording used in the error messages, and `offered`
// holds the values to suggest, if any.
CLI::Option* ValueKinds::number(CLI::Option* option, std::uint64_t least, std::uint64_t most,
                                std::string range, std::vector<std::string> offered) {
  // The text is rewritten in plain decimal: CLI11 would read "010" as octal.
  option->check(CLI::Validator(
      [least, most, range](std::string& text) {
        // A minus sign is set aside so that "-5" is reported as out of range rather than as not a
        // number; "-" alone has no digits and is not a number. Every negative text is refused,
        // "-0" included.
        const bool negative = !text.empty() && text.front() == '-';
        const std::string digits = negative ? text.substr(1) : text;
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
          return quotedName(text) + " is not a number; give " + range;
        std::uint64_t value = 0;
        bool tooLarge = false;
        for (const char digit : digits) {
          const auto add = static_cast<std::uint64_t>(digit - '0');
          // Tests before multiplying whether value * 10 + add would pass the 64-bit maximum,
          // 18446744073709551615. With value at 1844674407370955161, a digit 5 still fits, while
          // for a digit 6 the quotient drops to 1844674407370955160 and the number is too large.
          // The flag then stays set for the remaining digits.
          if (value > (std::numeric_limits<std::uint64_t>::max() - add) / 10) tooLarge = true;
          if (!tooLarge) value = value * 10 + add;
        }
        if (negative || tooLarge || value < least || value > most)
          return quotedName(text) + " is out of range; give " + range;
        text = std::to_string(value);
        return std::string();
      },
      ""));
  // Braces are evaluated left to right, so offered.empty() is asked before the list is moved away.
  return declare(option, {offered.empty() ? ValueKind::Offer::Nothing : ValueKind::Offer::Words,
                          std::move(offered), std::move(range)});
}

// An empty list of extensions offers files of every kind. The check refuses only an empty name;
// whether the file exists is not looked at here.
CLI::Option* ValueKinds::files(CLI::Option* option, std::vector<std::string> extensions,
                               std::string give) {
  option->check(notEmpty(give));
  return declare(option, {ValueKind::Offer::Files, std::move(extensions), std::move(give)});
}

CLI::Option* ValueKinds::folder(CLI::Option* option) {
  option->check(notEmpty("a folder name"));
  return declare(option, {ValueKind::Offer::Folders, {}, "a folder name"});
}

CLI::Option* ValueKinds::name(CLI::Option* option) {
  option->check(notEmpty("a name"));
  return declare(option, {ValueKind::Offer::Nothing, {}, "a name"});
}

// An option that was never declared gets one shared default. It is static, so the reference, which
// viewOf keeps as a pointer, remains valid.
const ValueKind& ValueKinds::of(const CLI::Option* option) const {
  static const ValueKind none;
  const auto found = kinds_.find(option);
  return found == kinds_.end() ? none : found->second;
}

namespace {

// What the scripts need of one option.
struct OptionView {
  std::vector<std::string> names;  // short ones first, with their dashes
  std::string description;
  std::string valueName;  // empty: a flag
  bool repeatable = false;
  bool endsTheLine = false;  // --help, --version
  // Not owned: points into the ValueKinds or at its shared default.
  const ValueKind* kind = nullptr;
};

// Stands for a subcommand, and also for the program itself, whose name and description are then
// left empty.
struct CommandView {
  std::string name;
  std::string description;
  std::vector<OptionView> options;
  std::vector<OptionView> arguments;  // in order; only the last may be repeatable
};

OptionView viewOf(const CLI::App& app, const CLI::Option& option, const ValueKinds& kinds) {
  OptionView view;
  for (const std::string& name : option.get_snames()) view.names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) view.names.push_back("--" + name);
  view.description = option.get_description();
  view.kind = &kinds.of(&option);
  // Compared by address; an app without a help or version option has a null pointer there, which
  // matches nothing.
  view.endsTheLine = &option == app.get_help_ptr() || &option == app.get_version_ptr();
  // Only an option that has no dashed name is a positional argument here; one that can be given
  // either way is treated as an option. Its empty `names` is how viewOptions tells the two apart.
  if (option.get_positional() && !option.nonpositional()) {
    view.valueName = option.get_name();
    view.repeatable = option.get_expected_max() > 1;
  } else if (option.get_expected_max() != 0) {
    const std::string text = option.get_option_text();
    // The option's own text is the label unless it is empty or a list of choices. An option
    // --format with the text "a|b" is labelled "format", its first long name; without a long name,
    // get_name() serves.
    view.valueName = text.empty() || text.find('|') != std::string::npos
                         ? option.get_lnames().empty() ? option.get_name() : option.get_lnames()[0]
                         : text;
    view.repeatable = option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll ||
                      option.get_expected_max() > 1;
  }
  return view;
}

// The options (positional ones apart) of an app that are shown: in a group.
void viewOptions(const CLI::App& app, const ValueKinds& kinds, CommandView& view) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;
    OptionView one = viewOf(app, *option, kinds);
    if (one.names.empty()) {
      view.arguments.push_back(std::move(one));
    } else {
      view.options.push_back(std::move(one));
    }
  }
}

// A description cut to its first sentence, without the brackets that close zsh's option entries,
// for zsh's listing (which cuts a long line to the terminal).
std::string shortDescription(std::string text) {
  // The blank after the dot is part of the search, so the dot in "1.8" does not end the sentence.
  // "Writes it. Then stops." becomes "Writes it", and a lone sentence loses its final dot below.
  const std::size_t end = text.find(". ");
  if (end != std::string::npos) text.erase(end);
  while (!text.empty() && text.back() == '.') text.pop_back();
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '[' || c == ']'; }),
             text.end());
  return text;
}

// The bash call that offers the values of `kind` for the word at the cursor.
std::string bashOffer(const ValueKind& kind) {
  switch (kind.offer) {
    case ValueKind::Offer::Words:
      // compgen splits the list at blanks, so a word containing one would be offered in pieces.
      return "mapfile -t COMPREPLY < <(compgen -W " + shellQuoted(joined(kind.words, " ")) +
             " -- \"$cur\")";
    case ValueKind::Offer::Files:
      if (kind.words.empty()) return "_filedir";
      // _filedir takes a single pattern, so several extensions become one extended glob: png and
      // jpg give @(png|jpg).
      return "_filedir " + shellQuoted(kind.words.size() == 1
                                           ? kind.words[0]
                                           : "@(" + joined(kind.words, "|") + ")");
    case ValueKind::Offer::Folders:
      return "_filedir -d";
    case ValueKind::Offer::Nothing:
      break;
  }
  // The shell's command that does nothing: no values are suggested.
  return ":";
}

// Patterns for the script's `command:word` tests: command convert with -o and --output gives
// "convert:-o | convert:--output".
std::string bashPattern(const std::string& command, const OptionView& option) {
  std::string pattern;
  for (const std::string& name : option.names)
    pattern += (pattern.empty() ? "" : " | ") + command + ":" + name;
  return pattern;
}

// @NAME@ in `text` replaced by `value`.
std::string filled(std::string text, const std::string& name, const std::string& value) {
  // Replaces the first marker only, the 2 being its two @ signs. The marker must be in the text:
  // otherwise find gives npos and replace throws std::out_of_range.
  return text.replace(text.find("@" + name + "@"), name.size() + 2, value);
}

// The word tests pair `$command` with a word, and the command is empty until it is found; `?*:--`
// therefore ends the options only after a command. The markers at the start of a line get text
// that brings its own indentation and line ends. _init_completion -s splits --name=value, so
// `$prev` is the option's name in that form too.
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

void writeBash(const CommandView& program, const std::vector<CommandView>& commands,
               std::ostream& out) {
  // The program's options that take a value are given after the command too; a command's own
  // option comes first, in case both have a name.
  std::vector<std::pair<std::string, const OptionView*>> valued;
  std::string settingNames;
  for (const CommandView& command : commands)
    for (const OptionView& option : command.options)
      if (!option.valueName.empty()) valued.emplace_back(command.name, &option);
  for (const OptionView& option : program.options) {
    if (option.valueName.empty()) continue;
    // As a case pattern, `*` matches any command and also the empty one, so the value is
    // recognised before the command as well as after it. The first matching branch wins in bash,
    // hence the order of the two loops.
    valued.emplace_back("*", &option);
    for (const std::string& name : option.names) settingNames += " " + name;
  }
  std::string patterns;
  std::string values;
  for (const auto& [command, option] : valued) {
    // The backslash continues the pattern list on the next line of the script.
    patterns += (patterns.empty() ? "" : " | \\\n            ") + bashPattern(command, *option);
    values += "            " + bashPattern(command, *option) + ")\n                " +
              bashOffer(*option->kind) + "\n                return\n                ;;\n";
  }
  const auto names = [](const std::vector<OptionView>& options) {
    std::string text;
    for (const OptionView& option : options)
      for (const std::string& name : option.names) text += (text.empty() ? "" : " ") + name;
    return text;
  };
  // Before a command is typed, every option of the program is offered, flags included; after it,
  // only those that take a value, through settingNames.
  std::string options =
      "                '') options=" + shellQuoted(names(program.options)) + " ;;\n";
  std::string commandNames;
  std::string arguments;
  for (const CommandView& command : commands) {
    options += "                " + command.name +
               ") options=" + shellQuoted(names(command.options) + settingNames) + " ;;\n";
    commandNames += (commandNames.empty() ? "" : " ") + command.name;
    arguments += "        " + command.name + ")\n            case $arguments in\n";
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
      const OptionView& argument = command.arguments[i];
      // The script counts arguments from 0, so the first gets the branch `0)`. A repeatable one
      // gets `*)`, which takes every later position too and would hide any branch after it.
      arguments += "                " +
                   (argument.repeatable ? std::string("*") : std::to_string(i)) + ") " +
                   bashOffer(*argument.kind) + " ;;\n";
    }
    arguments += "            esac\n            ;;\n";
  }
  // Filled in the order the markers stand in the template. Since only the first match is replaced,
  // text put in earlier must not itself contain a later marker.
  std::string script = filled(BashScript, "VALUED", patterns);
  script = filled(script, "VALUES", values);
  script = filled(script, "OPTIONS", options);
  script = filled(script, "COMMANDS", shellQuoted(commandNames));
  out << filled(script, "ARGUMENTS", arguments);
}

// The zsh action that offers the values of `kind`.
std::string zshAction(const ValueKind& kind) {
  switch (kind.offer) {
    case ValueKind::Offer::Words:
      return "(" + joined(kind.words, " ") + ")";
    case ValueKind::Offer::Files:
      if (kind.words.empty()) return "_files";
      // The qualifier (-.) keeps plain files and links to them. One extension gives "*.png(-.)",
      // two give "*.(png|jpg)(-.)".
      return kind.words.size() == 1 ? "_files -g \"*." + kind.words[0] + "(-.)\""
                                    : "_files -g \"*.(" + joined(kind.words, "|") + ")(-.)\"";
    case ValueKind::Offer::Folders:
      return "_files -/";
    case ValueKind::Offer::Nothing:
      break;
  }
  // A lone blank makes _arguments show the value's label without offering matches.
  return " ";
}

// The _arguments entry of an option: '(-o --output)'{-o+,--output=}'[...]:OUT:action'.
std::string zshOption(const OptionView& option) {
  const bool valued = !option.valueName.empty();
  std::string exclusions;
  // The list in front says what is no longer offered once the option is given: "(- *)" rules out
  // all other options and arguments, "*" lets the option be repeated, and a list of its own names
  // keeps -o from being offered after --output.
  if (option.endsTheLine) {
    exclusions = "(- *)";
  } else if (option.repeatable) {
    exclusions = "*";
  } else if (option.names.size() > 1) {
    exclusions = "(" + joined(option.names, " ") + ")";
  }
  std::string names;
  for (const std::string& name : option.names) {
    // Two characters mean a dash and a letter. "+" lets the value follow in the same word or the
    // next, as in -oFILE; "=" does so for --output=FILE.
    const std::string suffix = !valued ? "" : name.size() == 2 ? "+" : "=";
    names += (names.empty() ? "" : ",") + name + suffix;
  }
  if (option.names.size() > 1) names = "{" + names + "}";
  std::string valueName = option.valueName;
  // Colons separate the fields of an entry, so one inside the label would cut it short.
  valueName.erase(std::remove(valueName.begin(), valueName.end(), ':'), valueName.end());
  const std::string rest = "[" + shortDescription(option.description) + "]" +
                           (valued ? ":" + valueName + ":" + zshAction(*option.kind) : "");
  if (option.names.size() == 1) return shellQuoted(exclusions + names + rest);
  // The braces stay outside the quotes, because the shell must expand them into one entry for each
  // name. With a single name there are none, and the whole entry is quoted at once above.
  return (exclusions.empty() ? "" : shellQuoted(exclusions)) + names + shellQuoted(rest);
}

// One _arguments call of `entries`, each on a line of its own after `indent`.
std::string zshArguments(const std::vector<std::string>& entries, const std::string& indent) {
  // -s allows single-letter options to be combined, -S stops at --, and -C lets the `->` states
  // change the completion context. The `ret=0` tells zsh that something was matched.
  std::string text = indent + "_arguments -s -S -C";
  for (const std::string& entry : entries) text += " \\\n" + indent + "  " + entry;
  return text + " && ret=0\n";
}

// The `->` entries set `$state`, which chooses between listing commands and completing a command's
// words. The test at the end covers both ways of loading: run as the autoloaded function, the file
// calls the function it has just defined; sourced, it registers it with compdef.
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

void writeZsh(const CommandView& program, const std::vector<CommandView>& commands,
              std::ostream& out) {
  std::vector<std::string> entries;
  std::vector<std::string> settings;
  for (const OptionView& option : program.options) {
    entries.push_back(zshOption(option));
    // Program options with a value are also accepted after the command, so their entries are kept
    // to be added to each command's own.
    if (!option.valueName.empty()) settings.push_back(entries.back());
  }
  entries.push_back(shellQuoted("1:command:->command"));
  // The double colon narrows `$words` to the words this entry covers, so in the argument state
  // `$words[1]` is the command.
  entries.push_back(shellQuoted("*::argument:->argument"));
  std::string names;
  std::string arguments;
  for (const CommandView& command : commands) {
    names +=
        "        " + shellQuoted(command.name + ":" + shortDescription(command.description)) + "\n";
    std::vector<std::string> commandEntries;
    for (const OptionView& option : command.options) commandEntries.push_back(zshOption(option));
    commandEntries.insert(commandEntries.end(), settings.begin(), settings.end());
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
      const OptionView& argument = command.arguments[i];
      // zsh counts positions from 1, unlike the bash script: a second argument labelled OUT gives
      // "2:OUT:" and its action, a repeatable one "*:OUT:".
      commandEntries.push_back(shellQuoted((argument.repeatable ? "*" : std::to_string(i + 1)) +
                                           ":" + argument.valueName + ":" +
                                           zshAction(*argument.kind)));
    }
    arguments += "        " + command.name + ")\n" + zshArguments(commandEntries, "          ") +
                 "          ;;\n";
  }
  std::string script = filled(ZshScript, "PROGRAM", zshArguments(entries, "  "));
  script = filled(script, "COMMANDS", names);
  out << filled(script, "ARGUMENTS", arguments);
}

}  // namespace

void writeCompletion(Shell shell, const CLI::App& app, const ValueKinds& kinds, std::ostream& out) {
  CommandView program;
  viewOptions(app, kinds, program);
  std::vector<CommandView> commands;
  // The overload with a filter, here an empty one, returns all the subcommands declared; the one
  // without would return only those parsed from the command line.
  for (const CLI::App* command : app.get_subcommands({})) {
    CommandView view{command->get_name(), command->get_description(), {}, {}};
    viewOptions(*command, kinds, view);
    commands.push_back(std::move(view));
  }
  if (shell == Shell::Bash) {
    writeBash(program, commands, out);
  } else {
    writeZsh(program, commands, out);
  }
}

}  // namespace gridtool
