#include "level/levelCheck.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "level/brickNames.h"

namespace level {

namespace {

using catalogue::BrickPart;

std::string notHeldReason(const BrickData& cell, const BrickPacks& packs) {
  if (cell.category > packs.categories.size()) {
    return "the packs hold " + std::to_string(packs.categories.size()) + " categories";
  }
  return "category " + std::to_string(cell.category) + " holds " +
         std::to_string(packs.categories[cell.category - 1].size()) + " images";
}

// A half of a two-cell brick (`part`, from the catalogue) at (row, column) of a row of `cells`.
// The catalogue's halves of one brick are neighbouring sub-categories, so a half is matched by
// comparing its neighbour with the other half's pair.
void checkTwoCellBrick(const BrickData* cells, const BrickData& cell, BrickPart part,
                       std::uint64_t row, std::uint64_t column, std::uint64_t lineNumber,
                       std::vector<Problem>& found) {
  const auto same = [](const BrickData& a, const BrickData& b) {
    return a.category == b.category && a.subCategory == b.subCategory;
  };
  const auto name = [&cell] { return brickName(cell) + " (" + pairText(cell) + ")"; };
  if (part == BrickPart::LeftHalf) {
    const BrickData rightHalf(cell.category, cell.subCategory + 1);
    if (column + 1 == GridColumns) {
      found.push_back(
          {lineNumber, Severity::Warning, Code::BrokenTwoCellBrick,
           "left half of " + name() + " in the last column, " + placeText(row, column) +
               ", has no right half; the editor places a two-cell brick so in the last column"});
    } else if (!same(cells[column + 1], rightHalf)) {
      found.push_back(Problem{lineNumber, Severity::Error, Code::BrokenTwoCellBrick,
                              "left half of " + name() + " at " + placeText(row, column) +
                                  " without its right half (" + pairText(rightHalf) +
                                  ") in column " + std::to_string(column + 1)});
    }
  } else if (part == BrickPart::RightHalf) {
    const BrickData leftHalf(cell.category, cell.subCategory - 1);
    if (column == 0 || !same(cells[column - 1], leftHalf)) {
      found.push_back(Problem{lineNumber, Severity::Error, Code::BrokenTwoCellBrick,
                              "right half of " + name() + " at " + placeText(row, column) +
                                  " without its left half (" + pairText(leftHalf) + ")" +
                                  (column == 0 ? std::string(" to its left")
                                               : " in column " + std::to_string(column - 1))});
    }
  }
}

}  // namespace

void checkBricks(Level& level, const BrickPacks& packs) {
  if (!level.opened) {
    level.deliver();
    return;
  }
  // At most two per cell: kept whatever the limit until they are sorted among the others.
  std::vector<Problem> found;
  bool anyBrick = false;
  const std::vector<BrickData>& data = level.grid.getMatrix().data;
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    const BrickData* const cells = data.data() + row * GridColumns;
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const BrickData& cell = cells[column];
      if (cell.category == 0) continue;
      anyBrick = true;
      const std::uint64_t lineNumber =
          level.cellLines[static_cast<std::size_t>(row * GridColumns + column)];
      if (!packs.holds(cell)) {
        found.push_back(Problem{lineNumber, Severity::Error, Code::UnknownBrick,
                                "brick " + pairText(cell) + " at " + placeText(row, column) +
                                    " is not in the loaded packs (" + notHeldReason(cell, packs) +
                                    "); the editor draws a white disc"});
      }
      const BrickPart part = kindOf(cell).part;
      if (part != BrickPart::Whole)
        checkTwoCellBrick(cells, cell, part, row, column, lineNumber, found);
    }
  }
  if (!anyBrick)
    found.push_back(Problem{0, Severity::Warning, Code::EmptyLevel, "the level holds no brick"});
  for (Problem& problem : found) level.count(problem.severity, problem.code);
  // Line problems in line order, in the order found within a line; the whole file's last.
  const auto key = [](const Problem& p) {
    return p.line == 0 ? std::numeric_limits<std::uint64_t>::max() : p.line;
  };
  const auto byLine = [&key](const Problem& a, const Problem& b) { return key(a) < key(b); };
  const auto kept = [&level](const Problem& problem) {
    return (level.options.keptCodes & Level::bit(problem.code)) != 0;
  };
  if (level.streaming) {
    // The lines' problems were handed on as found: the bricks' follow them, then the whole
    // file's, which the level holds.
    std::stable_sort(found.begin(), found.end(), byLine);
    std::vector<Problem> wholeFile = std::move(level.problems);
    level.problems.clear();
    for (Problem& problem : found) {
      if (!kept(problem)) continue;
      if (problem.line == 0) {
        wholeFile.push_back(std::move(problem));
      } else if (level.options.problemLimit == 0 || level.delivered < level.options.problemLimit) {
        ++level.delivered;
        level.options.sink(level, problem);
      } else {
        ++level.omitted;
      }
    }
    level.problems = std::move(wholeFile);
    level.deliver();
    return;
  }
  for (Problem& problem : found)
    if (kept(problem)) level.problems.push_back(std::move(problem));
  std::stable_sort(level.problems.begin(), level.problems.end(), byLine);
  // The kept line problems were the first ones by line, so the first ones of all are among
  // them and the bricks'; the whole file's stay.
  if (level.options.problemLimit != 0) {
    std::size_t lineProblems = 0;
    std::vector<Problem> keptProblems;
    for (Problem& problem : level.problems) {
      if (problem.line != 0 && lineProblems++ >= level.options.problemLimit) {
        ++level.omitted;
        continue;
      }
      keptProblems.push_back(std::move(problem));
    }
    level.problems = std::move(keptProblems);
  }
  level.deliver();
}

Level checkLevel(const std::string& path, const BrickPacks& packs, const ReadOptions& options) {
  Level level = readLevel(path, options);
  checkBricks(level, packs);
  return level;
}

}  // namespace level
