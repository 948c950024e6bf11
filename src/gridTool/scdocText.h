#ifndef QUELLON_GRIDTOOL_SCDOCTEXT_H
#define QUELLON_GRIDTOOL_SCDOCTEXT_H

// The program's plain texts (descriptions, statuses, the code table's help) as running text of
// the manual page's scdoc source.
#include <set>
#include <string>
#include <string_view>

namespace gridtool {

// Joins the words on each side onto one line; written as a space.
inline constexpr char NoBreak = '\x01';

// `text` with scdoc's markup characters (\ * _ `) escaped, so that it reads as written.
std::string scdocEscaped(std::string_view text);

// `text` as the manual sets it: escaped, each word that is one of `options` ("--strict", "-o")
// in bold, and each span in backquotes in bold without its quotes, kept on one line.
std::string scdocMarked(std::string_view text, const std::set<std::string>& options);

// Marked text broken into lines of at most 72 characters after `indent` (a longer word keeps a
// line of its own), each line begun with `indent` and ended with a line feed. No line begins
// with what scdoc would read as a list, a table or a request ('-', '.', '[', '|'): such a word
// goes onto the line before.
std::string scdocWrapped(std::string_view text, std::string_view indent);

}  // namespace gridtool

#endif
