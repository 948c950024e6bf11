#ifndef QUELLON_GRIDTOOL_MARKUPTEXT_H
#define QUELLON_GRIDTOOL_MARKUPTEXT_H

#include <string>
#include <string_view>

// Texts made safe inside the markup quellon-grid writes: the gallery's HTML, the JUnit report
// and the AppStream description.
namespace gridtool {

// Text made safe inside HTML text and double-quoted attributes: & < > " ' escaped, bytes that
// are not UTF-8 and control characters other than tab and line feed replaced by U+FFFD.
std::string htmlEscape(std::string_view text);

// Text for an XML attribute value (`attribute`: " and white space other than a space written as
// references too) or element content. What XML cannot hold, and bytes that are not UTF-8, are
// written as displayName writes them.
std::string xmlEscaped(std::string_view text, bool attribute);

}  // namespace gridtool

#endif
