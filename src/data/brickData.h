#ifndef QUELLON_DATA_BRICKDATA_H
#define QUELLON_DATA_BRICKDATA_H

#include <cstdint>

// Identity of one brick or of an empty cell. Any cell whose category is 0 is empty,
// whatever its sub-category holds; operations that empty a cell write (0, 0).
struct BrickData {
  std::uint32_t category;
  std::uint32_t subCategory;

  BrickData();
  BrickData(std::uint32_t category, std::uint32_t subCategory);
  void set(std::uint32_t newCategory, std::uint32_t newSubCategory);
};

#endif
