#ifndef QUELLON_DATA_GRIDLINE_H
#define QUELLON_DATA_GRIDLINE_H

#include <cstdint>

// One line of a grid file: "row column category sub-category".
struct GridLine {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::uint32_t category = 0;
  std::uint32_t subCategory = 0;
};

// The rule by which a grid file line is read, the one the editor's reader and the command-line
// tool share: four unsigned decimal numbers (row, column, category, sub-category), blanks (space,
// tab, vertical tab, form feed, carriage return) skipped before each; whatever follows the fourth
// is ignored. A sign, a missing number or a value too large for its field (64 bits for row and
// column, 32 bits for category and sub-category) refuses the line. [begin, end) holds the line
// without its line feed. Whether the cell lies inside a grid is the caller's business. On
// failure `out` holds unspecified values.
bool parseGridLine(const char* begin, const char* end, GridLine& out);

#endif
