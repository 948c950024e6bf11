// quellon-grid's render and check of a full 20 x 15 level, with the build's packs loaded once.
#include <benchmark/benchmark.h>

#include <string>

#include "data/brickCatalogue.h"
#include "gridTool/brickPacks.h"
#include "gridTool/commands.h"
#include "gridTool/levelCheck.h"
#include "gridTool/levelRender.h"

namespace {

// Every cell holds a brick: the catalogue's bricks in turn, two-cell bricks whole.
GridData fullGrid() {
  GridData grid(gridtool::GridColumns, gridtool::GridRows);
  const auto& bricks = catalogue::bricks();
  std::size_t next = 0;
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

const gridtool::BrickPacks& packs() {
  static const gridtool::BrickPacks loaded = gridtool::loadBrickPacks(QUELLON_RUNTIME_DIR);
  return loaded;
}

void renderFullGrid(benchmark::State& state) {
  const gridtool::LevelRenderer renderer(packs());
  const GridData grid = fullGrid();
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(grid).surface());
}
BENCHMARK(renderFullGrid)->Unit(benchmark::kMillisecond);

void renderFullGridToPng(benchmark::State& state) {
  const gridtool::LevelRenderer renderer(packs());
  const GridData grid = fullGrid();
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(grid).png());
}
BENCHMARK(renderFullGridToPng)->Unit(benchmark::kMillisecond);

void loadPacksAndDecodeImages(benchmark::State& state) {
  for (auto _ : state) {
    const gridtool::LevelRenderer renderer(gridtool::loadBrickPacks(QUELLON_RUNTIME_DIR));
    benchmark::DoNotOptimize(&renderer);
  }
}
BENCHMARK(loadPacksAndDecodeImages)->Unit(benchmark::kMillisecond);

void checkFullGridBytes(benchmark::State& state) {
  const std::string bytes = gridtool::savedForm(fullGrid());
  for (auto _ : state) {
    gridtool::Level level = gridtool::readLevelBytes("full.grid", bytes);
    gridtool::checkBricks(level, packs());
    benchmark::DoNotOptimize(level.problems.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(checkFullGridBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
