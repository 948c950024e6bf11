#ifndef QUELLON_GRIDTOOL_UNIFIEDDIFF_H
#define QUELLON_GRIDTOOL_UNIFIEDDIFF_H

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// The unified diff of two texts, as diff -u writes it, so that patch applies it.
namespace gridtool {

// Lines of context around each change, as diff -u shows them.
inline constexpr std::size_t DiffContextLines = 3;

// Prints the unified diff from `before` to `after`, both header lines naming the file `name`
// as given, with DiffContextLines lines of context and "\ No newline at end of file" after a
// last line without its line feed; nothing when the texts are the same. Any two texts give a
// diff that turns the one into the other; it changes the fewest lines when the lines of `after`
// are distinct, as those of a level in the saved form are, and takes time N log N in the lines.
// With `colour`, coloured as diff --color and git colour a diff.
void printUnifiedDiff(const std::string& name, std::string_view before, std::string_view after,
                      std::ostream& out, bool colour);

}  // namespace gridtool

#endif
