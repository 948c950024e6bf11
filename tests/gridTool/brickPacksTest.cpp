// The brick art of a runtime tree, numbered and drawn as the editor numbers and draws it.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../data/dataTestSupport.h"
#include "level/brickPacks.h"
#include "level/levelRender.h"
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
    testfiles::writeBytes(root / level::PackListPath,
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
  const level::BrickPacks packs = level::loadBrickPacks(root);
  // Images that draw nothing keep their number as the empty path: no PNG image, a folder, and
  // an absolute path, which the tool does not read.
  std::vector<std::vector<fs::path>> expected = {{root / "img/red.png", fs::path(), fs::path()},
                                                 {},
                                                 {root / "img/blue.png"},
                                                 {},
                                                 {fs::path(), root / "img/red.png"}};
  EXPECT_EQ(packs.categories, expected);
  // Whether the packs hold each brick, and its image as `images` holds it: the first and last
  // of a category, past them, an empty category, past the last category, the empty cell.
  const struct {
    BrickData brick;
    bool held;
  } bricks[] = {{{1, 0}, true},
                {{1, 2}, true},
                {{1, 3}, false},
                {{2, 0}, false},
                {{3, 0}, true},
                {{3, 1}, false},
                {{5, 1}, true},
                {{5, 2}, false},
                {{6, 0}, false},
                {{0, 0}, false},
                {{0, 4294967295u}, false},
                {{4294967295u, 0}, false},
                {{1, 4294967295u}, false}};
  for (const auto& c : bricks) {
    SCOPED_TRACE(std::to_string(c.brick.category) + ":" + std::to_string(c.brick.subCategory));
    EXPECT_EQ(packs.holds(c.brick), c.held);
    const level::BrickImage* const* slot = packs.slot(c.brick);
    ASSERT_EQ(slot != nullptr, c.held);
    if (c.held) {
      EXPECT_EQ(*slot, packs.images[c.brick.category - 1][c.brick.subCategory].get());
    }
  }
  // In the order of the lines: the missing image, the missing pack, the absolute image, the
  // empty image line; then the images that draw nothing.
  const std::vector<std::string> expectedProblems = {
      "image img/gone.png (line 2 of pack data/textures/editor/one.txt) does not exist; the "
      "images after it in category 1 move up one number",
      "category 4 is empty: cannot read its pack file (pack list line 4, missing.txt, in the "
      "packs folder): No such file or directory",
      "image " + (root / "img/blue.png").string() +
          " (line 1 of pack data/textures/editor/three.txt) is outside the runtime tree: it "
          "keeps its number but draws nothing",
      "the empty line 2 of pack data/textures/editor/three.txt names no file; the images after "
      "it in category 5 move up one number",
      "image img/text.png of category 1 draws nothing (brick 1:1): it is no PNG image",
      "image img/folder of category 1 draws nothing (brick 1:2): it cannot be read: it is a "
      "directory"};
  EXPECT_EQ(packs.problems, expectedProblems);
}

// The problems of a tree are listed in at most MaxProblems (100) lines: 99 problems, then one
// line counting those left out; 99 problems are all listed.
TEST_F(RuntimeTree, ProblemsPastTheNinetyNinthAreCountedOnOneLastLine) {
  ASSERT_EQ(level::MaxProblems, 100u);
  testfiles::writeBytes(root / level::PackListPath, "many.txt\n");
  const struct {
    std::size_t problems;
    std::size_t listed;
    std::size_t more;
  } cases[] = {{98, 98, 0}, {99, 99, 0}, {100, 99, 1}, {101, 99, 2}, {1000, 99, 901}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.problems) + " problems");
    // Each line names an image that does not exist: one problem each.
    std::string lines;
    for (std::size_t line = 1; line <= c.problems; ++line)
      lines += "img/gone" + std::to_string(line) + ".png\n";
    testfiles::writeBytes(root / "data/textures/editor/many.txt", lines);
    const std::vector<std::string> problems = level::loadBrickPacks(root).problems;
    ASSERT_EQ(problems.size(), c.listed + (c.more != 0 ? 1 : 0));
    for (std::size_t line = 1; line <= c.listed; ++line) {
      const std::string& problem = problems[line - 1];
      EXPECT_EQ(problem.rfind("image img/gone" + std::to_string(line) + ".png (line " +
                                  std::to_string(line) + " of pack",
                              0),
                0u)
          << problem;
    }
    if (c.more != 0) {
      EXPECT_EQ(problems.back(), "and " + std::to_string(c.more) +
                                     (c.more == 1 ? " more problem" : " more problems") +
                                     " with the brick art");
    }
  }
}

TEST_F(RuntimeTree, AMissingPackListCannotBeLoaded) {
  fs::remove(root / level::PackListPath);
  EXPECT_THROW(level::loadBrickPacks(root), std::runtime_error);
}

TEST_F(RuntimeTree, ImagesThatDoNotDecodeDrawNothingAndBricksWithoutImageTheMarker) {
  const level::LevelRenderer renderer(level::loadBrickPacks(root));
  GridData grid(5, 1);
  grid.changeSquare(0, 0, {1, 0});  // red.png
  grid.changeSquare(1, 0, {1, 1});  // text.png: no image
  grid.changeSquare(2, 0, {1, 2});  // a folder: no image
  grid.changeSquare(3, 0, {1, 3});  // beyond the pack: the marker
  grid.changeSquare(4, 0, {2, 0});  // an empty category: the marker
  const level::Picture picture = renderer.render(grid);
  ASSERT_EQ(picture.width(), 240);
  ASSERT_EQ(picture.height(), 48);
  const std::uint32_t expected[] = {0xff0000, level::PanelBackground, level::PanelBackground,
                                    0xffffff, 0xffffff};
  for (int cell = 0; cell < 5; ++cell) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(picture.pixel(cell * 48 + 24, 24), expected[cell]);
  }
  // The marker's outline touches its cell's edges (nearly black there) and nothing beyond.
  const auto dark = [](std::uint32_t colour) { return (colour & 0xe0e0e0) == 0; };
  EXPECT_TRUE(dark(picture.pixel(3 * 48 + 24, 0)));
  EXPECT_TRUE(dark(picture.pixel(3 * 48, 24)));
  EXPECT_EQ(picture.pixel(3 * 48 - 1, 24), level::PanelBackground);
  EXPECT_EQ(picture.pixel(3 * 48 + 1, 1), level::PanelBackground);
}

// A PNG signature and header declaring the size, and nothing a decoder could use after it.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (const std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
  return bytes + std::string("\x08\x02\0\0\0", 5) + std::string(1000, '\0');
}

struct HostileCase {
  const char* name;
  // The pack list; pack one.txt holds img/red.png then `image`, then img/blue.png.
  std::string list;
  std::string image;
  void (*make)(const fs::path& root);
  // Category 1's images: whether each draws (its path is kept).
  std::vector<bool> draws;
  // In the problem lines, together; and what they must not hold.
  std::string said;
  std::string neverSaid;
};

void noMake(const fs::path&) {}

const HostileCase HostileCases[] = {
    {"a pack list line leaving the tree is not read, nor echoed",
     "one.txt\n../../../../etc/hostname\n/etc/hostname\n",
     "img/red.png",
     noMake,
     {true, true, true},
     "category 2 is empty: pack list line 2, ../../../../etc/hostname, names a file outside the "
     "runtime tree",
     "cannot read"},
    {"an image header larger than a brick may be is never decoded",
     "one.txt\n",
     "img/huge.png",
     [](const fs::path& root) {
       testfiles::writeBytes(root / "img/huge.png", pngHeader(16384, 16384));
     },
     {true, false, true},
     "(brick 1:1): it is 16384 x 16384 pixels, larger than 1024 x 1024",
     ""},
    {"one just wider than allowed",
     "one.txt\n",
     "img/wide.png",
     [](const fs::path& root) { testfiles::writeBytes(root / "img/wide.png", pngHeader(1025, 1)); },
     {true, false, true},
     "1025 x 1 pixels",
     ""},
    {"a pipe and a device as images keep their number and draw nothing",
     "one.txt\n",
     "img/pipe.png\nzero.png",
     [](const fs::path& root) {
       ASSERT_EQ(::mkfifo((root / "img/pipe.png").c_str(), 0600), 0);
       fs::create_symlink("/dev/zero", root / "zero.png");
     },
     {true, false, false, true},
     "it is not a regular file",
     ""},
    {"an image leaving the tree keeps its number",
     "one.txt\n",
     "../tree/img/red.png",
     noMake,
     {true, false, true},
     "is outside the runtime tree: it keeps its number",
     ""},
    {"control characters are escaped",
     "one.txt\n",
     "img/\x1b[2Jred.png",
     noMake,
     {true, true},
     "image \"img/\\033[2Jred.png\" (line 2 of pack data/textures/editor/one.txt) holds a "
     "control character",
     "\x1b"},
    {"a line too long to be a name is named by its number",
     "one.txt\n",
     "img/" + std::string(150, 'x') + "/" + std::string(150, 'x'),
     noMake,
     {true, true},
     "line 2 of pack data/textures/editor/one.txt does not exist",
     "xxxxxxxx"},
};

TEST_F(RuntimeTree, HostileTreesAreReadWithinTheTree) {
  for (const HostileCase& c : HostileCases) {
    SCOPED_TRACE(c.name);
    testfiles::writeBytes(root / level::PackListPath, c.list);
    testfiles::writeBytes(root / "data/textures/editor/one.txt",
                          "img/red.png\n" + c.image + "\nimg/blue.png\n");
    ASSERT_NO_FATAL_FAILURE(c.make(root));
    const level::BrickPacks packs = level::loadBrickPacks(root);
    ASSERT_FALSE(packs.categories.empty());
    std::vector<bool> draws;
    for (const fs::path& image : packs.categories[0]) draws.push_back(!image.empty());
    EXPECT_EQ(draws, c.draws);
    std::string said;
    for (const std::string& line : packs.problems) said += line + "\n";
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    if (!c.neverSaid.empty()) {
      EXPECT_EQ(said.find(c.neverSaid), std::string::npos) << said;
    }

    // Every sub-category: an image drawn, or nothing.
    GridData grid(static_cast<std::uint64_t>(c.draws.size()), 1);
    for (std::uint32_t s = 0; s < c.draws.size(); ++s) grid.changeSquare(s, 0, {1, s});
    const level::Picture picture = level::LevelRenderer(packs).render(grid);
    for (std::uint32_t s = 0; s < c.draws.size(); ++s) {
      EXPECT_EQ(picture.pixel(static_cast<int>(s) * 48 + 24, 24) != level::PanelBackground,
                c.draws[s])
          << "sub-category " << s;
    }
    for (const char* name : {"img/pipe.png", "zero.png"}) fs::remove(root / name);
  }
}

TEST_F(RuntimeTree, EachImageFileIsDecodedOnceAtLoadAndSharedByEveryLineNamingIt) {
  // red.png three times: by its name, through a link, and from another category.
  fs::create_symlink("red.png", root / "img/link.png");
  testfiles::writeBytes(root / "data/textures/editor/two.txt", "img/blue.png\nimg/link.png\n");
  const level::BrickPacks packs = level::loadBrickPacks(root);
  ASSERT_EQ(packs.images.size(), 5u);
  ASSERT_EQ(packs.images[2].size(), 2u);
  const level::BrickImage* red = packs.images[0][0].get();
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(packs.images[2][1].get(), red);
  EXPECT_EQ(packs.images[4][1].get(), red);
  EXPECT_NE(packs.images[2][0].get(), red);
  // Images that draw nothing on purpose have none: no PNG image, a folder, outside the tree.
  EXPECT_EQ(packs.images[0][1], nullptr);
  EXPECT_EQ(packs.images[0][2], nullptr);
  EXPECT_EQ(packs.images[4][0], nullptr);

  // The pixels are those of the load: a file changed after it is not read again.
  const level::LevelRenderer renderer(packs);
  ASSERT_NO_FATAL_FAILURE(writePng(root / "img/red.png", 0, 1, 0));
  GridData grid(1, 1);
  grid.changeSquare(0, 0, {3, 1});
  EXPECT_EQ(renderer.render(grid).pixel(24, 24), 0xff0000u);
}

TEST_F(RuntimeTree, AnImageThatDoesNotDecodeIsAProblemAndCannotBeDrawn) {
  const std::string whole = testfiles::readBytes(root / "img/red.png");
  testfiles::writeBytes(root / "img/red.png", whole.substr(0, whole.size() - 20));
  const level::BrickPacks packs = level::loadBrickPacks(root);
  const std::string problem =
      "image img/red.png of category 1 cannot be drawn (brick 1:0): it does not decode whole: ";
  std::vector<std::string> said;
  for (const std::string& line : packs.problems)
    if (line.find("red.png") != std::string::npos) said.push_back(line);
  ASSERT_EQ(said.size(), 1u) << "one problem for the file, whichever lines name it";
  EXPECT_EQ(said[0].rfind(problem, 0), 0u) << said[0];

  const level::LevelRenderer renderer(packs);
  GridData blue(1, 1);
  blue.changeSquare(0, 0, {3, 0});
  EXPECT_EQ(renderer.render(blue).pixel(24, 24), 0x0000ffu);
  GridData red(2, 1);
  red.changeSquare(0, 0, {3, 0});
  red.changeSquare(1, 0, {5, 1});
  try {
    renderer.render(red);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what())
                  .rfind("cannot draw brick 5:1: image img/red.png of "
                         "category 1 does not decode whole: ",
                         0),
              0u)
        << error.what();
  }
}

TEST_F(RuntimeTree, DevicesAndHugeImagesNeitherBlockNorGrowMemory) {
  testfiles::writeBytes(root / level::PackListPath, "one.txt\nzero.txt\n");
  fs::create_symlink("/dev/zero", root / "data/textures/editor/zero.txt");
  fs::create_symlink("/dev/zero", root / "zero.png");
  ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0600), 0);
  testfiles::writeBytes(root / "huge.png", pngHeader(65535, 65535));
  testfiles::writeBytes(root / "data/textures/editor/one.txt", "zero.png\npipe.png\nhuge.png\n");
  const fs::path tree = root;
  const datatest::ChildResult result = datatest::runInChild([&tree] {
    return datatest::withinMemoryBound([&tree] {
      const level::BrickPacks packs = level::loadBrickPacks(tree);
      GridData grid(3, 1);
      for (std::uint32_t s = 0; s < 3; ++s) grid.changeSquare(s, 0, {1, s});
      const level::Picture picture = level::LevelRenderer(packs).render(grid);
      return std::to_string(packs.categories.size()) + " " +
             std::to_string(packs.categories[0].size()) + " " + std::to_string(picture.width());
    });
  });
  EXPECT_TRUE(result.finished) << result.signal << " " << result.text;
  EXPECT_EQ(result.text, "2 3 144");
}

TEST(DefaultRuntimeTree, IsTheInstalledTreeElseTheBuildTreeBesideTheRealProgramElseNone) {
  testfiles::TempDir dir;
  const fs::path prefix = dir / "prefix";
  fs::create_directories(prefix / "bin");
  testfiles::writeBytes(prefix / "bin/quellon-grid", "");
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink(prefix / "bin/quellon-grid", dir / "elsewhere/quellon-grid");
  const fs::path tree = prefix / "share/quellon-editor";

  EXPECT_EQ(level::defaultRuntimeTree(prefix / "bin/quellon-grid", "../share/quellon-editor"),
            fs::path())
      << "no pack list there yet";
  fs::create_directories((tree / level::PackListPath).parent_path());
  testfiles::writeBytes(tree / level::PackListPath, "");
  EXPECT_EQ(level::defaultRuntimeTree(prefix / "bin/quellon-grid", "../share/quellon-editor"),
            tree);
  EXPECT_EQ(level::defaultRuntimeTree(dir / "elsewhere/quellon-grid", "../share/quellon-editor"),
            tree);
  EXPECT_EQ(level::defaultRuntimeTree(dir / "elsewhere/quellon-grid", tree), tree);

  // A build: the program beside its runtime tree, no installed tree.
  const fs::path build = dir / "build";
  fs::create_directories((build / "runtime" / level::PackListPath).parent_path());
  testfiles::writeBytes(build / "quellon-grid", "");
  EXPECT_EQ(level::defaultRuntimeTree(build / "quellon-grid", "../share/quellon-editor"),
            fs::path())
      << "no pack list there yet";
  testfiles::writeBytes(build / "runtime" / level::PackListPath, "");
  EXPECT_EQ(level::defaultRuntimeTree(build / "quellon-grid", "../share/quellon-editor"),
            build / "runtime");
  EXPECT_EQ(level::defaultRuntimeTree(dir / "missing/quellon-grid", "../share/quellon-editor"),
            fs::path());
  EXPECT_THROW(level::loadBrickPacks(fs::path()), std::runtime_error)
      << "no tree is not the working directory";
}

}  // namespace
