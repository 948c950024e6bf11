/*
 * Checks the brick catalogue's lookups from both directions: fixed tables pin the expected label,
 * part, image count and width for chosen pairs, while walks over the catalogue's own rows check
 * that lookups and rows agree. A pair is a category and a zero-based sub-category, and a two-cell
 * brick takes two consecutive sub-categories, left half first. The tests share no state, so they
 * may run in any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/brickCatalogue.h"

namespace {

struct PairCase {
  BrickData cell;
  const char* label;  // null: no brick
  catalogue::BrickPart part;
};

TEST(BrickCatalogue, NamesEachImageAndItsPart) {
  using catalogue::BrickPart;
  // The unlisted pairs sit mostly just past a category's end, such as {1, 4} after four images;
  // the last one holds the largest 32-bit values, where adding one would wrap to 0.
  const PairCase cases[] = {
      {{0, 0}, nullptr, BrickPart::Whole},
      {{0, 6}, nullptr, BrickPart::Whole},
      {{1, 0}, "Blue brick", BrickPart::Whole},
      {{1, 3}, "Gray brick", BrickPart::Whole},
      {{1, 4}, nullptr, BrickPart::Whole},
      {{2, 0}, "Steel brick", BrickPart::LeftHalf},
      {{2, 1}, "Steel brick", BrickPart::RightHalf},
      {{2, 6}, "Gold brick", BrickPart::LeftHalf},
      {{2, 7}, "Gold brick", BrickPart::RightHalf},
      {{2, 8}, nullptr, BrickPart::Whole},
      {{3, 0}, "Bonus coin brick", BrickPart::Whole},
      {{3, 1}, nullptr, BrickPart::Whole},
      {{5, 7}, "Seven times hit brick", BrickPart::Whole},
      {{6, 2}, "Hard brick 3", BrickPart::Whole},
      {{7, 1}, "Pinguin brick", BrickPart::Whole},
      {{8, 3}, "Lava stone brick 3", BrickPart::Whole},
      {{4, 15}, nullptr, BrickPart::Whole},
      {{4, 16}, nullptr, BrickPart::Whole},
      {{9, 0}, nullptr, BrickPart::Whole},
      {{4294967295u, 4294967295u}, nullptr, BrickPart::Whole},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell.category) + "," + std::to_string(c.cell.subCategory));
    const catalogue::CatalogueBrick* brick = catalogue::findBrick(c.cell);
    if (c.label == nullptr) {
      EXPECT_EQ(brick, nullptr);
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the pointer; a null here
      // ends the whole test, leaving the later cases unchecked.
      ASSERT_NE(brick, nullptr);
      EXPECT_STREQ(brick->label, c.label);
    }
    // Checked for unlisted pairs too: they give Whole, so the part alone does not tell that a
    // brick exists.
    EXPECT_EQ(catalogue::partOf(c.cell), c.part);
  }
}

// Every image of every row, looked up by its pair, leads back to that very row (not to a copy or
// a neighbour), and the first sub-category past a category's images is unlisted.
TEST(BrickCatalogue, EveryImageLeadsBackToItsRow) {
  using catalogue::BrickPart;
  for (const catalogue::CatalogueBrick& row : catalogue::bricks()) {
    SCOPED_TRACE(row.label);
    const struct {
      std::uint32_t subCategory;
      BrickPart part;
    } images[] = {{row.subCategory, row.twoCells ? BrickPart::LeftHalf : BrickPart::Whole},
                  {row.subCategory + 1, BrickPart::RightHalf}};
    // The second entry counts only for a two-cell row: Gold brick at {2, 6} is also looked up as
    // {2, 7}, its right half.
    for (std::size_t i = 0; i < (row.twoCells ? 2u : 1u); ++i) {
      SCOPED_TRACE(images[i].subCategory);
      const catalogue::BrickKind kind = catalogue::kindOf({row.category, images[i].subCategory});
      // Compares addresses, so the catalogue must hand out its stored rows by reference.
      EXPECT_EQ(kind.brick, &row);
      EXPECT_EQ(kind.part, images[i].part);
    }
  }
  for (const catalogue::CatalogueCategory& category : catalogue::categories()) {
    SCOPED_TRACE(category.title);
    // Sub-categories start at 0, so the image count is itself the first unlisted one: 8 images in
    // category 2 give {2, 8}.
    const BrickData past(category.number,
                         static_cast<std::uint32_t>(catalogue::imageCount(category.number)));
    const catalogue::BrickKind kind = catalogue::kindOf(past);
    EXPECT_EQ(kind.brick, nullptr);
    EXPECT_EQ(kind.part, BrickPart::Whole);
  }
}

TEST(BrickCatalogue, PackSizesAndTwoCellCategories) {
  // category: images in its pack, whether it takes two cells
  const struct {
    std::uint32_t category;
    std::size_t images;
    bool twoCells;
  } cases[] = {{0, 0, false}, {1, 4, false}, {2, 8, true},  {3, 1, false}, {4, 9, false},
               {5, 8, false}, {6, 3, false}, {7, 2, false}, {8, 4, false}, {9, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    EXPECT_EQ(catalogue::imageCount(c.category), c.images);
    EXPECT_EQ(catalogue::isTwoCellCategory(c.category), c.twoCells);
  }
}

TEST(BrickCatalogue, CommandIdsAndLabelsAreUniqueAndCategoriesInOrder) {
  std::set<int> ids;
  std::set<std::string> labels;
  for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
    // insert returns false in second for a value already in the set, so a duplicate fails at its
    // second appearance and is printed.
    EXPECT_TRUE(ids.insert(brick.commandId).second) << brick.commandId;
    EXPECT_TRUE(labels.insert(brick.label).second) << brick.label;
  }
  const auto& categories = catalogue::categories();
  // Position and number must match for a category number to serve directly as an index.
  for (std::size_t i = 0; i < categories.size(); ++i) EXPECT_EQ(categories[i].number, i);
}

}  // namespace
