// libFuzzer target for the pictures of quellon-grid: render, thumbnail and diff -o.
//
// The input is one level or two (toolfuzz::splitLevels). One level is drawn by render and by
// thumbnail; two are compared by diff -o, the change from the second to the first: so each
// input encodes one full-size picture. Each command runs as the program runs it (toolFuzz.h),
// its PNG file removed first. Besides a crash, a sanitizer report or an escaping exception, a
// broken promise is a finding:
//   - every exit status is 0, 1 or 2;
//   - a command that succeeds (for diff, one that finds the changes) leaves its picture file;
//   - a picture file left is a PNG file that decodes whole, of the grid's size for render and
//     diff, its longer side the size asked for thumbnail.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "data/gridGeometry.h"
#include "gridTool/commands/diff.h"
#include "gridTool/commands/render.h"
#include "gridTool/commands/thumbnail.h"
#include "level/picture.h"
#include "toolFuzz.h"

using namespace gridtool;
using toolfuzz::check;

namespace {

namespace fs = toolfuzz::fs;

constexpr int ThumbnailSize = 64;

// Runs the command that writes `file`, then checks the promises on it; `expected` tells whether
// its status says the file was written. Gives the picture decoded, empty when none was left.
level::Picture drawn(const std::string& what, const fs::path& file,
                     const std::function<int(const Context&)>& command,
                     bool (*expected)(int status)) {
  std::error_code ignored;
  fs::remove(file, ignored);
  const int status = toolfuzz::run(what, command).status;
  const bool written = fs::exists(file);
  check(written || !expected(status),
        what + " ended with " + std::to_string(status) + " but left no picture");
  if (!written) return {};
  level::Picture picture = level::decodePng(toolfuzz::readFile(file));
  check(!picture.empty(), what + " left a file that is no PNG image");
  return picture;
}

void checkSize(const level::Picture& picture, int width, int height, const std::string& what) {
  if (picture.empty()) return;
  check(picture.width() == width && picture.height() == height,
        what + " wrote a picture of " + std::to_string(picture.width()) + " x " +
            std::to_string(picture.height()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  toolfuzz::Workspace& space = toolfuzz::workspace();
  const toolfuzz::TwoLevels levels =
      toolfuzz::splitLevels(std::string_view(reinterpret_cast<const char*>(data), size));
  const fs::path picture = space.file("picture.png");
  const std::string first = space.file("first.grid").string();
  toolfuzz::writeFile(first, levels.first);

  if (levels.second) {
    DiffOptions diff;
    diff.before = space.file("second.grid").string();
    toolfuzz::writeFile(diff.before, *levels.second);
    diff.after = first;
    diff.picture = picture.string();
    checkSize(drawn(
                  "diff -o", picture, [&diff](const Context& c) { return runDiff(diff, c); },
                  [](int status) { return status != ExitTrouble; }),
              grid::PixelWidth, grid::PixelHeight, "diff -o");
    return 0;
  }

  RenderOptions render;
  render.file = first;
  render.output = picture.string();
  checkSize(drawn(
                "render -o", picture, [&render](const Context& c) { return runRender(render, c); },
                [](int status) { return status == ExitSuccess; }),
            grid::PixelWidth, grid::PixelHeight, "render -o");

  ThumbnailOptions thumbnail;
  thumbnail.size = ThumbnailSize;
  thumbnail.input = first;
  thumbnail.output = picture.string();
  const level::Picture small = drawn(
      "thumbnail", picture, [&thumbnail](const Context& c) { return runThumbnail(thumbnail, c); },
      [](int status) { return status == ExitSuccess; });
  if (!small.empty()) {
    check(std::max(small.width(), small.height()) == ThumbnailSize,
          "thumbnail wrote a picture of " + std::to_string(small.width()) + " x " +
              std::to_string(small.height()));
  }
  return 0;
}
