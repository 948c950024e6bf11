/*
 * Prints the brick catalogue to the context's output, as one JSON array or as text under category
 * headings. Both forms walk the same list in its own order, and the JSON branch returns before the
 * text one begins.
 */
#include "gridTool/commands/bricks.h"

#include <cstdint>

#include "data/brickCatalogue.h"
#include "gridTool/output.h"
#include "level/brickNames.h"

namespace gridtool {

using namespace level;

int runBricks(const BricksOptions& options, const Context& context) {
  if (options.format == Format::Json) {
    JsonArrayWriter all(context.out);
    for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
      all.add({{"category", brick.category},
               {"subCategory", brick.subCategory},
               {"name", brick.label},
               {"categoryTitle", categoryTitle(brick.category)},
               {"cells", brick.twoCells ? 2 : 1}});
    }
    all.finish();
    return ExitSuccess;
  }
  std::uint32_t category = 0;
  for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
    // A heading is printed where the category changes, so bricks of one category must stand
    // together or their heading would repeat.
    if (brick.category != category) {
      category = brick.category;
      context.out << categoryTitle(category) << " (category " << category << ")\n";
    }
    const BrickData cell(brick.category, brick.subCategory);
    context.out << "  " << pairText(cell) << "  " << brick.label;
    if (brick.twoCells) {
      // The right half is the next subCategory: a left half with 4 pairs with 5.
      context.out << " (two cells: left half " << pairText(cell) << ", right half "
                  << pairText(BrickData(brick.category, brick.subCategory + 1)) << ")";
    }
    context.out << '\n';
  }
  context.out.flush();
  return ExitSuccess;
}

}  // namespace gridtool
