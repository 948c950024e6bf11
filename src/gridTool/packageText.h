#ifndef QUELLON_GRIDTOOL_PACKAGETEXT_H
#define QUELLON_GRIDTOOL_PACKAGETEXT_H

// The paragraph of the package's descriptions that presents quellon-grid: every command of the
// table with its purpose phrase ("check reports every problem of a level, render draws it as a
// PNG picture, ...").
#include <ostream>

namespace gridtool {

// For the Debian package's long description: lines of at most 79 characters.
void writePackageDescription(std::ostream& out);

// For the AppStream metadata: one <p> element, indented as the metadata's description holds
// its paragraphs, the text escaped for XML.
void writeMetainfoParagraph(std::ostream& out);

}  // namespace gridtool

#endif
