#include "data/gridLine.h"

#include <limits>

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Below this, ten times the value plus a digit fits every field: no overflow to check.
constexpr std::uint64_t SafeValue = 100000000;

// False when the number grows too large for its field.
bool addDigit(int field, std::uint64_t& value, char c) {
  const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
  if (value < SafeValue) {
    value = value * 10 + digit;
    return true;
  }
  const std::uint64_t max = field < 2 ? std::numeric_limits<std::uint64_t>::max()
                                      : std::numeric_limits<std::uint32_t>::max();
  if (value > (max - digit) / 10) return false;
  value = value * 10 + digit;
  return true;
}

}  // namespace

namespace {

bool anyNonBlank(const char* p, const char* const end) {
  for (; p != end; ++p)
    if (!isBlank(*p)) return true;
  return false;
}

}  // namespace

bool GridLineParser::feed(const char* p, const char* const end) {
  if (failed_) return false;
  if (field_ == 4) {
    if (!ignoredText_) ignoredText_ = anyNonBlank(p, end);
    return true;
  }
  // Locals rather than members in the loop, which runs for every byte of the file.
  int field = field_;
  bool inNumber = inNumber_;
  bool afterSign = afterSign_;
  std::uint64_t value = value_;
  bool ok = true;
  for (; p != end; ++p) {
    const char c = *p;
    if (inNumber) {
      if (isDigit(c)) {
        ok = addDigit(field, value, c);
        if (!ok) break;
        continue;
      }
      fields_[field++] = value;
      inNumber = false;
      if (field == 4) break;  // the rest of the line is ignored
    }
    if (afterSign) {
      // A sign is followed by a digit directly, or the number cannot be read.
      if (!isDigit(c)) {
        ok = false;
        break;
      }
      afterSign = false;
    } else {
      if (isBlank(c)) continue;
      if (c == '+') {
        afterSign = true;
        continue;
      }
      if (!isDigit(c)) {
        ok = false;
        break;
      }
    }
    inNumber = true;
    value = 0;
    ok = addDigit(field, value, c);
    if (!ok) break;
  }
  field_ = field;
  inNumber_ = inNumber;
  afterSign_ = afterSign;
  value_ = value;
  failed_ = !ok;
  // `p` stops at the character that ended the fourth number.
  if (ok && field == 4) ignoredText_ = anyNonBlank(p, end);
  return ok;
}

bool GridLineParser::finish(GridLine& line) {
  if (failed_ || afterSign_) return false;
  if (inNumber_) {
    fields_[field_++] = value_;
    inNumber_ = false;
  }
  if (field_ != 4) return false;
  line.row = fields_[0];
  line.column = fields_[1];
  line.category = static_cast<std::uint32_t>(fields_[2]);
  line.subCategory = static_cast<std::uint32_t>(fields_[3]);
  return true;
}

bool parseGridLine(const char* begin, const char* end, GridLine& line) {
  GridLineParser parser;
  return parser.feed(begin, end) && parser.finish(line);
}

namespace {

// Plain decimal, no sign, no leading zeros: at most 20 digits for 64 bits.
char* appendDecimal(char* p, std::uint64_t value) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) *p++ = digits[--count];
  return p;
}

}  // namespace

char* formatGridLine(char* out, const GridLine& line) {
  out = appendDecimal(out, line.row);
  *out++ = ' ';
  out = appendDecimal(out, line.column);
  *out++ = ' ';
  out = appendDecimal(out, line.category);
  *out++ = ' ';
  out = appendDecimal(out, line.subCategory);
  *out++ = '\n';
  return out;
}
