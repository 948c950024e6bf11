// The brick art of a runtime tree, numbered and drawn as the editor numbers and draws it.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gridTool/brickPacks.h"
#include "gridTool/levelRender.h"
#include "testFiles.h"

namespace {

namespace fs = std::filesystem;

void writePng(const fs::path& file, double red, double green, double blue) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 48, 48);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
}

// A runtime tree whose pack list and packs take every rule of the editor's numbering.
class RuntimeTree : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "data/textures/texturesPacksConfigurations");
    fs::create_directories(root / "data/textures/editor");
    fs::create_directories(root / "img/folder");
    ASSERT_NO_FATAL_FAILURE(writePng(root / "img/red.png", 1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(writePng(root / "img/blue.png", 0, 0, 1));
    testfiles::writeBytes(root / "img/text.png", "not an image\n");
    // Category 2 is an empty line (the packs folder itself, no images); category 3's line ends
    // with CR LF; category 4's pack does not exist; the last line has no line feed.
    testfiles::writeBytes(root / gridtool::PackListPath,
                          "one.txt\n\ntwo.txt\r\nmissing.txt\nthree.txt");
    // A missing image takes no number; a file that is no image and a folder keep theirs.
    testfiles::writeBytes(root / "data/textures/editor/one.txt",
                          "img/red.png\nimg/gone.png\nimg/text.png\nimg/folder\n");
    testfiles::writeBytes(root / "data/textures/editor/two.txt", "img/blue.png\r\n");
    // An absolute path is used as it is; an empty line names no file.
    testfiles::writeBytes(root / "data/textures/editor/three.txt",
                          (root / "img/blue.png").string() + "\n\nimg/red.png\n");
  }

  testfiles::TempDir dir;
  const fs::path root = dir / "tree";
};

TEST_F(RuntimeTree, NumbersCategoriesAndImagesAsTheEditorDoes) {
  const gridtool::BrickPacks packs = gridtool::loadBrickPacks(root);
  std::vector<std::vector<fs::path>> expected = {
      {root / "img/red.png", root / "img/text.png", root / "img/folder"},
      {},
      {root / "img/blue.png"},
      {},
      {root / "img/blue.png", root / "img/red.png"}};
  EXPECT_EQ(packs.categories, expected);
  EXPECT_TRUE(packs.holds({1, 2}));
  EXPECT_FALSE(packs.holds({1, 3}));
  EXPECT_FALSE(packs.holds({2, 0}));
  EXPECT_FALSE(packs.holds({6, 0}));
  EXPECT_FALSE(packs.holds({0, 0}));
  // The missing image, the missing pack and the empty image line.
  ASSERT_EQ(packs.problems.size(), 3u);
  EXPECT_NE(packs.problems[0].find("img/gone.png"), std::string::npos) << packs.problems[0];
  EXPECT_NE(packs.problems[1].find("missing.txt"), std::string::npos) << packs.problems[1];
}

TEST_F(RuntimeTree, AMissingPackListCannotBeLoaded) {
  fs::remove(root / gridtool::PackListPath);
  EXPECT_THROW(gridtool::loadBrickPacks(root), std::runtime_error);
}

TEST_F(RuntimeTree, ImagesThatDoNotDecodeDrawNothingAndBricksWithoutImageTheMarker) {
  const gridtool::LevelRenderer renderer(gridtool::loadBrickPacks(root));
  GridData grid(5, 1);
  grid.changeSquare(0, 0, {1, 0});  // red.png
  grid.changeSquare(1, 0, {1, 1});  // text.png: no image
  grid.changeSquare(2, 0, {1, 2});  // a folder: no image
  grid.changeSquare(3, 0, {1, 3});  // beyond the pack: the marker
  grid.changeSquare(4, 0, {2, 0});  // an empty category: the marker
  const gridtool::Picture picture = renderer.render(grid);
  ASSERT_EQ(picture.width(), 240);
  ASSERT_EQ(picture.height(), 48);
  const std::uint32_t expected[] = {0xff0000, gridtool::PanelBackground, gridtool::PanelBackground,
                                    0xffffff, 0xffffff};
  for (int cell = 0; cell < 5; ++cell) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(picture.pixel(cell * 48 + 24, 24), expected[cell]);
  }
  // The marker's outline touches its cell's edges (nearly black there) and nothing beyond.
  const auto dark = [](std::uint32_t colour) { return (colour & 0xe0e0e0) == 0; };
  EXPECT_TRUE(dark(picture.pixel(3 * 48 + 24, 0)));
  EXPECT_TRUE(dark(picture.pixel(3 * 48, 24)));
  EXPECT_EQ(picture.pixel(3 * 48 - 1, 24), gridtool::PanelBackground);
  EXPECT_EQ(picture.pixel(3 * 48 + 1, 1), gridtool::PanelBackground);
}

TEST(DefaultRuntimeTree, IsTheInstalledTreeBesideTheRealProgramElseTheWorkingDirectory) {
  testfiles::TempDir dir;
  const fs::path prefix = dir / "prefix";
  fs::create_directories(prefix / "bin");
  testfiles::writeBytes(prefix / "bin/quellon-grid", "");
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink(prefix / "bin/quellon-grid", dir / "elsewhere/quellon-grid");
  const fs::path tree = prefix / "share/quellon-editor";

  EXPECT_EQ(gridtool::defaultRuntimeTree(prefix / "bin/quellon-grid", "../share/quellon-editor"),
            fs::path())
      << "no pack list there yet";
  fs::create_directories((tree / gridtool::PackListPath).parent_path());
  testfiles::writeBytes(tree / gridtool::PackListPath, "");
  EXPECT_EQ(gridtool::defaultRuntimeTree(prefix / "bin/quellon-grid", "../share/quellon-editor"),
            tree);
  EXPECT_EQ(gridtool::defaultRuntimeTree(dir / "elsewhere/quellon-grid", "../share/quellon-editor"),
            tree);
  EXPECT_EQ(gridtool::defaultRuntimeTree(dir / "elsewhere/quellon-grid", tree), tree);
}

}  // namespace
