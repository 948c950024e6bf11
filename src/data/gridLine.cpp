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

// The first byte that is no blank, or `end`.
const char* firstNonBlank(const char* p, const char* const end) {
  while (p != end && isBlank(*p)) ++p;
  return p;
}

}  // namespace

bool GridLineParser::fail(Fault fault, std::uint64_t offset, char byte) {
  failed_ = true;
  fault_ = fault;
  faultOffset_ = offset;
  faultByte_ = byte;
  return false;
}

bool GridLineParser::feed(const char* p, const char* const end) {
  if (failed_) return false;
  const char* const start = p;
  const std::uint64_t base = taken_;
  taken_ += static_cast<std::uint64_t>(end - p);
  if (field_ == 4) {
    if (!ignoredText_) {
      const char* const text = firstNonBlank(p, end);
      ignoredText_ = text != end;
      ignoredStart_ = base + static_cast<std::uint64_t>(text - start);
    }
    return true;
  }
  // Locals rather than members in the loop, which runs for every byte of the file.
  int field = field_;
  bool inNumber = inNumber_;
  bool afterSign = afterSign_;
  std::uint64_t value = value_;
  Fault fault = Fault::None;
  for (; p != end; ++p) {
    const char c = *p;
    if (inNumber) {
      if (isDigit(c)) {
        if (!addDigit(field, value, c)) {
          fault = Fault::NumberTooLarge;
          break;
        }
        continue;
      }
      fields_[field++] = value;
      inNumber = false;
      if (field == 4) break;  // the rest of the line is ignored
    }
    if (afterSign) {
      // A sign is followed by a digit directly, or the number cannot be read.
      if (!isDigit(c)) {
        fault = Fault::SignWithoutDigit;
        break;
      }
      afterSign = false;
    } else {
      if (isBlank(c)) continue;
      starts_[field] = base + static_cast<std::uint64_t>(p - start);
      if (c == '+') {
        afterSign = true;
        continue;
      }
      if (!isDigit(c)) {
        fault = Fault::UnexpectedCharacter;
        break;
      }
    }
    inNumber = true;
    value = 0;
    if (!addDigit(field, value, c)) {
      fault = Fault::NumberTooLarge;
      break;
    }
  }
  field_ = field;
  inNumber_ = inNumber;
  afterSign_ = afterSign;
  value_ = value;
  // The place of a refusal is where its number began: at the stray character itself, at the
  // '+' without a digit, at the first digit (or sign) of a number too large.
  if (fault != Fault::None) return fail(fault, starts_[field], *p);
  if (field == 4) {
    // `p` stops at the character that ended the fourth number.
    const char* const text = firstNonBlank(p, end);
    ignoredText_ = text != end;
    ignoredStart_ = base + static_cast<std::uint64_t>(text - start);
  }
  return true;
}

bool GridLineParser::finish(GridLine& line) {
  if (failed_) return false;
  if (afterSign_) return fail(Fault::SignWithoutDigit, starts_[field_], 0);
  if (inNumber_) {
    fields_[field_++] = value_;
    inNumber_ = false;
  }
  if (field_ != 4) return fail(Fault::MissingNumber, taken_, 0);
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
