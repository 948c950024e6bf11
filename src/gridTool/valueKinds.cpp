/*
 * Ties each command-line value to a CLI11 check and to a record of what it may be. Each public
 * declaring method hangs its check on the option, then stores a ValueKind through declare, so
 * refusals and the stored `give` share one wording. The checks run later, while CLI11 parses; of
 * reads a kind back by the option's address.
 */
#include "gridTool/valueKinds.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "data/decimal.h"
#include "data/displayName.h"

namespace gridtool {

namespace {

// A check that refuses the empty text, asking for `give`.
CLI::Validator notEmpty(const std::string& give) {
  // CLI11 takes an empty result as acceptance and any other as the error's text. `give` is
  // captured by copy because the check outlives this call.
  return CLI::Validator(
      [give](std::string& text) {
        return text.empty() ? "the name is empty; give " + give : std::string();
      },
      "");
}

}  // namespace

std::string listed(const std::vector<std::string>& words, const char* lastJoin) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // With " or ", two words give "a or b" with no comma, and a lone word gets no joint.
    if (i != 0) text += i + 1 == words.size() ? lastJoin : ", ";
    text += words[i];
  }
  return text;
}

std::string joined(const std::vector<std::string>& words, const char* separator) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

CLI::Option* ValueKinds::declare(CLI::Option* option, ValueKind kind) {
  // Declaring an option again replaces its kind, but the check added the first time stays on the
  // option.
  kinds_[option] = std::move(kind);
  return option;
}

CLI::Option* ValueKinds::choice(CLI::Option* option, std::vector<std::string> words) {
  const std::string give = listed(words, " or ");
  option->option_text(joined(words, "|"));
  option->check(CLI::Validator(
      [words, give](std::string& text) {
        return std::find(words.begin(), words.end(), text) != words.end()
                   ? std::string()
                   : quotedName(text) + " is not a choice; give " + give;
      },
      ""));
  return declare(option, {ValueKind::Offer::Words, words, give});
}

CLI::Option* ValueKinds::number(CLI::Option* option, std::uint64_t least, std::uint64_t most,
                                std::string range, std::vector<std::string> offered) {
  // The text is rewritten in plain decimal: CLI11 would read "010" as octal.
  option->check(CLI::Validator(
      [least, most, range](std::string& text) {
        // The sign is set aside before parsing, so "-5" is refused as out of range, not as no
        // number. "-0" is out of range too, even when `least` is 0.
        const bool negative = !text.empty() && text.front() == '-';
        const std::string digits = negative ? text.substr(1) : text;
        std::uint64_t value = 0;
        const decimal::Fault fault = decimal::parse(digits, value);
        if (fault == decimal::Fault::NotDigits)
          return quotedName(text) + " is not a number; give " + range;
        if (negative || fault == decimal::Fault::TooLarge || value < least || value > most)
          return quotedName(text) + " is out of range; give " + range;
        text = std::to_string(value);
        return std::string();
      },
      ""));
  // Braced values are evaluated left to right, so `offered` is tested before it is moved from.
  // `range` may be moved because the check holds its own copy.
  return declare(option, {offered.empty() ? ValueKind::Offer::Nothing : ValueKind::Offer::Words,
                          std::move(offered), std::move(range)});
}

CLI::Option* ValueKinds::files(CLI::Option* option, std::vector<std::string> extensions,
                               std::string give) {
  option->check(notEmpty(give));
  return declare(option, {ValueKind::Offer::Files, std::move(extensions), std::move(give)});
}

CLI::Option* ValueKinds::folder(CLI::Option* option) {
  option->check(notEmpty("a folder name"));
  return declare(option, {ValueKind::Offer::Folders, {}, "a folder name"});
}

CLI::Option* ValueKinds::name(CLI::Option* option) {
  option->check(notEmpty("a name"));
  return declare(option, {ValueKind::Offer::Nothing, {}, "a name"});
}

const ValueKind& ValueKinds::of(const CLI::Option* option) const {
  static const ValueKind none;
  // Looking up an undeclared option adds no entry; it gets the one shared empty kind.
  const auto found = kinds_.find(option);
  return found == kinds_.end() ? none : found->second;
}

}  // namespace gridtool
