#include "gridTool/packageText.h"

#include <cstddef>
#include <string>
#include <vector>

#include "gridTool/commandTable.h"
#include "gridTool/markupText.h"
#include "gridTool/valueKinds.h"

namespace gridtool {

namespace {

std::string paragraph() {
  std::vector<std::string> commands;
  for (const Command* command : commandTable())
    commands.push_back(std::string(command->name) + " " + command->purpose);
  return "The command-line tool quellon-grid works on level files without a display: " +
         listed(commands, " and ") + ".";
}

// `text` in lines of at most `width` characters after `indent`, each ended with a line feed.
std::string wrapped(const std::string& text, const std::string& indent, std::size_t width) {
  std::string lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) lines += indent + line + "\n";
  return lines;
}

}  // namespace

void writePackageDescription(std::ostream& out) {
  out << wrapped(paragraph(), "", 79);
}

void writeMetainfoParagraph(std::ostream& out) {
  // The metadata's other paragraphs: 4 spaces before <p>, 6 before the text, 100 columns.
  out << "    <p>\n" << wrapped(xmlEscaped(paragraph(), false), "      ", 94) << "    </p>\n";
}

}  // namespace gridtool
