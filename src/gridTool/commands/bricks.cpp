/*
 * Prints the built-in brick catalogue, either as a JSON array or as text grouped under category
 * headings, and registers the command that does so. It reads no packs from the context, so it
 * works without a runtime tree.
 */
#include "gridTool/commands/bricks.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>

#include "data/brickCatalogue.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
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
  // A heading is printed whenever the category changes from the previous brick, so the grouping
  // relies on the catalogue keeping a category's bricks together. Starting at 0 means a first
  // brick of category 0 would get no heading.
  std::uint32_t category = 0;
  for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
    if (brick.category != category) {
      category = brick.category;
      context.out << categoryTitle(category) << " (category " << category << ")\n";
    }
    const BrickData cell(brick.category, brick.subCategory);
    context.out << "  " << pairText(cell) << "  " << brick.label;
    // The right half has no catalogue line of its own here: a two-cell brick with sub-category 3
    // is shown with 3 as its left half and 4 as its right.
    if (brick.twoCells) {
      context.out << " (two cells: left half " << pairText(cell) << ", right half "
                  << pairText(BrickData(brick.category, brick.subCategory + 1)) << ")";
    }
    context.out << '\n';
  }
  context.out.flush();
  return ExitSuccess;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  // The options outlive define because the returned closure shares them: the parser fills in the
  // format later through a reference, and the run reads it after that.
  auto options = std::make_shared<BricksOptions>();
  addFormatOption(command, kinds, options->format, {"text", "json"},
                  "Output: text (default) or json, one array of {\"category\", "
                  "\"subCategory\", \"name\", \"categoryTitle\", \"cells\"}");
  return [options](const Context& context) { return runBricks(*options, context); };
}

}  // namespace

const Command& bricksCommand() {
  static const Command command{
      "bricks",
      "List the bricks a level may use: category, sub-category, name, one or two cells.",
      "lists the brick catalogue",
      "A two-cell brick takes its sub-category (left half) and the next one (right "
      "half). It needs no runtime tree.",
      {{ExitSuccess, "the bricks were listed"},
       {ExitTrouble, "standard output cannot be written or a usage error"}},
      false,
      define};
  return command;
}

}  // namespace gridtool
