#include "data/decimal.h"

#include <charconv>
#include <system_error>

namespace decimal {

// from_chars takes no sign for an unsigned number, no blank and no base prefix.

std::size_t parseFront(std::string_view text, std::uint64_t& value, std::uint64_t most) {
  std::uint64_t read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (error != std::errc() || read > most) return 0;
  value = read;
  return static_cast<std::size_t>(end - text.data());
}

Fault parse(std::string_view text, std::uint64_t& value, std::uint64_t most) {
  std::uint64_t read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  // Past the largest value the digits are still taken whole: what follows them tells.
  if (error == std::errc::invalid_argument || end != text.data() + text.size())
    return Fault::NotDigits;
  if (error == std::errc::result_out_of_range || read > most) return Fault::TooLarge;
  value = read;
  return Fault::None;
}

}  // namespace decimal
