#ifndef QUELLON_DATA_DECIMAL_H
#define QUELLON_DATA_DECIMAL_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

// Whole numbers written in decimal digits, as outside text gives them (a command's value, a map's
// attribute): no sign, no blank, no base prefix; leading zeros are read as zeros.
namespace decimal {

inline constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();

enum class Fault {
  None,
  // Empty, or a character that is no digit.
  NotDigits,
  // Digits of a value above the most allowed.
  TooLarge,
};

// `text` read whole as a number of at most `most`; `value` is set only for Fault::None.
Fault parse(std::string_view text, std::uint64_t& value, std::uint64_t most = Largest);

// The digits at the front of `text` read as a number of at most `most`: how many digits were
// read, 0 when there is none or the value is larger (`value` then unset).
std::size_t parseFront(std::string_view text, std::uint64_t& value, std::uint64_t most = Largest);

}  // namespace decimal

#endif
