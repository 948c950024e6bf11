#include "level/levelCheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "level/brickNames.h"
#include "level/problemMessages.h"

namespace level {

namespace {

using catalogue::BrickPart;

std::uint64_t atLeastOne(std::size_t width) {
  return width == 0 ? 1 : width;
}

// Whether `brick` is (category, subCategory).
bool isBrick(const BrickData& brick, std::uint32_t category, std::uint32_t subCategory) {
  return brick.category == category && brick.subCategory == subCategory;
}

// Whether the brick at `column` of a row of `cells`, the catalogue's `part`, is complete: a
// one-cell brick, or a half beside its other half.
bool complete(const BrickData* cells, const BrickData& cell, BrickPart part, std::uint64_t column) {
  switch (part) {
    case BrickPart::Whole:
      return true;
    case BrickPart::LeftHalf:
      return column + 1 < GridColumns &&
             isBrick(cells[column + 1], cell.category, cell.subCategory + 1);
    case BrickPart::RightHalf:
      return column != 0 && isBrick(cells[column - 1], cell.category, cell.subCategory - 1);
  }
  return true;
}

// A half of a two-cell brick (`part`, from the catalogue) at (row, column) of a row of `cells`.
// The catalogue's halves of one brick are neighbouring sub-categories, so a half is matched by
// comparing its neighbour with the other half's pair.
void checkTwoCellBrick(const BrickData* cells, const BrickData& cell, BrickPart part,
                       std::uint64_t row, std::uint64_t column, std::uint64_t lineNumber,
                       std::vector<Problem>& found) {
  if (part == BrickPart::LeftHalf) {
    if (column + 1 == GridColumns) {
      // The warning form: the editor itself places a two-cell brick so.
      Problem problem = problemOf(lineNumber, Code::BrokenTwoCellBrick,
                                  leftHalfInLastColumnMessage(cell, row, column));
      problem.severity = Severity::Warning;
      found.push_back(std::move(problem));
    } else if (!isBrick(cells[column + 1], cell.category, cell.subCategory + 1)) {
      found.push_back(
          problemOf(lineNumber, Code::BrokenTwoCellBrick, leftHalfAloneMessage(cell, row, column)));
    }
  } else if (part == BrickPart::RightHalf) {
    if (column == 0 || !isBrick(cells[column - 1], cell.category, cell.subCategory - 1))
      found.push_back(problemOf(lineNumber, Code::BrokenTwoCellBrick,
                                rightHalfAloneMessage(cell, row, column)));
  }
}

}  // namespace

void placeOnCell(const Level& level, std::uint64_t row, std::uint64_t column, Problem& problem) {
  const std::size_t index = static_cast<std::size_t>(row * GridColumns + column);
  problem.line = level.cellLines[index];
  // A cell no line set has no source.
  if (level.cellSources() == nullptr || problem.line == 0) return;
  // The place is the brick on the line that set the cell.
  const Level::CellSource& source = level.cellSources()[index];
  problem.excerpt.assign(source.text, source.length);
  problem.excerptCut = source.cut;
  problem.column = source.column;
  problem.width = source.brickEnd - (source.column - 1) +
                  atLeastOne(numberBytesAt(problem.excerpt, source.brickEnd));
}

namespace {

// The problems of the brick at (row, column), a row of `cells`, placed on its cell. Kept out of
// checkBricks' loop over the cells, which then holds its values in registers.
__attribute__((noinline)) void checkCell(const Level& level, const BrickPacks& packs,
                                         const BrickData* cells, BrickPart part, std::uint64_t row,
                                         std::uint64_t column, std::vector<Problem>& found) {
  const BrickData& cell = cells[column];
  const std::uint64_t lineNumber =
      level.cellLines[static_cast<std::size_t>(row * GridColumns + column)];
  const std::size_t before = found.size();
  if (!packs.holds(cell))
    found.push_back(problemOf(lineNumber, Code::UnknownBrick, unknownBrickMessage(cell, packs)));
  if (part != BrickPart::Whole)
    checkTwoCellBrick(cells, cell, part, row, column, lineNumber, found);
  for (std::size_t at = before; at != found.size(); ++at)
    placeOnCell(level, row, column, found[at]);
}

}  // namespace

void checkBricks(Level& level, const BrickPacks& packs) {
  if (!level.opened) {
    level.collector().deliver(level);
    return;
  }
  // At most two per cell: kept whatever the limit until they are sorted among the others.
  std::vector<Problem> found;
  bool anyBrick = false;
  const std::vector<BrickData>& data = level.grid.getMatrix().data;
  const catalogue::KindTable& kinds = catalogue::kindTable();
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    const BrickData* const cells = data.data() + row * GridColumns;
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const BrickData& cell = cells[column];
      if (cell.category == 0) continue;
      anyBrick = true;
      const BrickPart part = kinds.find(cell).part;
      if (!packs.holds(cell) || !complete(cells, cell, part, column))
        checkCell(level, packs, cells, part, row, column, found);
    }
  }
  // A level with lines the reader refused may well hold bricks the tool could not read.
  if (!anyBrick && level.editorOpensIt())
    found.push_back(problemOf(0, Code::EmptyLevel, emptyLevelMessage()));
  addProblems(level, std::move(found));
}

void addProblems(Level& level, std::vector<Problem> found) {
  level.collector().addAfterRead(level, std::move(found));
}

bool packsDraw(const GridData& grid, const BrickPacks& packs) {
  // An image is asked about once per run of cells that show it.
  const BrickImage* asked = nullptr;
  for (const BrickData& cell : grid.getMatrix().data) {
    const BrickImage* const* const slot = packs.slot(cell);
    if (slot == nullptr || *slot == nullptr || *slot == asked) continue;
    asked = *slot;
    if (asked->picture.empty()) return false;
  }
  return true;
}

Level checkLevel(const std::string& path, const BrickPacks& packs, const ReadOptions& options) {
  Level level = readLevel(path, options);
  checkBricks(level, packs);
  return level;
}

}  // namespace level
