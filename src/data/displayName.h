#ifndef QUELLON_DATA_DISPLAYNAME_H
#define QUELLON_DATA_DISPLAYNAME_H

#include <cstddef>
#include <string>
#include <string_view>

// A file name (or any outside text) as messages print it, so that one message is always one
// line and no terminal control sequence passes: a name of printable UTF-8 without '"' or '\' is
// printed as it is; any other is put between double quotes with C escapes (\n, \t, \", \\, ...)
// and every other control character, every byte of a character that hides or reorders text
// (Unicode's format characters, category Cf, such as U+202E or U+200B, and its line and paragraph
// separators U+2028 and U+2029) and every byte that is not UTF-8 as a three-digit octal escape,
// the way git prints unusual paths. Two different names never print the same.
std::string displayName(std::string_view name);

// The length of the well-formed UTF-8 sequence (1 to 4 bytes) at the start of `text`; 0 for
// an empty text, a byte that starts none, a cut sequence, an overlong form, a surrogate or a
// code point beyond Unicode.
std::size_t utf8Length(std::string_view text);

// A name inside a message: 'plain.grid' between single quotes, or an unusual name as
// displayName quotes it.
std::string quotedName(std::string_view name);

// The characters of a name from outside that a message shows of it, at most: enough to tell
// which one it is, few enough that a name of a megabyte still makes one short line.
inline constexpr std::size_t ShownNameCharacters = 40;

// The start of the text: its first `characters` characters, a character being a well-formed
// UTF-8 sequence or, where there is none, one byte.
std::string_view textPrefix(std::string_view text, std::size_t characters);

// A name read from a file's content inside a message: its first ShownNameCharacters characters
// as quotedName quotes them, then "..." after the quotes when the name is longer.
std::string boundedQuotedName(std::string_view name);

// Whether displayName leaves the name as it is.
bool isPlainName(std::string_view name);

// The text between single quotes, each quote in it written '\'': one word for a POSIX shell
// (bash, zsh), whatever the text holds.
std::string shellQuoted(std::string_view text);

#endif
