// Speed of the grid file writer and reader. Goals: a full 20 x 15 grid saved or loaded
// in under 100 microseconds (besides the wait for the disk, see BM_SaveStepsWithoutFsync); a
// save written in place within twice the time of one replaced by rename; a 1,000,000-line file read
// in under 1 second with memory that does not grow with the file (see the maxRssKiB counters: the
// process's peak resident set before and after reading the file).
//
// The files go to a fresh folder under the system's temporary folder, on whatever disk that is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "data/data.h"
#include "data/saveAndReadGrids.h"

namespace fs = std::filesystem;

namespace {

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (fs::temp_directory_path() / "quellon-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

BenchDir& benchDir() {
  static BenchDir dir;
  return dir;
}

GridData fullGrid() {
  GridData grid(20, 15);
  for (std::uint64_t row = 0; row < 15; ++row) {
    for (std::uint64_t column = 0; column < 20; ++column) {
      grid.changeSquare(column, row,
                        BrickData(static_cast<std::uint32_t>(1 + column % 8),
                                  static_cast<std::uint32_t>(row + column)));
    }
  }
  return grid;
}

long maxRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Saving over the user's own file with one link: a new file renamed over the old one.
void BM_SaveFullGrid(benchmark::State& state) {
  const GridData grid = fullGrid();
  const fs::path path = benchDir().path() / "full.grid";
  for (auto _ : state) grid.saveToFile(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_SaveFullGrid)->Unit(benchmark::kMicrosecond);

// The same save over a file with a second hard link, which only writing in place keeps: the
// old bytes are read, the new ones written over them, the file cut and synced. Goal: within
// twice the time of BM_SaveFullGrid.
void BM_SaveFullGridInPlace(benchmark::State& state) {
  const GridData grid = fullGrid();
  const fs::path path = benchDir().path() / "linked.grid";
  const fs::path twin = benchDir().path() / "linked-twin.grid";
  if (!fs::exists(twin)) {
    grid.saveToFile(path);
    fs::create_hard_link(path, twin);
  }
  for (auto _ : state) grid.saveToFile(path);
  if (fs::hard_link_count(path) != 2) state.SkipWithError("the link was split");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_SaveFullGridInPlace)->Unit(benchmark::kMicrosecond);

void BM_LoadFullGrid(benchmark::State& state) {
  const fs::path path = benchDir().path() / "load.grid";
  fullGrid().saveToFile(path);
  GridData grid(20, 15);
  for (auto _ : state) {
    grid.readFile(path);
    benchmark::DoNotOptimize(grid.getMatrix().data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_LoadFullGrid)->Unit(benchmark::kMicrosecond);

// The same steps as a save without the wait for the disk (fsync): create the temporary file,
// write the bytes, close, rename. A reference figure for what the fsync costs.
void BM_SaveStepsWithoutFsync(benchmark::State& state) {
  const fs::path source = benchDir().path() / "bytes.grid";
  fullGrid().saveToFile(source);
  std::string bytes;
  {
    std::ifstream in(source, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const fs::path temp = benchDir().path() / ".nosync.grid.tmp";
  const fs::path target = benchDir().path() / "nosync.grid";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
      state.SkipWithError("save steps failed");
      break;
    }
  }
}
BENCHMARK(BM_SaveStepsWithoutFsync)->Unit(benchmark::kMicrosecond);

// A file of 1,000,000 lines, all naming cells of the 20 x 15 grid, over and over.
const fs::path& millionLineFile() {
  static const fs::path path = [] {
    const fs::path file = benchDir().path() / "million.grid";
    std::ofstream out(file, std::ios::binary);
    std::string chunk;
    for (std::uint64_t line = 0; line < 1000000; ++line) {
      const std::uint64_t cell = line % 300;
      chunk += std::to_string(cell / 20) + ' ' + std::to_string(cell % 20) + ' ' +
               std::to_string(1 + line % 8) + ' ' + std::to_string(line % 1000) + '\n';
      if (chunk.size() > 65536) {
        out << chunk;
        chunk.clear();
      }
    }
    out << chunk;
    if (!out.flush()) throw std::runtime_error("cannot write the million-line file");
    return file;
  }();
  return path;
}

void BM_ReadMillionLines(benchmark::State& state) {
  const fs::path& path = millionLineFile();
  GridData grid(20, 15);
  const long rssBefore = maxRssKiB();
  for (auto _ : state) {
    grid.readFile(path);
    benchmark::DoNotOptimize(grid.getMatrix().data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
  state.counters["fileKiB"] = static_cast<double>(fs::file_size(path) / 1024);
  state.counters["maxRssKiBBefore"] = static_cast<double>(rssBefore);
  state.counters["maxRssKiBAfter"] = static_cast<double>(maxRssKiB());
}
BENCHMARK(BM_ReadMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
