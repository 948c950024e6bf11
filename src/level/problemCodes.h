#ifndef QUELLON_LEVEL_PROBLEMCODES_H
#define QUELLON_LEVEL_PROBLEMCODES_H

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The kinds of problem a level can have, each with its stable name, its severity and the texts
// that explain it: one table that the messages, the help, the manual's PROBLEM CODES section and
// machine-read reports all take their words from.
namespace level {

enum class Severity { Error, Warning };

// The values are bit positions (a bit per Code in ReadOptions::keptCodes and the like): a new
// code goes last.
enum class Code {
  CannotOpen,
  TooLarge,
  UnreadableLine,
  OutsideGrid,
  UnknownBrick,
  BrokenTwoCellBrick,
  DuplicateCell,
  EmptyCellLine,
  EmptyLevel,
  IgnoredText,
  MergeConflict,
};
// The code's bit in a set of codes (ReadOptions::keptCodes, RefusalCodes...).
constexpr std::uint32_t codeBit(Code code) {
  return 1u << static_cast<unsigned>(code);
}

// What a code means. The texts are the manual's (its PROBLEM CODES section), written so that a
// generator can put that section together from them:
//
//   *NAME*
//   <TAB>HELP, wrapped, each line after a tab
//   <empty line>
//   <TAB><TAB>EXAMPLE, wrapped, each line after two tabs
//   <empty line>
//   MANUAL, when not empty, then an empty line
//
// the codes in table order, the errors under the manual's "Errors:" paragraph and the warnings
// under its "Warnings:" one, then, after the last warning, each code's warning form
// (warningHelp and warningExample laid out as above under the same name).
struct CodeInfo {
  Code code;
  // The stable name users see: "unknown-brick".
  const char* name;
  // The severity a problem of that code has unless it is of the code's warning form.
  Severity severity;
  // One short sentence: what a list of codes or a report's short description shows.
  const char* summary;
  // One paragraph of plain text, unwrapped: what the problem means and what to do. A span in
  // backquotes (`quellon-grid bricks`, `+`) is a command or a literal, which the manual sets
  // in bold.
  const char* help;
  // The problem's first line as the concise form prints it, for a file under levels/, unwrapped
  // and as printed (no markup).
  const char* example;
  // More of the manual for the code, as scdoc text (already indented, escaped and wrapped, each
  // line ending in a line feed): the lists of reasons, transcripts. Empty for most codes.
  const char* manual;
  // For a code that is a warning in one form (broken-two-cell-brick: the left half alone in the
  // last column, as the editor places it), that form's help and example, as above; empty for
  // the others.
  const char* warningHelp = "";
  const char* warningExample = "";

  bool hasWarningForm() const { return *warningHelp != '\0'; }
};

// Every code, in the manual's order: the errors, then the warnings.
const std::vector<CodeInfo>& codeTable();
const CodeInfo& codeInfo(Code code);
// codeInfo(code).name: "cannot-open", "unreadable-line", ...
const char* codeName(Code code);
// "error", "warning".
const char* severityName(Severity severity);
// The code of that name; none for a name no code has.
std::optional<Code> codeNamed(std::string_view name);

// The note that counts the problems a limit left out ("12 more problems not shown"). It is no
// problem of the level and has no Code: its severity is always "note".
struct NoteInfo {
  const char* name;
  const char* severity;
  const char* summary;
  const char* help;
};
const NoteInfo& moreProblemsInfo();

}  // namespace level

#endif
