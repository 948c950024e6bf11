// The real Tiled of Debian, headless, on the maps convert writes: Tiled reads them, its own
// maps convert back to the same level, tmxrasterizer draws them as render draws the level, and
// with the extension tiled-setup installs Tiled opens and saves level files itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "level/picture.h"
#include "testFiles.h"
#include "tiledLevels.h"

namespace {

using namespace gridtooltest;
using namespace tiledtest;

constexpr std::uint32_t Background = 0x4f5049;

// Tiled run as a build pipeline runs it: no display (Qt's offscreen platform), a home of its own
// whose extensions folder holds what the test puts there, and the built quellon-grid first on
// the PATH.
class TiledProgram : public TiledWork {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/tiled") || !fs::exists("/usr/bin/tmxrasterizer"))
      GTEST_SKIP() << "Tiled is not installed (Debian package tiled)";
    fs::create_directories(home / ".config/tiled/extensions");
    fs::create_directories(home / "runtime");
    ::chmod((home / "runtime").c_str(), 0700);
  }

  Outcome tiled(const std::string& program, const std::vector<std::string>& args) {
    const char* path = std::getenv("PATH");
    return runProgram(
        program, args, work.path(),
        {"HOME=" + home.path().string(), "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
         "XDG_CONFIG_HOME=" + (home / ".config").string(), "QT_QPA_PLATFORM=offscreen",
         "PATH=" + fs::path(QUELLON_GRID_EXE).parent_path().string() + ":" +
             (path != nullptr ? path : "/usr/bin:/bin")});
  }

  testfiles::TempDir home;
};

level::Picture picture(const fs::path& png) {
  level::Picture decoded = level::decodePng(testfiles::readBytes(png));
  EXPECT_FALSE(decoded.empty()) << png;
  return decoded;
}

// tmxrasterizer leaves the map's background colour out: a cell without a tile is transparent.
// Drawn over that colour, as Tiled shows the map, its picture must be render's, pixel for pixel.
void expectDrawnAsRenderDraws(const fs::path& rasterized, const fs::path& rendered) {
  const level::Picture tiled = picture(rasterized);
  const level::Picture quellon = picture(rendered);
  if (tiled.empty() || quellon.empty()) return;
  ASSERT_EQ(tiled.width(), quellon.width());
  ASSERT_EQ(tiled.height(), quellon.height());
  cairo_surface_t* surface = tiled.surface();
  const bool withAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int differing = 0;
  for (int y = 0; y < tiled.height(); ++y) {
    for (int x = 0; x < tiled.width(); ++x) {
      const std::uint32_t argb = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
      const std::uint32_t alpha = withAlpha ? argb >> 24 : 0xff;
      std::uint32_t shown = tiled.pixel(x, y);
      if (alpha == 0) shown = Background;
      if ((alpha != 0 && alpha != 0xff) || shown != quellon.pixel(x, y)) {
        if (++differing <= 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): tmxrasterizer " << std::hex << argb
                        << ", render " << quellon.pixel(x, y);
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(TiledProgram, ReadsTheMapsWritesThemBackAndDrawsThemAsRenderDoes) {
  for (const LevelCase& level : levelCases()) {
    SCOPED_TRACE(level.name);
    file("l.grid", level.grid);
    ASSERT_TRUE(quietSuccess(run({"render", "l.grid", "-o", "render.png"})));
    for (const auto& [format, other] : {std::pair{"tmj", "tmx"}, std::pair{"tmx", "tmj"}}) {
      SCOPED_TRACE(format);
      const std::string map = std::string("l.") + format;
      const std::string byTiled = std::string("tiled.") + other;
      ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", map})));
      const Outcome exported = tiled("tiled", {"--export-map", map, byTiled});
      ASSERT_EQ(exported.status, 0) << exported.err;
      // The map as Tiled itself writes it is the same level.
      ASSERT_TRUE(quietSuccess(run({"convert", byTiled, "back.grid"})));
      EXPECT_EQ(testfiles::readBytes(work / "back.grid"), savedForm(level.grid));

      const Outcome drawn = tiled("tmxrasterizer", {map, "tiled.png"});
      ASSERT_EQ(drawn.status, 0) << drawn.err;
      expectDrawnAsRenderDraws(work / "tiled.png", work / "render.png");
    }
  }
}

TEST_F(TiledProgram, TheExtensionOpensAndSavesLevelFiles) {
  ASSERT_TRUE(quietSuccess(run({"tiled-setup", "project"})));
  const nlohmann::json project =
      nlohmann::json::parse(testfiles::readBytes(work / "project/quellon.tiled-project"));
  EXPECT_EQ(project["extensionsPath"], "extensions");
  EXPECT_TRUE(fs::is_regular_file(work / "project/quellon-bricks.png"));
  // The project's extension, where Tiled's own command line looks for extensions.
  fs::copy_file(work / "project/extensions/quellon.js",
                home / ".config/tiled/extensions/quellon.js");

  for (const LevelCase& level : levelCases()) {
    SCOPED_TRACE(level.name);
    file("l.grid", level.grid);
    const Outcome opened = tiled("tiled", {"--export-map", "l.grid", "opened.tmx"});
    ASSERT_EQ(opened.status, 0) << opened.err;
    ASSERT_TRUE(quietSuccess(run({"convert", "opened.tmx", "opened.grid"})));
    EXPECT_EQ(testfiles::readBytes(work / "opened.grid"), savedForm(level.grid));
    const Outcome saved = tiled("tiled", {"--export-map", "opened.tmx", "saved.grid"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(testfiles::readBytes(work / "saved.grid"), savedForm(level.grid));
  }
  for (const auto& entry : fs::directory_iterator(work.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();

  // quellon-grid's own message, and nothing written.
  file("refused.grid", "0 0 1 0\nnot a cell\n");
  const Outcome refused = tiled("tiled", {"--export-map", "refused.grid", "refused.tmj"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("refused.grid:2:1: error: a number was expected, found 'not'"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(work / "refused.tmj"));

  ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", "layers.tmj"})));
  nlohmann::json map = nlohmann::json::parse(testfiles::readBytes(work / "layers.tmj"));
  map["layers"].push_back({{"type", "objectgroup"},
                           {"name", "Enemies"},
                           {"id", 2},
                           {"objects", nlohmann::json::array()},
                           {"opacity", 1},
                           {"visible", true},
                           {"x", 0},
                           {"y", 0}});
  file("layers.tmj", map.dump());
  const Outcome notLevel = tiled("tiled", {"--export-map", "layers.tmj", "layers.grid"});
  EXPECT_NE(notLevel.status, 0);
  EXPECT_NE(notLevel.err.find("layer 'Enemies' is an object layer"), std::string::npos)
      << notLevel.err;
  EXPECT_FALSE(fs::exists(work / "layers.grid"));
}

}  // namespace
