#ifndef QUELLON_DATA_POSITIONTYPES_H
#define QUELLON_DATA_POSITIONTYPES_H

#include <cstdint>

// A pixel position (or a cell position, where the caller says so).
struct Offset {
  std::int32_t x;
  std::int32_t y;

  Offset();
  Offset(std::int32_t x, std::int32_t y);
  // Multiplies in place; each product is truncated toward zero.
  Offset& operator*(double factor);
};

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
