#ifndef QUELLON_DATA_BASE64_H
#define QUELLON_DATA_BASE64_H

#include <string>
#include <string_view>

// Standard base64 (RFC 4648: the alphabet A-Z a-z 0-9 + /, '=' padding to groups of four).
namespace base64 {

// The text of `bytes`.
std::string encode(std::string_view bytes);
// The text of `bytes` added to `text`.
void append(std::string& text, std::string_view bytes);

// Why a text does not decode.
enum class Fault {
  None,
  // A character outside the alphabet and white space, or one after the padding.
  NotBase64,
  // A last group too short to hold a byte.
  CutShort,
};

// The bytes of `text`, white space (space, tab, CR, LF) ignored; a padding '=' may be missing.
// Fault::None when it decodes, `bytes` then holding them.
Fault decode(std::string_view text, std::string& bytes);

}  // namespace base64

#endif
