/*
 * Turns bytes into base64 text and back. Encoding packs three bytes into a 24-bit group and cuts
 * it into four digits; decoding gathers six bits per digit and emits a byte whenever at least
 * eight are waiting.
 */
#include "data/base64.h"

#include <cstdint>

namespace base64 {

namespace {

constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a digit, -1 for any other character.
int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void append(std::string& text, std::string_view bytes) {
  text.reserve(text.size() + (bytes.size() + 2) / 3 * 4);
  const auto byte = [&bytes](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Absent bytes count as zero bits: "M" (0x4D) alone gives the group 0x4D0000, digits 19 and
    // 16, so "TQ==".
    const std::uint32_t group =
        byte(i) << 16 | (left > 1 ? byte(i + 1) << 8 : 0) | (left > 2 ? byte(i + 2) : 0);
    text += Digits[group >> 18 & 63];
    text += Digits[group >> 12 & 63];
    text += left > 1 ? Digits[group >> 6 & 63] : '=';
    text += left > 2 ? Digits[group & 63] : '=';
  }
}

std::string encode(std::string_view bytes) {
  std::string text;
  append(text, bytes);
  return text;
}

Fault decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  std::uint32_t group = 0;
  int bits = 0;
  bool padded = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      padded = true;
      continue;
    }
    const int value = valueOf(c);
    if (value < 0 || padded) return Fault::NotBase64;
    // Bits already emitted stay in the group; the 0xff mask below drops them and later shifts push
    // them out.
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((group >> bits) & 0xff));
    }
  }
  // A last group of two or three digits leaves 4 or 2 spare bits, ignored whatever their value; a
  // lone digit leaves 6.
  return bits >= 6 ? Fault::CutShort : Fault::None;
}

}  // namespace base64
