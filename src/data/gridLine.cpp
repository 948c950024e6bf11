#include "data/gridLine.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool parseGridLine(const char* p, const char* end, GridLine& out) {
  std::uint64_t fields[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    while (p != end && isBlank(*p)) ++p;
    if (p == end || !isDigit(*p)) return false;
    const std::from_chars_result result = std::from_chars(p, end, fields[i]);
    if (result.ec != std::errc()) return false;
    if (i >= 2 && fields[i] > std::numeric_limits<std::uint32_t>::max()) return false;
    p = result.ptr;
  }
  out.row = fields[0];
  out.column = fields[1];
  out.category = static_cast<std::uint32_t>(fields[2]);
  out.subCategory = static_cast<std::uint32_t>(fields[3]);
  return true;
}
