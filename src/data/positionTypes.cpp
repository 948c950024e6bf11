/*
 * Does the arithmetic on integer and double coordinate pairs; scaling clamps at the 32-bit limits,
 * while sums and differences wrap, and conversion to doubles is exact.
 */
#include "data/positionTypes.h"

#include <cmath>
#include <limits>

namespace {

// The product truncated toward zero; a value beyond the 32-bit range saturates and NaN gives 0,
// so that no conversion is undefined.
std::int32_t truncatedProduct(std::int32_t value, double factor) {
  const double product = std::trunc(static_cast<double>(value) * factor);
  // Tested first because NaN fails both range comparisons below and would reach the cast; zero
  // times infinity gives NaN.
  if (std::isnan(product)) return 0;
  // Infinity also ends here; 2000000000 times 1.5 gives 2147483647.
  if (product >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (product <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(product);
}

// Two's complement wrap-around instead of undefined signed overflow.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrappingSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

Offset::Offset() : x(0), y(0) {}

Offset::Offset(std::int32_t newX, std::int32_t newY) : x(newX), y(newY) {}

// The left operand itself changes, so truncation accumulates: 5 times 0.5 leaves 2, and times 2
// then gives 4, not 5.
Offset& Offset::operator*(double factor) {
  x = truncatedProduct(x, factor);
  y = truncatedProduct(y, factor);
  return *this;
}

Offset combineOffset(const Offset& a, const Offset& b) {
  return Offset(wrappingAdd(a.x, b.x), wrappingAdd(a.y, b.y));
}

// As both functions wrap, combineOffset(a, computeDiff(a, b)) yields b even when the difference
// overflows.
Offset computeDiff(const Offset& a, const Offset& b) {
  return Offset(wrappingSub(b.x, a.x), wrappingSub(b.y, a.y));
}

bool areOffsetCoordinatesTheSame(const Offset& a, const Offset& b) {
  return a.x == b.x && a.y == b.y;
}

AccurCoords::AccurCoords() : x(0.0), y(0.0) {}

AccurCoords::AccurCoords(double newX, double newY) : x(newX), y(newY) {}

// A double holds any 32-bit integer exactly, so nothing is rounded.
AccurCoords::AccurCoords(const Offset& offset)
    : x(static_cast<double>(offset.x)), y(static_cast<double>(offset.y)) {}

AccurCoords& AccurCoords::operator=(const Offset& offset) {
  x = static_cast<double>(offset.x);
  y = static_cast<double>(offset.y);
  return *this;
}
