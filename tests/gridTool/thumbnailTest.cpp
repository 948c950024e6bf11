// quellon-grid's thumbnails as a file manager makes them: the installed thumbnailer entry's Exec
// line run with its substitutions, and the pictures it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "gridTool/brickPacks.h"
#include "gridTool/levelRender.h"
#include "gridTool/thumbnail.h"
#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

// The keys of a key file's one group, and the group's name.
struct KeyFile {
  std::string group;
  std::map<std::string, std::string> keys;
};

KeyFile readKeyFile(const fs::path& path) {
  std::ifstream in(path);
  KeyFile file;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      file.group = line.substr(1, line.size() - 2);
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      file.keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return file;
}

// The Exec line's words, each field code replaced by one whole argument, as a file manager
// passes them (a path with spaces stays one argument).
std::vector<std::string> execArguments(const std::string& exec,
                                       const std::map<std::string, std::string>& fields) {
  std::vector<std::string> words;
  std::istringstream split(exec);
  for (std::string word; split >> word;) {
    const auto field = fields.find(word);
    words.push_back(field != fields.end() ? field->second : word);
  }
  return words;
}

struct Rgb {
  double red, green, blue;
};

Rgb meanColour(const gridtool::Picture& picture, int x0, int x1) {
  Rgb sum{0, 0, 0};
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t pixel = picture.pixel(x, y);
      sum.red += pixel >> 16 & 0xff;
      sum.green += pixel >> 8 & 0xff;
      sum.blue += pixel & 0xff;
    }
  }
  const double count = static_cast<double>(picture.height()) * (x1 - x0);
  return {sum.red / count, sum.green / count, sum.blue / count};
}

bool near(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>(pixel >> shift & 0xff);
    const int b = static_cast<int>(colour >> shift & 0xff);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// Blue bricks (1:0) in every cell of the left half, the right half empty.
std::string leftHalfLevel() {
  std::string text;
  for (int row = 0; row < 15; ++row)
    for (int column = 0; column < 10; ++column)
      text += std::to_string(row) + " " + std::to_string(column) + " 1 0\n";
  return text;
}

TEST(Thumbnailer, ExecLineWritesTheLevelScaledToEachSizeFileManagersAskFor) {
  const KeyFile entry =
      readKeyFile(fs::path(QUELLON_SOURCE_DIR) / "packaging" / "quellon-grid.thumbnailer");
  ASSERT_EQ(entry.group, "Thumbnailer Entry");
  EXPECT_EQ(entry.keys.at("TryExec"), "quellon-grid");
  EXPECT_EQ(entry.keys.at("MimeType"), "application/x-quellon-grid;");
  const std::string exec = entry.keys.at("Exec");

  testfiles::TempDir work;
  fs::create_directory(work / "my levels");
  const fs::path spaced = work / "my levels" / "castle level.grid";
  const fs::path plain = work / "castle.grid";
  writeBytes(spaced, leftHalfLevel());
  writeBytes(plain, leftHalfLevel());
  // What the grid panel shows, full size, from the same art.
  const gridtool::BrickPacks packs = gridtool::loadBrickPacks(QUELLON_RUNTIME_DIR);
  GridData grid(20, 15);
  for (std::uint64_t row = 0; row < 15; ++row)
    for (std::uint64_t column = 0; column < 10; ++column) grid.changeSquare(column, row, {1, 0});
  const gridtool::Picture full = gridtool::LevelRenderer(packs).render(grid);
  const Rgb fullLeft = meanColour(full, 0, 480);

  const std::string path = std::string("PATH=") +
                           fs::path(QUELLON_GRID_EXE).parent_path().string() + ":" +
                           std::getenv("PATH");
  struct SizeCase {
    int size, width, height;
  };
  for (const auto& [size, input] : {std::pair{SizeCase{128, 128, 96}, spaced},
                                    {SizeCase{256, 256, 192}, spaced},
                                    {SizeCase{512, 512, 384}, spaced},
                                    {SizeCase{256, 256, 192}, plain}}) {
    SCOPED_TRACE(input.string() + " at " + std::to_string(size.size));
    const fs::path output = work / ("thumbnail " + std::to_string(size.size) + ".png");
    const std::vector<std::string> words = execArguments(
        exec, {{"%s", std::to_string(size.size)}, {"%i", input.string()}, {"%o", output}});
    ASSERT_FALSE(words.empty());
    // Run where a file manager would: anywhere, with the program found on the PATH.
    const Outcome outcome =
        runProgram(words[0], {words.begin() + 1, words.end()}, QUELLON_RUNTIME_DIR, {path});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    const gridtool::Picture picture = gridtool::decodePng(readBytes(output));
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.width(), size.width);
    EXPECT_EQ(picture.height(), size.height);
    // The empty right half is the panel's background, away from the edge of the bricks.
    for (int y : {0, size.height / 2, size.height - 1})
      for (int x : {size.width * 5 / 8, size.width - 1})
        EXPECT_PRED3(near, picture.pixel(x, y), 0x4f5049u, 2) << x << "," << y;
    // Area averaging keeps the bricks' mean colour; sampling a few pixels would not.
    const Rgb left = meanColour(picture, 0, size.width / 2);
    EXPECT_NEAR(left.red, fullLeft.red, 4);
    EXPECT_NEAR(left.green, fullLeft.green, 4);
    EXPECT_NEAR(left.blue, fullLeft.blue, 4);
  }
}

// A one-pixel black and white checkerboard, the finest detail a picture can hold: scaled down,
// every pixel is the mean grey, where sampling would keep black and white pixels (aliasing).
TEST(ScalePicture, AveragesFineDetailAndKeepsTheShape) {
  gridtool::Picture checkerboard(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 960, 720));
  ASSERT_FALSE(checkerboard.empty());
  cairo_surface_flush(checkerboard.surface());
  unsigned char* data = cairo_image_surface_get_data(checkerboard.surface());
  const int stride = cairo_image_surface_get_stride(checkerboard.surface());
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      const std::uint32_t pixel = (x + y) % 2 == 0 ? 0xffffffu : 0;
      std::memcpy(data + y * stride + 4 * x, &pixel, sizeof pixel);
    }
  }
  cairo_surface_mark_dirty(checkerboard.surface());
  struct ScaleCase {
    int size, width, height;
    // How far from the mean grey a pixel may be: a pixel covering less than two source pixels
    // each way mixes them unevenly.
    int tolerance;
  };
  const ScaleCase cases[] = {{480, 480, 360, 24}, {256, 256, 192, 24}, {100, 100, 75, 24},
                             {700, 700, 525, 80}, {960, 960, 720, 0},  {5000, 960, 720, 0}};
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.size);
    const gridtool::Picture scaled = gridtool::scalePicture(checkerboard, c.size);
    ASSERT_EQ(scaled.width(), c.width);
    ASSERT_EQ(scaled.height(), c.height);
    if (c.width == 960) {
      // Not scaled: the same pixels.
      EXPECT_EQ(scaled.pixel(0, 0), 0xffffffu);
      EXPECT_EQ(scaled.pixel(1, 0), 0u);
      EXPECT_EQ(scaled.pixel(959, 719), 0xffffffu);
      continue;
    }
    int far = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (!near(scaled.pixel(x, y), 0x808080, c.tolerance)) ++far;
    EXPECT_EQ(far, 0);
  }
}

enum class Input { Level, Missing, Folder, Pipe };

struct ThumbnailCase {
  const char* name;
  Input input;
  std::string bytes;
  std::vector<std::string> size;
  // Relative to the working folder; "-" for standard output.
  std::string output;
  int status;
  int width, height;
};

TEST_F(GridTool, ThumbnailOfEveryKindOfInput) {
  const ThumbnailCase cases[] = {
      {"a sound level", Input::Level, "7 10 1 0\n", {"-s", "256"}, "out.png", 0, 256, 192},
      {"a level with problems: what can be read",
       Input::Level,
       "7 10 1 0\nnot a line\n15 0 1 0\n0 0 9 0\n",
       {"-s", "256"},
       "out.png",
       0,
       256,
       192},
      {"an empty file", Input::Level, "", {"-s", "128"}, "out.png", 0, 128, 96},
      {"standard output", Input::Level, "7 10 1 0\n", {"--size", "64"}, "-", 0, 64, 48},
      {"larger than the level: not enlarged",
       Input::Level,
       "",
       {"-s", "4096"},
       "out.png",
       0,
       960,
       720},
      {"one pixel", Input::Level, "", {"-s", "1"}, "out.png", 0, 1, 1},
      {"a missing input", Input::Missing, "", {"-s", "128"}, "out.png", 2, 0, 0},
      {"a folder as input", Input::Folder, "", {"-s", "128"}, "out.png", 2, 0, 0},
      {"a named pipe as input: refused, never waited on",
       Input::Pipe,
       "",
       {"-s", "128"},
       "out.png",
       2,
       0,
       0},
      {"an output in a missing folder", Input::Level, "", {"-s", "128"}, "no/out.png", 2, 0, 0},
      {"size 0", Input::Level, "", {"-s", "0"}, "out.png", 2, 0, 0},
      {"a negative size", Input::Level, "", {"-s", "-3"}, "out.png", 2, 0, 0},
      {"a size too large", Input::Level, "", {"-s", "4097"}, "out.png", 2, 0, 0},
      {"a size that is no number", Input::Level, "", {"-s", "big"}, "out.png", 2, 0, 0},
      {"no size", Input::Level, "", {}, "out.png", 2, 0, 0},
  };
  for (const ThumbnailCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work / "in.grid");
    fs::remove(work / "out.png");
    switch (c.input) {
      case Input::Level:
        file("in.grid", c.bytes);
        break;
      case Input::Missing:
        break;
      case Input::Folder:
        fs::create_directory(work / "in.grid");
        break;
      case Input::Pipe:
        ASSERT_EQ(mkfifo((work / "in.grid").c_str(), 0600), 0);
        break;
    }
    std::vector<std::string> args{"thumbnail"};
    args.insert(args.end(), c.size.begin(), c.size.end());
    args.insert(args.end(), {"in.grid", c.output});
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(work / "out.png"));
      EXPECT_NE(outcome.err, "");
      EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
      continue;
    }
    EXPECT_EQ(outcome.err, "");
    const gridtool::Picture picture =
        gridtool::decodePng(c.output == "-" ? outcome.out : readBytes(work / c.output));
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
  }
}

// The bricks of a level with problems are where the editor's reading puts them: the blue brick
// of line 1 and the white disc of the unknown brick 9:0; the refused lines draw nothing.
TEST_F(GridTool, ThumbnailOfALevelWithProblemsShowsWhatCanBeRead) {
  file("in.grid", "7 10 1 0\nnot a line\n15 0 1 0\n2 3 9 0\n");
  ASSERT_EQ(run({"thumbnail", "-s", "480", "in.grid", "out.png"}).status, 0);
  const gridtool::Picture picture = gridtool::decodePng(readBytes(work / "out.png"));
  ASSERT_EQ(picture.width(), 480);
  // Cells are 24 pixels at this size; their centres.
  EXPECT_PRED3(near, picture.pixel(3 * 24 + 12, 2 * 24 + 12), 0xffffffu, 8);
  EXPECT_FALSE(near(picture.pixel(10 * 24 + 12, 7 * 24 + 12), 0x4f5049, 8));
  // Row 0, where line 3 would have put a brick had the grid had a row 15.
  EXPECT_PRED3(near, picture.pixel(12, 12), 0x4f5049u, 2);
  EXPECT_PRED3(near, picture.pixel(12, 14 * 24 + 12), 0x4f5049u, 2);
}

// The shared MIME database, built from the package's file alone, names a level's type.
TEST(MimeType, LevelFilesAreQuellonLevels) {
  if (std::system("command -v update-mime-database >/dev/null && command -v xdg-mime "
                  ">/dev/null") != 0) {
    GTEST_SKIP() << "update-mime-database or xdg-mime is not installed";
  }
  testfiles::TempDir data;
  fs::create_directories(data / "mime" / "packages");
  fs::copy_file(fs::path(QUELLON_SOURCE_DIR) / "packaging" / "quellon-grid-mime.xml",
                data / "mime" / "packages" / "quellon-grid.xml");
  ASSERT_EQ(runProgram("update-mime-database", {(data / "mime").string()}, data.path()).status, 0);
  writeBytes(data / "castle.grid", "0 0 1 0\n");
  writeBytes(data / "empty level.grid", "");
  for (const char* level : {"castle.grid", "empty level.grid"}) {
    SCOPED_TRACE(level);
    const Outcome outcome = runProgram(
        "xdg-mime", {"query", "filetype", (data / level).string()}, data.path(),
        {"XDG_DATA_DIRS=" + data.path().string(), "XDG_DATA_HOME=" + (data / "home").string()});
    EXPECT_EQ(outcome.out, "application/x-quellon-grid\n") << outcome.err;
  }
  const std::string xml = readBytes(data / "mime" / "application" / "x-quellon-grid.xml");
  EXPECT_NE(xml.find("Quellon level"), std::string::npos);
  EXPECT_NE(xml.find("<sub-class-of type=\"text/plain\"/>"), std::string::npos);
}

}  // namespace
