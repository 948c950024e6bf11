// libFuzzer target for the brick art of a runtime tree as quellon-grid reads and draws it.
//
// The input is split at its first two 0xff bytes into a pack list, one pack file
// (data/textures/editor/p) and one image file (i.png, the rest of the input, 0xff bytes
// included), written into a temporary tree. The tree is loaded with the tool's loader and a
// small level using the first bricks of the first categories is drawn, so that the images get
// decoded. Loading may throw std::runtime_error only; anything else, a crash, a hang or a
// sanitizer report is a finding. Only these three files are ever written; the names inside
// them are what is fuzzed.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "data/data.h"
#include "level/brickPacks.h"
#include "level/levelRender.h"

namespace {

namespace fs = std::filesystem;

// The tree, in memory-backed /dev/shm where it exists; removed at exit.
const fs::path& fuzzTree() {
  static const fs::path root = [] {
    const fs::path base =
        ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path tree = base / ("quellon-packsfuzz-" + std::to_string(::getpid()));
    fs::create_directories(tree / fs::path(level::PackListPath).parent_path());
    fs::create_directories(tree / level::PacksFolder);
    return tree;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code error;
      fs::remove_all(root, error);
    });
    return true;
  }();
  (void)cleanup;
  return root;
}

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\xff');
  const std::size_t second =
      first == std::string_view::npos ? first : input.find('\xff', first + 1);
  const std::string_view list = input.substr(0, first);
  const std::string_view pack = first == std::string_view::npos
                                    ? std::string_view()
                                    : input.substr(first + 1, second - first - 1);
  const std::string_view image =
      second == std::string_view::npos ? std::string_view() : input.substr(second + 1);

  const fs::path& root = fuzzTree();
  write(root / level::PackListPath, list);
  write(root / (std::string(level::PacksFolder) + "p"), pack);
  write(root / "i.png", image);

  try {
    const level::BrickPacks packs = level::loadBrickPacks(root);
    GridData grid(4, 2);
    for (std::uint32_t k = 0; k < 4; ++k) {
      grid.changeSquare(k, 0, BrickData(1, k));
      grid.changeSquare(k, 1, BrickData(k + 2, 0));
    }
    const level::Picture picture = level::LevelRenderer(packs).render(grid);
    if (picture.width() != 4 * level::CellPixels) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
