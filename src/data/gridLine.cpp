#include "data/gridLine.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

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

namespace {

static_assert(GridLineParser::PlainDigits == 8, "a plain number is read as one 64-bit word");

// The eight bytes at `p` as one word, the first byte lowest.
std::uint64_t loadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

constexpr std::uint64_t EachByte = 0x0101010101010101u;

// Each byte of the word xor '0': the digits become their values, every other byte 10 or more.
// Nothing crosses from byte to byte, here and below, so each byte tells of itself alone.
std::uint64_t digitBytes(std::uint64_t word) {
  return word ^ ('0' * EachByte);
}

// The high bit of each byte of `digits` (digitBytes) that was no digit: one of 10 or more
// carries into that bit once 0x76 is added to its low seven bits.
std::uint64_t strayBytes(std::uint64_t digits) {
  return (digits | ((digits & 0x7F * EachByte) + 0x76 * EachByte)) & 0x80 * EachByte;
}

// strayBytes as eight bits, byte i at bit i: the multiplication gathers the bits in its top
// byte.
std::uint32_t strayBits(std::uint64_t stray) {
  return static_cast<std::uint32_t>(((stray >> 7) * 0x0102040810204080u) >> 56);
}

// The value of the `count` (1 to 8) digits that start `digits` (digitBytes): the digits are
// moved up to end the word, the bytes below them reading as leading zeros, then joined two,
// four and eight at a time.
std::uint64_t digitsValue(std::uint64_t digits, unsigned count) {
  std::uint64_t value = digits << (8 * (8 - count));
  value = (value * 10 + (value >> 8)) & 0x00FF00FF00FF00FFu;
  value = (value * 100 + (value >> 16)) & 0x0000FFFF0000FFFFu;
  return (value * 10000 + (value >> 32)) & 0xFFFFFFFFu;
}

// The number of 1 to GridLineParser::PlainDigits digits at `p` that `stop` ends: the byte after
// `stop`, or null. Reads a word at a time where the piece holds one.
const char* plainNumber(const char* const p, const char* const end, char stop,
                        std::uint64_t& value) {
  if (end - p > std::ptrdiff_t{GridLineParser::PlainDigits}) {
    const std::uint64_t digits = digitBytes(loadWord(p));
    const std::uint64_t stray = strayBytes(digits);
    // Eight digits fill the word: the stop is the byte after it.
    const unsigned count = stray == 0 ? GridLineParser::PlainDigits
                                      : static_cast<unsigned>(__builtin_ctzll(stray)) / 8;
    if (count == 0 || p[count] != stop) return nullptr;
    value = digitsValue(digits, count);
    return p + count + 1;
  }
  // Near the end of the piece, byte by byte: no more than PlainDigits are left.
  const char* q = p;
  std::uint64_t read = 0;
  for (; q != end && isDigit(*q); ++q) read = read * 10 + static_cast<std::uint64_t>(*q - '0');
  if (q == p || q == end || *q != stop) return nullptr;
  value = read;
  return q + 1;
}

static_assert(std::is_standard_layout_v<GridLine> && std::is_trivially_copyable_v<GridLine> &&
                  offsetof(GridLine, subCategory) == offsetof(GridLine, category) + 4,
              "a line's brick is two neighbouring 32-bit numbers");

// Sets the line's category and sub-category, numbers of 32 bits, in one 8-byte store: a reader
// that copies the two as one word (as a BrickData is copied) would otherwise wait for two 4-byte
// stores just made to reach the cache.
void setBrick(GridLine& line, std::uint64_t category, std::uint64_t subCategory) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  const std::uint64_t word = category << 32 | subCategory;
#else
  const std::uint64_t word = subCategory << 32 | category;
#endif
  std::memcpy(reinterpret_cast<unsigned char*>(&line) + offsetof(GridLine, category), &word,
              sizeof word);
}

// The number of one or two digits at `p`: the byte after a single digit is the space or line
// feed that ends it, which the other reading takes.
std::uint64_t shortNumber(const char* p, unsigned length) {
  const std::uint64_t first = static_cast<unsigned char>(p[0]) - std::uint64_t{'0'};
  const std::uint64_t second = static_cast<unsigned char>(p[1]) - std::uint64_t{'0'};
  return length == 2 ? first * 10 + second : first;
}

// readPlainLine number after number: of a line with a longer number, a longer line, or one
// near the end of the piece. Kept out of readPlainLine, whose common path then saves fewer
// registers.
__attribute__((noinline)) const char* readPlainNumbers(const char* const begin,
                                                       const char* const end,
                                                       GridLineParser::PlainLine& plain) {
  std::uint64_t row, column, category, subCategory;
  const char *columnAt, *categoryAt, *subCategoryAt, *next;
  if ((columnAt = plainNumber(begin, end, ' ', row)) == nullptr ||
      (categoryAt = plainNumber(columnAt, end, ' ', column)) == nullptr ||
      (subCategoryAt = plainNumber(categoryAt, end, ' ', category)) == nullptr ||
      (next = plainNumber(subCategoryAt, end, '\n', subCategory)) == nullptr)
    return nullptr;
  plain.line.row = row;
  plain.line.column = column;
  setBrick(plain.line, category, subCategory);
  plain.columnStart = static_cast<std::uint32_t>(columnAt - begin);
  plain.categoryStart = static_cast<std::uint32_t>(categoryAt - begin);
  plain.subCategoryStart = static_cast<std::uint32_t>(subCategoryAt - begin);
  plain.length = static_cast<std::uint32_t>(next - 1 - begin);
  return next;
}

}  // namespace

const char* GridLineParser::readPlainLine(const char* const begin, const char* const end,
                                          PlainLine& plain) {
  // Where the piece holds 24 bytes, the places of the first four bytes that are no digit come
  // from its first 16 bytes at once (bits 16 to 19 stand for bytes past them), and the numbers
  // are read from there independently rather than each from the end of the one before.
  std::uint32_t strays = 0xF0000;
  if (end - begin >= 24)
    strays |= strayBits(strayBytes(digitBytes(loadWord(begin)))) |
              strayBits(strayBytes(digitBytes(loadWord(begin + 8)))) << 8;
  // Where the numbers end: offsets of the spaces and of the line feed.
  const unsigned rowEnd = static_cast<unsigned>(__builtin_ctz(strays));
  strays &= strays - 1;
  const unsigned columnEnd = static_cast<unsigned>(__builtin_ctz(strays));
  strays &= strays - 1;
  const unsigned categoryEnd = static_cast<unsigned>(__builtin_ctz(strays));
  strays &= strays - 1;
  const unsigned lineEnd = static_cast<unsigned>(__builtin_ctz(strays));
  const unsigned columnLength = columnEnd - rowEnd - 1;
  const unsigned categoryLength = categoryEnd - columnEnd - 1;
  const unsigned subCategoryLength = lineEnd - categoryEnd - 1;
  // The numbers of a level's lines have one or two digits each (a length of 0 wraps round); any
  // other line, one that may not be plain included, is read number after number.
  if (lineEnd >= 16 ||
      ((rowEnd - 1) | (columnLength - 1) | (categoryLength - 1) | (subCategoryLength - 1)) > 1)
    return readPlainNumbers(begin, end, plain);
  if (begin[rowEnd] != ' ' || begin[columnEnd] != ' ' || begin[categoryEnd] != ' ' ||
      begin[lineEnd] != '\n')
    return nullptr;
  const std::uint64_t row = shortNumber(begin, rowEnd);
  const std::uint64_t column = shortNumber(begin + rowEnd + 1, columnLength);
  const std::uint64_t category = shortNumber(begin + columnEnd + 1, categoryLength);
  const std::uint64_t subCategory = shortNumber(begin + categoryEnd + 1, subCategoryLength);
  plain.line.row = row;
  plain.line.column = column;
  setBrick(plain.line, category, subCategory);
  plain.columnStart = rowEnd + 1;
  plain.categoryStart = columnEnd + 1;
  plain.subCategoryStart = categoryEnd + 1;
  plain.length = lineEnd;
  return begin + lineEnd + 1;
}

void GridLineParser::takePlainLine(const PlainLine& plain) {
  *this = GridLineParser();
  fields_[0] = plain.line.row;
  fields_[1] = plain.line.column;
  fields_[2] = plain.line.category;
  fields_[3] = plain.line.subCategory;
  starts_[1] = plain.columnStart;
  starts_[2] = plain.categoryStart;
  starts_[3] = plain.subCategoryStart;
  taken_ = plain.length;
  field_ = 4;
  value_ = plain.line.subCategory;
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
