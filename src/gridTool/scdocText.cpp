/*
 * Turns plain text into scdoc source in two steps: scdocMarked escapes it and sets options and
 * backquoted spans in bold, then scdocWrapped breaks the result into lines. The two share NoBreak,
 * which the first puts in place of the spaces inside a span and the second turns back into spaces
 * once a line is complete.
 */
#include "gridTool/scdocText.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace gridtool {

namespace {

// Counted in bytes, markup and backslashes included, the indent not.
constexpr std::size_t LineWidth = 72;

// The option name at the start of `text`: one or two dashes, a letter, then letters, digits
// and dashes; empty when there is none.
std::string_view optionAt(std::string_view text) {
  // At most two dashes are taken, so "---x" gives nothing: the character after the second dash is
  // no letter.
  std::size_t dashes = 0;
  while (dashes < text.size() && dashes < 2 && text[dashes] == '-') ++dashes;
  if (dashes == 0 || dashes == text.size() ||
      !std::isalpha(static_cast<unsigned char>(text[dashes]))) {
    return {};
  }
  std::size_t end = dashes;
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
    ++end;
  }
  return text.substr(0, end);
}

bool startsAWord(std::string_view text, std::size_t at) {
  // Keeps a dash inside a word from starting an option: in "pre-o" the "-o" follows an "e".
  return at == 0 || text[at - 1] == ' ' || text[at - 1] == '(' || text[at - 1] == '"' ||
         text[at - 1] == '\'';
}

// Whether scdoc would read a line that begins with `word` as other than running text.
bool cannotBeginALine(std::string_view word) {
  // Needs a word that is not empty, which the splitting in scdocWrapped ensures.
  return word.front() == '-' || word.front() == '.' || word.front() == '[' || word.front() == '|';
}

}  // namespace

std::string scdocEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '*' || c == '_' || c == '`') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string scdocMarked(std::string_view text, const std::set<std::string>& options) {
  std::string marked;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '`') {
      const std::size_t end = text.find('`', at + 1);
      // A backquote without a partner, or a pair with nothing between, is no span: it falls
      // through and is written escaped.
      if (end != std::string_view::npos && end > at + 1) {
        std::string span = scdocEscaped(text.substr(at + 1, end - at - 1));
        for (char& c : span)
          if (c == ' ') c = NoBreak;
        marked += "*" + span + "*";
        at = end + 1;
        continue;
      }
    }
    // optionAt takes the longest run, so with "--strict" among the options "--strictly" stays
    // plain text, while "--strict," is marked up to the comma.
    const std::string_view option = startsAWord(text, at) ? optionAt(text.substr(at)) : "";
    if (!option.empty() && options.count(std::string(option)) != 0) {
      marked += "*" + std::string(option) + "*";
      at += option.size();
      continue;
    }
    marked += scdocEscaped(text.substr(at, 1));
    ++at;
  }
  return marked;
}

std::string scdocWrapped(std::string_view text, std::string_view indent) {
  // Words, each with those that cannot begin a line joined to it.
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    if (!words.empty() && cannotBeginALine(word)) {
      // The joined pair counts as one word from here on: "a - b" becomes "a -" and "b", and the
      // width test below sees the first as three bytes.
      words.back() += NoBreak + std::string(word);
    } else {
      words.emplace_back(word);
    }
    at = end;
  }
  std::string wrapped;
  std::string line;
  const auto finishLine = [&] {
    for (char& c : line)
      if (c == NoBreak) c = ' ';
    wrapped += std::string(indent) + line + "\n";
    line.clear();
  };
  for (const std::string& word : words) {
    // The 1 is the space between: a line of 66 bytes still takes a word of 5 (72), but a word of 6
    // makes 73 and starts a new line.
    if (!line.empty() && line.size() + 1 + word.size() > LineWidth) finishLine();
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) finishLine();
  return wrapped;
}

}  // namespace gridtool
