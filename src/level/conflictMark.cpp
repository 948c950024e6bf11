#include "level/conflictMark.h"

#include <cstdint>
#include <limits>

#include "data/decimal.h"

namespace level {

namespace {

// The blanks the grid line reader skips between numbers.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the mark's words and numbers off the front of the text, each after at least one blank.
class MarkReader {
 public:
  explicit MarkReader(std::string_view text) : text_(text) {}

  bool word(std::string_view expected) {
    if (!blanks()) return false;
    if (text_.substr(0, expected.size()) != expected) return false;
    text_.remove_prefix(expected.size());
    return true;
  }

  bool number(std::uint32_t& value) {
    if (!blanks()) return false;
    std::uint64_t read = 0;
    const std::size_t digits =
        decimal::parseFront(text_, read, std::numeric_limits<std::uint32_t>::max());
    if (digits == 0) return false;
    text_.remove_prefix(digits);
    value = static_cast<std::uint32_t>(read);
    return true;
  }

  // Whether only blanks are left.
  bool atEnd() {
    blanks();
    return text_.empty();
  }

 private:
  // Skips the blanks in front; false when there were none.
  bool blanks() {
    std::size_t count = 0;
    while (count < text_.size() && isBlank(text_[count])) ++count;
    text_.remove_prefix(count);
    return count != 0;
  }

  std::string_view text_;
};

}  // namespace

std::string conflictMark(const BrickData& theirs) {
  return " <<< conflict: theirs " + std::to_string(theirs.category) + " " +
         std::to_string(theirs.subCategory);
}

std::optional<BrickData> readConflictMark(std::string_view text) {
  MarkReader reader(text);
  std::uint32_t category = 0;
  std::uint32_t subCategory = 0;
  if (!reader.word("<<<") || !reader.word("conflict:") || !reader.word("theirs") ||
      !reader.number(category) || !reader.number(subCategory) || !reader.atEnd())
    return std::nullopt;
  return BrickData(category, subCategory);
}

}  // namespace level
