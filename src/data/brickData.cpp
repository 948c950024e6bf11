/*
 * Plain value code: any pair of numbers is stored unchecked, and the default is the empty cell.
 */
#include "data/brickData.h"

BrickData::BrickData() : category(0), subCategory(0) {}

BrickData::BrickData(std::uint32_t newCategory, std::uint32_t newSubCategory)
    : category(newCategory), subCategory(newSubCategory) {}

void BrickData::set(std::uint32_t newCategory, std::uint32_t newSubCategory) {
  category = newCategory;
  subCategory = newSubCategory;
}
