/*
 * Builds the manual page in one pass over the template's lines. A line that is wholly a
 * placeholder gives way to a block made from the ProgramView or the code table, and other lines go
 * through filledLine, which fills in the placeholders within them. The helpers pass text around as
 * Lines, strings without their line feeds; writeManualPage adds these as it joins the blocks. The
 * commands' section is the exception to line by line work: it is read whole up to the next
 * heading, then written in the view's order. A template that breaks the rules ends the run with
 * std::runtime_error.
 */
#include "gridTool/manualPage.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "gridTool/output.h"
#include "gridTool/scdocText.h"
#include "gridTool/valueKinds.h"
#include "level/problemCodes.h"

namespace gridtool {

namespace {

using Lines = std::vector<std::string>;

// Strips spaces and tabs only. Once a first other character is found, a last one exists too, so
// the second search needs no check.
std::string trimmed(const std::string& line) {
  const std::size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
}

// Only a top-level heading counts: "## Name" does not begin with "# ", so a subsection does not
// end the commands' section.
bool isHeading(const std::string& line) {
  return line.rfind("# ", 0) == 0;
}

// The name of the command whose paragraphs the line begins, or "".
std::string commandOfBlock(const std::string& line) {
  const std::string text = trimmed(line);
  const std::string lead = "{{command ";
  // The 3 stands for a name of at least one character and the closing braces. "{{command check}}"
  // has 17 characters and the lead 10, so the name is the 17 - 10 - 2 = 5 characters "check";
  // "{{command }}" has only 12 and gives "".
  if (text.rfind(lead, 0) != 0 || text.size() < lead.size() + 3 ||
      text.compare(text.size() - 2, 2, "}}") != 0) {
    return "";
  }
  return text.substr(lead.size(), text.size() - lead.size() - 2);
}

// Every option name of the program and its commands, which the texts set in bold.
std::set<std::string> optionNames(const ProgramView& view) {
  std::set<std::string> names;
  const auto add = [&names](const CommandView& command) {
    for (const OptionView& option : command.options)
      names.insert(option.names.begin(), option.names.end());
  };
  add(view.program);
  for (const CommandView& command : view.commands) add(command);
  return names;
}

std::string sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// "_OUT.png_", or the choices "text|json" as they are.
std::string valueMarkup(const OptionView& option) {
  if (option.valueText.find('|') != std::string::npos) return scdocEscaped(option.valueText);
  return "_" + scdocEscaped(option.valueText) + "_";
}

// An option or argument as a usage line gives it: an option by its long name when it is a flag
// and by its short one when it takes a value, in brackets unless it is required.
std::string usageItem(const OptionView& option) {
  std::string item;
  if (option.names.empty()) {
    item = "_" + scdocEscaped(option.valueText) + "_" + (option.repeatable ? "..." : "");
  } else {
    const bool flag = option.valueText.empty();
    // This relies on the names being ordered short to long. Names "-o" and "--output" with the
    // value OUT give "[*-o* _OUT_]" when not required; a flag "--strict" gives "[*--strict*]".
    item = "*" + (flag ? option.names.back() : option.names.front()) + "*";
    if (!flag) item += " " + valueMarkup(option);
  }
  return option.required ? item : "[" + item + "]";
}

// Arguments have no names, and the first test keeps back() from being called on an empty list. The
// output option is known by its last name alone, so "--output" must stay last.
bool isOutput(const OptionView& option) {
  return !option.names.empty() && option.names.back() == "--output";
}

// "*check* [*--strict*] ... _PATH_...": the options, the arguments, then where the output goes.
std::string usageLine(const CommandView& command) {
  std::string line = "*" + command.name + "*";
  for (const OptionView& option : command.options)
    if (!option.endsTheLine && !isOutput(option)) line += " " + usageItem(option);
  for (const OptionView& argument : command.arguments) line += " " + usageItem(argument);
  for (const OptionView& option : command.options)
    if (isOutput(option)) line += " " + usageItem(option);
  return line;
}

// Options that end the line cannot be combined with a command, so they are gathered into a last
// usage line of their own, parted by " | ". The others go in front of _COMMAND_ in the first line.
// The empty strings between usage lines make each a paragraph of its own.
Lines synopsis(const ProgramView& view) {
  std::string program = "*" + std::string(ProgramName) + "*";
  std::string endings;
  for (const OptionView& option : view.program.options) {
    if (option.endsTheLine) {
      endings += (endings.empty() ? " " : " | ") + ("*" + option.names.back() + "*");
    } else {
      program += " " + usageItem(option);
    }
  }
  Lines lines = {program + " _COMMAND_ [_OPTIONS_] _ARGS_"};
  for (const CommandView& command : view.commands)
    lines.insert(lines.end(), {"", "*" + std::string(ProgramName) + "* " + usageLine(command)});
  lines.insert(lines.end(), {"", "*" + std::string(ProgramName) + "*" + endings});
  return lines;
}

// Every line of the wrapped text, the last included, must end with a line feed. Without one, find
// would give npos, end + 1 would wrap to 0 and the loop would start over.
void addWrapped(Lines& lines, const std::string& text, const char* indent) {
  const std::string wrapped = scdocWrapped(text, indent);
  for (std::size_t at = 0; at < wrapped.size();) {
    const std::size_t end = wrapped.find('\n', at);
    lines.push_back(wrapped.substr(at, end - at));
    at = end + 1;
  }
}

// Each argument, then each option but --help, as a name line and its description below it.
Lines optionList(const CommandView& command, const std::set<std::string>& options) {
  Lines lines;
  const auto add = [&](const std::string& names, const std::string& description) {
    if (!lines.empty()) lines.emplace_back();
    lines.push_back("\t" + names);
    addWrapped(lines, scdocMarked(sentence(description), options), "\t\t");
  };
  for (const OptionView& argument : command.arguments)
    add("_" + scdocEscaped(argument.valueText) + "_" + (argument.repeatable ? "..." : ""),
        argument.description);
  for (const OptionView& option : command.options) {
    // The test is on endsTheLine, not on a name, so any option of that kind is left out, as in
    // usageLine.
    if (option.endsTheLine) continue;
    std::string names;
    for (const std::string& name : option.names) {
      // The value follows each name, not just the last: "*-o* _OUT_, *--output* _OUT_".
      names += (names.empty() ? "" : ", ") + ("*" + name + "*");
      if (!option.valueText.empty()) names += " " + valueMarkup(option);
    }
    add(names, option.description);
  }
  return lines;
}

// Statuses 0 "done" and 2 "trouble" give "Status: 0 done; 2 trouble." in the table's order. The
// full stop is added here, so a meaning is written without one.
Lines statusParagraph(const Command& entry, const std::set<std::string>& options) {
  std::string text = "Status:";
  const char* separator = " ";
  for (const ExitStatus& status : entry.statuses) {
    text += separator + std::to_string(status.status) + " " + status.meaning;
    separator = "; ";
  }
  Lines lines;
  addWrapped(lines, scdocMarked(text + ".", options), "\t");
  return lines;
}

// The entry of one command under COMMANDS: its usage line, then its paragraphs with the
// options and the statuses where they ask for them, else after them.
Lines commandEntry(const CommandView& command, Lines paragraphs,
                   const std::set<std::string>& options) {
  // commandsWhere passes over a command without an entry, but here the entry is dereferenced for
  // its statuses, so it has to be refused first.
  if (command.entry == nullptr)
    throw std::runtime_error("the command " + command.name + " has no entry in the table");
  while (!paragraphs.empty() && trimmed(paragraphs.back()).empty()) paragraphs.pop_back();
  // Blank lines go from both ends, so that the text follows the usage line directly and the blank
  // line writeManualPage adds after an entry is the only one there.
  while (!paragraphs.empty() && trimmed(paragraphs.front()).empty())
    paragraphs.erase(paragraphs.begin());
  if (paragraphs.empty()) addWrapped(paragraphs, scdocMarked(command.description, options), "\t");
  Lines entry = {usageLine(command)};
  bool optionsPlaced = false;
  bool statusPlaced = false;
  const auto place = [&entry](const Lines& part) {
    entry.insert(entry.end(), part.begin(), part.end());
  };
  const Lines list = optionList(command, options);
  const Lines status = statusParagraph(*command.entry, options);
  for (const std::string& line : paragraphs) {
    if (trimmed(line) == "{{options}}") {
      place(list);
      optionsPlaced = true;
    } else if (trimmed(line) == "{{status}}") {
      place(status);
      statusPlaced = true;
    } else {
      entry.push_back(line);
    }
  }
  // A command with nothing to list gets no blank line either. The status paragraph below has no
  // such test, as it is never empty.
  if (!optionsPlaced && !list.empty()) {
    entry.emplace_back();
    place(list);
  }
  if (!statusPlaced) {
    entry.emplace_back();
    place(status);
  }
  return entry;
}

// One code's entry, laid out as problemCodes.h says.
Lines codeEntry(const char* name, const char* help, const char* example, const char* manual) {
  Lines lines = {"*" + std::string(name) + "*"};
  addWrapped(lines, scdocMarked(help, {}), "\t");
  lines.emplace_back();
  std::string shown = scdocEscaped(example);
  // The last space before an opening bracket becomes NoBreak. This has to come before the
  // wrapping, which then meets no ordinary space between the message and what is in the brackets.
  const std::size_t code = shown.rfind(" [");
  if (code != std::string::npos) shown[code] = NoBreak;
  addWrapped(lines, shown, "\t\t");
  // The manual text is copied line by line without escaping, marking or wrapping, so it must
  // already be scdoc source with its own indentation. A line feed at its end adds no empty line,
  // because the loop stops once `at` reaches the size.
  const std::string extra = manual;
  if (!extra.empty()) {
    lines.emplace_back();
    for (std::size_t at = 0; at < extra.size();) {
      std::size_t end = extra.find('\n', at);
      if (end == std::string::npos) end = extra.size();
      lines.push_back(extra.substr(at, end - at));
      at = end + 1;
    }
  }
  return lines;
}

Lines codeEntries(level::Severity severity) {
  Lines lines;
  const auto add = [&lines](const Lines& entry) {
    if (!lines.empty()) lines.emplace_back();
    lines.insert(lines.end(), entry.begin(), entry.end());
  };
  for (const level::CodeInfo& info : level::codeTable())
    if (info.severity == severity) add(codeEntry(info.name, info.help, info.example, info.manual));
  // The codes' warning forms come in a second walk, after all entries of warning severity. An
  // error code with such a form thus appears in both lists, with other help and another example,
  // and without its manual text here.
  if (severity == level::Severity::Warning) {
    for (const level::CodeInfo& info : level::codeTable())
      if (info.hasWarningForm())
        add(codeEntry(info.name, info.warningHelp, info.warningExample, ""));
  }
  return lines;
}

// "*show*, *bricks* and *thumbnail*": the commands of which `chosen` is true.
template <typename Choice>
std::string commandsWhere(const ProgramView& view, Choice chosen) {
  std::vector<std::string> names;
  for (const CommandView& command : view.commands)
    if (command.entry != nullptr && chosen(*command.entry))
      names.push_back("*" + command.name + "*");
  return listed(names, " and ");
}

// Goes by the statuses listed in the command's table entry, so a command that can end with 1 must
// list it there to be kept out of the manual's sentence.
bool endsWithFound(const Command& entry) {
  for (const ExitStatus& status : entry.statuses)
    if (status.status == ExitFound) return true;
  return false;
}

std::string filledLine(std::string line, const ProgramView& view) {
  const std::map<std::string, std::string> values = {
      {"{{commands without status 1}}",
       commandsWhere(view, [](const Command& entry) { return !endsWithFound(entry); })},
      {"{{commands without runtime tree}}",
       commandsWhere(view, [](const Command& entry) { return !entry.needsPacks; })},
  };
  for (const auto& [placeholder, value] : values) {
    // The search resumes behind the inserted value, so the value itself is not searched for the
    // same placeholder.
    for (std::size_t at = line.find(placeholder); at != std::string::npos;
         at = line.find(placeholder, at + value.size())) {
      line.replace(at, placeholder.size(), value);
    }
  }
  // Whatever still opens with "{{" is refused. That includes a known placeholder in the wrong
  // place, such as {{synopsis}} with other words on its line, or {{status}} outside the commands'
  // section.
  const std::size_t unknown = line.find("{{");
  if (unknown != std::string::npos) {
    throw std::runtime_error("the manual's template has an unknown placeholder: " +
                             line.substr(unknown, line.find("}}", unknown) + 2 - unknown));
  }
  return line;
}

}  // namespace

void writeManualPage(std::string_view page, const ProgramView& view, std::ostream& out) {
  Lines lines;
  for (std::size_t at = 0; at < page.size();) {
    std::size_t end = page.find('\n', at);
    // A last line without a line feed is still taken; in the result it gets one like the others.
    if (end == std::string_view::npos) end = page.size();
    lines.emplace_back(page.substr(at, end - at));
    at = end + 1;
  }
  const std::set<std::string> options = optionNames(view);
  // Written once whole: a template refused half way writes nothing.
  std::string filled;
  const auto write = [&filled](const Lines& part) {
    for (const std::string& line : part) filled += line + '\n';
  };
  bool commandsWritten = false;
  // The loop header does not advance i, because the commands' section moves it by many lines at
  // once.
  for (std::size_t i = 0; i < lines.size();) {
    const std::string text = trimmed(lines[i]);
    if (!commandOfBlock(lines[i]).empty()) {
      if (commandsWritten)
        throw std::runtime_error("the manual's template has commands' paragraphs in two places");
      commandsWritten = true;
      std::map<std::string, Lines> paragraphs;
      // The null is never used: the loop begins on a line that commandOfBlock accepted, so its
      // first step sets `current`. The pointer stays valid as more blocks come in, since std::map
      // does not move its elements.
      Lines* current = nullptr;
      for (; i < lines.size() && !isHeading(lines[i]); ++i) {
        const std::string name = commandOfBlock(lines[i]);
        // Empty lines pass, as they part paragraphs. Spaces do not count as indentation: the first
        // character must be a tab.
        if (name.empty() && !lines[i].empty() && lines[i][0] != '\t') {
          throw std::runtime_error(
              "the manual's template has a line that is not indented among "
              "the paragraphs of commands: " +
              lines[i]);
        } else if (name.empty()) {
          current->push_back(lines[i]);
        } else if (paragraphs.count(name) != 0) {
          throw std::runtime_error("the manual's template has two blocks for " + name);
        } else {
          current = &paragraphs[name];
        }
      }
      // The view decides the order and the template only supplies text. Each block used is erased,
      // so what is left after the loop belongs to names the view does not have.
      for (const CommandView& command : view.commands) {
        const auto found = paragraphs.find(command.name);
        write(commandEntry(command, found == paragraphs.end() ? Lines() : found->second, options));
        filled += '\n';
        if (found != paragraphs.end()) paragraphs.erase(found);
      }
      if (!paragraphs.empty()) {
        throw std::runtime_error("the manual's template has paragraphs for " +
                                 paragraphs.begin()->first + ", which is no command");
      }
      // i already stands on the next heading or at the end; the ++i below would skip that heading.
      continue;
    }
    if (text == "{{synopsis}}") {
      write(synopsis(view));
    } else if (text == "{{error codes}}") {
      write(codeEntries(level::Severity::Error));
    } else if (text == "{{warning codes}}") {
      write(codeEntries(level::Severity::Warning));
    } else {
      filled += filledLine(lines[i], view) + '\n';
    }
    ++i;
  }
  out << filled;
}

}  // namespace gridtool
