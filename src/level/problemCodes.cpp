/*
 * Holds the fixed texts for every problem code in one constant table and answers lookups in it by
 * code, by name or as a whole. The table's order is the reading order, which differs from the
 * numeric order of the codes, so lookups by code go through an index from code value to row, built
 * on first use. Lookups by name scan the rows instead. What is handed out refers to the table
 * itself or to string literals, so callers own nothing and need free nothing. The note about
 * left-out problems is kept apart, since it has no code to be looked up by.
 */
#include "level/problemCodes.h"

#include <array>
#include <cstddef>

namespace level {

namespace {

// The fields are given by position, in CodeInfo's order. A row that stops after the manual text
// leaves the two warning fields at their empty defaults, so only broken-two-cell-brick has a
// warning form. The manual texts are raw literals: a doubled backslash stays doubled, as scdoc's
// escaping needs, and the scd delimiter is required because the texts themselves contain a closing
// parenthesis followed by a quote, which would end a plain raw literal. Limits such as 67108864
// bytes (64 * 1024 * 1024) or 15 rows are plain text here, so a change to such a limit must be
// made in these words too.
const std::vector<CodeInfo> Table = {
    {Code::CannotOpen, "cannot-open", Severity::Error, "The file cannot be opened or read.",
     "The file cannot be opened or read: it does not exist, is a folder, a pipe or a device, or "
     "may not be read.",
     "levels/gone.grid: error: cannot read the file: No such file or directory [cannot-open]", ""},
    {Code::TooLarge, "too-large", Severity::Error, "The file is larger than the tool reads.",
     "The file is more than 64 MiB, more than the tool reads; it stops reading there and does not "
     "check the rest (the editor opens it all the same).",
     "levels/huge.grid: error: the file is larger than this tool reads (more than 67108864 "
     "bytes); it stopped reading there [too-large]",
     ""},
    {Code::UnreadableLine, "unreadable-line", Severity::Error,
     "A line does not begin with four numbers.",
     "A line that does not begin with four unsigned decimal numbers separated by blanks. A number "
     "may carry a leading `+`; a `-` makes the line unreadable.",
     "levels/castle.grid:3:3: error: a number was expected, found 'x' [unreadable-line]",
     R"scd(	The message says what is wrong, at the place where it is:

	- a number was expected, found 'WORD': a stray word or character, quoted
	  (escaped when it holds a control character or bytes that are not
	  UTF-8);
	- a number was expected, found '-'; the editor reads no negative numbers;
	- a digit was expected after '+', found 'WORD';
	- the number N is too large for a row (at most 18446744073709551615):
	  row and column are 64-bit numbers, category and sub-category 32-bit
	  ones (at most 4294967295);
	- a fourth number, the sub-category, was expected; a line holds row
	  column category sub-category: the line ends early (or the first, the
	  second or the third number);
	- the line is empty; a line holds row column category sub-category;
	  remove it;
	- the file starts with a UTF-8 byte-order mark, which the editor cannot
	  read; save it without one: the mark is invisible in most text editors,
	  and the quoted line shows it as \\357\\273\\277.

	```
	$ printf '\\357\\273\\2770 0 1 0\\n14 0 1 0\\n' | quellon-grid check -
	<stdin>:1:1: error: the file starts with a UTF-8 byte-order mark, which the editor cannot read; save it without one [unreadable-line]
	    1 | \\357\\273\\2770 0 1 0
	      | ^~~~~~~~~~~~
	1 error in 1 file
	$ echo $?
	1
	```
)scd"},
    {Code::OutsideGrid, "outside-grid", Severity::Error, "A cell lies outside the grid.",
     "A cell outside the grid of 15 rows (0 to 14) and 20 columns (0 to 19).",
     "levels/castle.grid:6:1: error: row 15 is outside the grid (rows 0 to 14) [outside-grid]",
     R"scd(	A column past 19 reads "column 25 is outside the grid (columns 0 to
	19)", both "row 15 and column 25 are outside the grid (rows 0 to 14,
	columns 0 to 19)".
)scd"},
    {Code::UnknownBrick, "unknown-brick", Severity::Error,
     "A brick the runtime tree's packs do not hold.",
     "A category and sub-category that the runtime tree's packs do not hold; the editor draws a "
     "white disc there. `quellon-grid bricks` lists those the packs hold.",
     "levels/castle.grid:2:5: error: sub-category 9 does not exist in category 1, Generic bricks, "
     "whose sub-categories are 0 to 3; `quellon-grid bricks` lists the catalogue [unknown-brick]",
     R"scd(	A category the packs do not have reads "category 9 does not exist;
	\`quellon-grid bricks\` lists the catalogue".
)scd"},
    {Code::BrokenTwoCellBrick, "broken-two-cell-brick", Severity::Error,
     "A half of a two-cell brick without its other half.",
     "A half of a two-cell brick (\"Rich brick\") without its other half beside it.",
     "levels/castle.grid:2:5: error: left half of Silver brick (2:4) at row 0, column 5 without "
     "its right half (2:5) in column 6 [broken-two-cell-brick]",
     "",
     "As a warning: the left half of a two-cell brick alone in the last column, which is how the "
     "editor itself places a two-cell brick there.",
     "levels/castle.grid:4:6: warning: left half of Gold brick (2:6) in the last column, row 3, "
     "column 19, has no right half; the editor places a two-cell brick so in the last column "
     "[broken-two-cell-brick]"},
    {Code::MergeConflict, "merge-conflict", Severity::Error,
     "A merge left the bricks of both sides in a cell.",
     "A cell that the two sides of a merge set to different bricks, as `quellon-grid merge` "
     "leaves it: the line's four numbers are this side's brick, which the editor opens the level "
     "with, and the mark after them holds the other side's. Keep one brick: save the level in "
     "the editor, which keeps this side's and drops the mark, or put the other side's category "
     "and sub-category in the line and remove the mark.",
     "levels/castle.grid:5:9: error: a merge left a conflict at row 3, column 4: this side has "
     "Gold brick (2:6), the other side has Silver brick (2:4); keep one and remove the text after "
     "the fourth number (saving in the editor keeps this side's) [merge-conflict]",
     R"scd(	The mark follows this side's brick and names the other side's, 0 0 for
	a side with no brick in the cell:

	```
	$ printf '3 4 2 6 <<< conflict: theirs 2 4\\n3 5 2 7 <<< conflict: theirs 2 5\\n' | quellon-grid check --format concise -
	<stdin>:1:9: error: a merge left a conflict at row 3, column 4: this side has Gold brick (2:6), the other side has Silver brick (2:4); keep one and remove the text after the fourth number (saving in the editor keeps this side's) [merge-conflict]
	<stdin>:2:9: error: a merge left a conflict at row 3, column 5: this side has Gold brick (2:7), the other side has Silver brick (2:5); keep one and remove the text after the fourth number (saving in the editor keeps this side's) [merge-conflict]
	2 errors in 1 file
	$ echo $?
	1
	```

	Text after the fourth number that is not such a mark is *ignored-text*.
)scd"},
    {Code::DuplicateCell, "duplicate-cell", Severity::Warning, "A cell is set on two lines.",
     "A cell set on two lines; the later line wins.",
     "levels/castle.grid:7:1: warning: row 4, column 2 is also set on line 5; this later line "
     "wins [duplicate-cell]",
     ""},
    {Code::EmptyCellLine, "empty-cell-line", Severity::Warning,
     "A line of category 0, which the editor does not write.",
     "A line of category 0, which empties its cell; the editor writes no line for an empty cell.",
     "levels/castle.grid:8:5: warning: category 0 empties row 2, column 7; the editor writes no "
     "line for an empty cell [empty-cell-line]",
     ""},
    {Code::EmptyLevel, "empty-level", Severity::Warning, "The level holds no brick.",
     "The level holds no brick, and the editor opens it: a file with lines the editor refuses may "
     "hold bricks, and gets no such warning.",
     "levels/blank.grid: warning: the level holds no brick [empty-level]", ""},
    {Code::IgnoredText, "ignored-text", Severity::Warning,
     "Text after a line's fourth number, which the editor ignores.",
     "Text after a line's fourth number, which the editor ignores.",
     "levels/castle.grid:4:9: warning: the editor ignores the text after the fourth number "
     "[ignored-text]",
     R"scd(	A file whose lines end with a carriage return alone (CR, as old Mac OS
	wrote them) reads as one line whose text after its first four numbers the
	editor ignores:

	```
	$ printf '14 0 1 0\\r3 4 1 0\\r' | quellon-grid check --format concise -
	<stdin>:1:10: warning: line ends are CR only: the editor reads the file as one line and ignores all after its first four numbers; turn each carriage return into a line feed (tr '\\r' '\\n') [ignored-text]
	1 warning in 1 file
	```
)scd"},
};

// Relies on MergeConflict being the last enumerator: its value is 10, so there are 11 codes. When
// a code is added after it, this line must name the new one, or rowIndex would write past the end
// of its array, at index 11 of 11.
constexpr std::size_t CodeCount = static_cast<std::size_t>(Code::MergeConflict) + 1;

// Where each code's row is, by the code's value.
std::array<std::size_t, CodeCount> rowIndex() {
  // Starts as all zeros, so a code left out of the table would silently map to row 0 and be
  // described as cannot-open. Each code therefore needs exactly one row; if there were two, the
  // later one would win here, while codeNamed finds a row by its name.
  std::array<std::size_t, CodeCount> index{};
  // The two orders really differ: MergeConflict has value 10 but sits in row 6, after the other
  // errors, and DuplicateCell has value 6 but sits in row 7.
  for (std::size_t row = 0; row < Table.size(); ++row)
    index[static_cast<std::size_t>(Table[row].code)] = row;
  return index;
}

// Being outside Table, it does not appear in codeTable, and codeNamed finds no code for
// "more-problems". The default of 50 is only quoted in the text, not set here.
const NoteInfo MoreProblems = {
    "more-problems", "note", "Problems left out by the problem limit.",
    "How many more problems the file has than were shown: at most --max-problems of a file's "
    "problems are shown (50 unless told otherwise, 0 for all), and the others are only counted."};

}  // namespace

// The table is filled during static initialisation, so another source file's static initialisers
// must not count on it being ready. After that it never changes, and references into it stay valid
// while the program runs normally.
const std::vector<CodeInfo>& codeTable() {
  return Table;
}

// Takes constant time after the first call, which builds the index once, even when several threads
// arrive together. The code is not range-checked: it must be one of the enumerators, since a
// number cast to Code from elsewhere could index past the array.
const CodeInfo& codeInfo(Code code) {
  static const std::array<std::size_t, CodeCount> index = rowIndex();
  return Table[index[static_cast<std::size_t>(code)]];
}

// The pointer is to a string literal, so it can be kept without copying.
const char* codeName(Code code) {
  return codeInfo(code).name;
}

// Anything but Error reads as "warning", so a third severity would need its own case here. The
// "note" of NoteInfo is stored as text and does not pass through this function.
const char* severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

// Compares whole names by content and case: "unknown-brick" gives UnknownBrick, while
// "Unknown-Brick", "unknown" and an empty name give none. The view need not end in a null byte. A
// scan is enough for 11 rows, and names must stay unique because the first match is returned.
std::optional<Code> codeNamed(std::string_view name) {
  for (const CodeInfo& info : Table)
    if (name == info.name) return info.code;
  return std::nullopt;
}

// Gives the one shared note, which holds only the fixed wording; the number of problems left out
// is not part of it.
const NoteInfo& moreProblemsInfo() {
  return MoreProblems;
}

}  // namespace level
