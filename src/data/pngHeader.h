#ifndef QUELLON_DATA_PNGHEADER_H
#define QUELLON_DATA_PNGHEADER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The size a PNG file declares in its header, read without decoding anything.
namespace pngheader {

// The signature and the whole IHDR chunk up to its height: the bytes readSize needs.
inline constexpr std::size_t HeaderBytes = 24;

struct PngSize {
  std::uint32_t width;
  std::uint32_t height;
};

// The width and height of the IHDR chunk that must follow the PNG signature; nullopt when the
// bytes (a file's first HeaderBytes or more) do not start so. Nothing else of the file is
// checked: a file with a plausible header may still fail to decode.
std::optional<PngSize> readSize(std::string_view firstBytes);
// The same for the first HeaderBytes bytes of an open file, read at offset 0 (the descriptor's
// own offset is left alone); nullopt too when they cannot be read.
std::optional<PngSize> readSize(int fd);

}  // namespace pngheader

#endif
