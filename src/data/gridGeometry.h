#ifndef QUELLON_DATA_GRIDGEOMETRY_H
#define QUELLON_DATA_GRIDGEOMETRY_H

#include <cstdint>

// The one-player grid as the editor shows it and every tool reads it: 20 columns by 15 rows of
// 48-pixel cells, drawn over the grid panel's background colour.
namespace grid {

inline constexpr std::uint64_t Columns = 20;
inline constexpr std::uint64_t Rows = 15;
// Cells are square.
inline constexpr int CellPixels = 48;
// The grid area in pixels, from the panel's top-left corner.
inline constexpr int PixelWidth = static_cast<int>(Columns) * CellPixels;
inline constexpr int PixelHeight = static_cast<int>(Rows) * CellPixels;
// The grid panel's background, #4f5049, as 0xRRGGBB.
inline constexpr std::uint32_t BackgroundColour = 0x4f5049;

// The channels, 0 to 255, of a 0xRRGGBB colour such as BackgroundColour.
constexpr unsigned char redOf(std::uint32_t rgb) {
  return static_cast<unsigned char>((rgb >> 16) & 0xff);
}
constexpr unsigned char greenOf(std::uint32_t rgb) {
  return static_cast<unsigned char>((rgb >> 8) & 0xff);
}
constexpr unsigned char blueOf(std::uint32_t rgb) {
  return static_cast<unsigned char>(rgb & 0xff);
}

}  // namespace grid

#endif
