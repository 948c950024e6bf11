/*
 * Takes a PNG's size from fixed offsets in its first bytes; the descriptor overload fetches those
 * bytes and the other checks them.
 */
#include "data/pngHeader.h"

#include <unistd.h>

#include <cerrno>

namespace pngheader {

namespace {

constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);

std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<PngSize> readSize(std::string_view firstBytes) {
  if (firstBytes.size() < HeaderBytes) return std::nullopt;
  if (firstBytes.substr(0, Signature.size()) != Signature) return std::nullopt;
  // IHDR is always 13 bytes long and always the first chunk.
  if (bigEndian(firstBytes, 8) != 13 || firstBytes.substr(12, 4) != "IHDR") return std::nullopt;
  // Offset 16 follows the 8-byte signature, 4-byte length and 4-byte type; the height at 20 ends
  // at 24, which is HeaderBytes.
  return PngSize{bigEndian(firstBytes, 16), bigEndian(firstBytes, 20)};
}

std::optional<PngSize> readSize(int fd) {
  char header[HeaderBytes];
  ssize_t got;
  do {
    got = ::pread(fd, header, sizeof header, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::nullopt;
  // A file shorter than HeaderBytes gives a short view, which the size check refuses.
  return readSize(std::string_view(header, static_cast<std::size_t>(got)));
}

}  // namespace pngheader
