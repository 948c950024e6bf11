// The level library's render, check and diff of full 20 x 15 levels, as quellon-grid runs them,
// with the build's packs loaded once.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "data/brickCatalogue.h"
#include "data/safeFile.h"
#include "data/saveAndReadGrids.h"
#include "level/brickPacks.h"
#include "level/levelCheck.h"
#include "level/levelDiff.h"
#include "level/levelRender.h"

namespace {

// Every cell holds a brick: the catalogue's bricks in turn from the `first`, two-cell bricks
// whole.
GridData fullGrid(std::size_t first = 0) {
  GridData grid(level::GridColumns, level::GridRows);
  const auto& bricks = catalogue::bricks();
  std::size_t next = first;
  for (std::uint64_t row = 0; row < grid.height(); ++row) {
    for (std::uint64_t column = 0; column < grid.width(); ++column) {
      const catalogue::CatalogueBrick* brick = &bricks[next++ % bricks.size()];
      while (brick->twoCells && column + 1 == grid.width()) brick = &bricks[next++ % bricks.size()];
      grid.changeSquare(column, row, BrickData(brick->category, brick->subCategory));
      if (brick->twoCells)
        grid.changeSquare(++column, row, BrickData(brick->category, brick->subCategory + 1));
    }
  }
  return grid;
}

const level::BrickPacks& packs() {
  static const level::BrickPacks loaded = level::loadBrickPacks(QUELLON_RUNTIME_DIR);
  return loaded;
}

void renderFullGrid(benchmark::State& state) {
  const level::LevelRenderer renderer(packs());
  const GridData grid = fullGrid();
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(grid).surface());
}
BENCHMARK(renderFullGrid)->Unit(benchmark::kMillisecond);

void renderFullGridToPng(benchmark::State& state) {
  const level::LevelRenderer renderer(packs());
  const GridData grid = fullGrid();
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(grid).png());
}
BENCHMARK(renderFullGridToPng)->Unit(benchmark::kMillisecond);

void loadPacksAndDecodeImages(benchmark::State& state) {
  for (auto _ : state) {
    const level::LevelRenderer renderer(level::loadBrickPacks(QUELLON_RUNTIME_DIR));
    benchmark::DoNotOptimize(&renderer);
  }
}
BENCHMARK(loadPacksAndDecodeImages)->Unit(benchmark::kMillisecond);

void checkFullGridBytes(benchmark::State& state) {
  const std::string bytes = savedGridForm(fullGrid().getMatrix());
  for (auto _ : state) {
    level::Level level = level::readLevelBytes("full.grid", bytes);
    level::checkBricks(level, packs());
    benchmark::DoNotOptimize(level.problems().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(checkFullGridBytes)->Unit(benchmark::kMicrosecond);

// Two full levels saved in a temporary folder, removed at exit: the second starts the catalogue
// one brick later, so that nearly every entry differs (the picture's most frames).
class TwoFullLevels {
 public:
  TwoFullLevels() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quellon-diff-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    before = save("old.grid", fullGrid(0));
    after = save("new.grid", fullGrid(1));
  }
  ~TwoFullLevels() { std::filesystem::remove_all(folder_); }
  TwoFullLevels(const TwoFullLevels&) = delete;
  TwoFullLevels& operator=(const TwoFullLevels&) = delete;

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::string before;
  std::string after;

 private:
  std::string save(const std::string& name, const GridData& grid) {
    std::ofstream(path(name)) << savedGridForm(grid.getMatrix());
    return path(name);
  }

  std::filesystem::path folder_;
};

// What the diff command does once its arguments are parsed: both files read and checked,
// compared, the list made (and the picture drawn and written as a PNG file), the images decoded
// beforehand as for render.
void runDiff(benchmark::State& state, bool picture) {
  TwoFullLevels levels;
  const std::string picturePath = levels.path("diff.png");
  const level::LevelRenderer renderer(packs());
  std::size_t entries = 0;
  for (auto _ : state) {
    level::Level before = level::readLevel(levels.before);
    level::Level after = level::readLevel(levels.after);
    level::checkBricks(before, packs());
    level::checkBricks(after, packs());
    if (before.hasErrors() || after.hasErrors()) state.SkipWithError("a level has errors");
    const std::vector<level::LevelChange> changes = level::diffLevels(before.grid, after.grid);
    if (picture) {
      safefile::replaceWithBytes(
          picturePath, level::diffPicture(renderer, before.grid, after.grid, changes).png());
    }
    std::ostringstream out;
    for (const level::LevelChange& change : changes) out << level::changeLine(change) << '\n';
    const std::string list = out.str();
    entries = static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n'));
  }
  state.counters["entries"] = static_cast<double>(entries);
}

void diffTwoFullLevels(benchmark::State& state) {
  runDiff(state, false);
}
BENCHMARK(diffTwoFullLevels)->Unit(benchmark::kMillisecond);

void diffTwoFullLevelsWithPicture(benchmark::State& state) {
  runDiff(state, true);
}
BENCHMARK(diffTwoFullLevelsWithPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
