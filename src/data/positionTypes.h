#ifndef QUELLON_DATA_POSITIONTYPES_H
#define QUELLON_DATA_POSITIONTYPES_H

#include <cstdint>

// A pixel position (or a cell position, where the caller says so).
struct Offset {
  std::int32_t x;
  std::int32_t y;

  Offset();
  Offset(std::int32_t x, std::int32_t y);
  // Multiplies in place; each product is truncated toward zero. A product beyond the 32-bit
  // range saturates at the nearest limit and a NaN product gives 0.
  Offset& operator*(double factor);
};

// combineOffset and computeDiff wrap around (two's complement) on 32-bit overflow.
Offset combineOffset(const Offset& a, const Offset& b);
// b minus a.
Offset computeDiff(const Offset& a, const Offset& b);
bool areOffsetCoordinatesTheSame(const Offset& a, const Offset& b);

struct AccurCoords {
  double x;
  double y;

  AccurCoords();
  AccurCoords(double x, double y);
  explicit AccurCoords(const Offset& offset);
  AccurCoords& operator=(const Offset& offset);
};

#endif
