// quellon-grid's thumbnails as file managers make them: the installed thumbnailer entry's Exec
// line run with its substitutions, the Xfce thumbnail service (tumbler) running the entry, the
// pictures written into the file the caller names, and the MIME type GIO and xdg-mime give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/fileDescriptor.h"
#include "gridToolProcess.h"
#include "level/brickPacks.h"
#include "level/levelRender.h"
#include "level/picture.h"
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

Rgb meanColour(const level::Picture& picture, int x0, int x1) {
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

// The mean colour of the left half of leftHalfLevel() as the grid panel shows it, full size.
Rgb panelLeftHalf() {
  const level::BrickPacks packs = level::loadBrickPacks(QUELLON_RUNTIME_DIR);
  GridData grid(20, 15);
  for (std::uint64_t row = 0; row < 15; ++row)
    for (std::uint64_t column = 0; column < 10; ++column) grid.changeSquare(column, row, {1, 0});
  return meanColour(level::LevelRenderer(packs).render(grid), 0, 480);
}

// A thumbnail of leftHalfLevel(): the size asked for, the empty right half the panel's
// background, the left half the bricks' mean colour (which sampling a few pixels would miss).
void expectLeftHalfThumbnail(const level::Picture& picture, int width, int height,
                             const Rgb& panelLeft) {
  ASSERT_FALSE(picture.empty());
  ASSERT_EQ(picture.width(), width);
  ASSERT_EQ(picture.height(), height);
  for (int y : {0, height / 2, height - 1})
    for (int x : {width * 5 / 8, width - 1})
      EXPECT_PRED3(near, picture.pixel(x, y), 0x4f5049u, 2) << x << "," << y;
  const Rgb left = meanColour(picture, 0, width / 2);
  EXPECT_NEAR(left.red, panelLeft.red, 4);
  EXPECT_NEAR(left.green, panelLeft.green, 4);
  EXPECT_NEAR(left.blue, panelLeft.blue, 4);
}

// Fails the test when a program the test runs is not installed (scripts/deps.sh installs it).
void requireProgram(const std::string& program) {
  const bool found = program.find('/') != std::string::npos
                         ? ::access(program.c_str(), X_OK) == 0
                         : std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
  ASSERT_TRUE(found) << program << " is not installed; scripts/deps.sh installs it";
}

// A private data folder (for XDG_DATA_DIRS) holding the package's MIME type, its database
// built by update-mime-database, and its thumbnailer entry.
fs::path packageDataFolder(const fs::path& root) {
  const fs::path data = root / "data";
  fs::create_directories(data / "mime" / "packages");
  fs::create_directories(data / "thumbnailers");
  const fs::path packaging = fs::path(QUELLON_SOURCE_DIR) / "packaging";
  fs::copy_file(packaging / "quellon-grid-mime.xml",
                data / "mime" / "packages" / "quellon-grid.xml");
  fs::copy_file(packaging / "quellon-grid.thumbnailer",
                data / "thumbnailers" / "quellon-grid.thumbnailer");
  const Outcome built = runProgram("update-mime-database", {(data / "mime").string()}, root);
  EXPECT_EQ(built.status, 0) << built.err;
  return data;
}

// The file URI GLib makes of an absolute path: every byte but the unreserved ones and the
// slashes percent-encoded (GLib also leaves a few other marks, which these tests' paths lack).
std::string fileUri(const fs::path& path) {
  std::string uri = "file://";
  for (const char c : path.string()) {
    if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~/", c) != nullptr) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    }
  }
  return uri;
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
  const Rgb panelLeft = panelLeftHalf();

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
    expectLeftHalfThumbnail(level::decodePng(readBytes(output)), size.width, size.height,
                            panelLeft);
  }
}

// Run under dbus-run-session in the test's folder: starts the thumbnail service ($1), watches
// its signals (it sends them to the caller alone, so only a monitor sees them), queues the level
// at URI $2 for the flavour $3 ("normal": 128 pixels, "large": 256), waits a bounded time for
// the job's end and prints the signals.
constexpr const char* ThumbnailServiceSession = R"(
name=org.freedesktop.thumbnails.Thumbnailer1
"$1" 2>tumbler.log &
service=$!
dbus-monitor --session "type='signal',interface='$name'" >signals 2>&1 &
monitor=$!
gdbus wait --session --timeout 20 "$name" || { echo "the service never started"; exit 3; }
i=0
until grep -q member=NameLost signals || [ $i -ge 200 ]; do sleep 0.05; i=$((i + 1)); done
gdbus call --session --dest "$name" --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
  --method "$name.Queue" "['$2']" "['application/x-quellon-grid']" "$3" foreground 0 || exit 4
i=0
until grep -q member=Finished signals || [ $i -ge 600 ]; do sleep 0.05; i=$((i + 1)); done
kill $monitor $service
cat signals
)";

constexpr const char* Tumblerd = "/usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd";

// The Xfce thumbnail service, on a D-Bus session with no display, finds the package's MIME type
// and thumbnailer entry, runs quellon-grid by name from the PATH (which finds the build's
// runtime tree beside itself) and caches the picture it reads back under the MD5 of the level's
// URI. The service makes the output file itself and reads it through its own descriptor.
TEST(Thumbnailer, TheThumbnailServiceCachesThePictureOfTheLevel) {
  for (const char* program :
       {"dbus-run-session", "dbus-monitor", "gdbus", "update-mime-database", "md5sum", Tumblerd}) {
    requireProgram(program);
  }
  if (HasFatalFailure()) return;
  testfiles::TempDir root;
  const fs::path data = packageDataFolder(root.path());
  fs::create_directory(root / "bin");
  fs::create_symlink(QUELLON_GRID_EXE, root / "bin" / "quellon-grid");
  fs::create_directories(root / "home");
  const std::vector<std::string> environment{
      "XDG_DATA_DIRS=" + data.string() + ":/usr/share",
      "XDG_DATA_HOME=" + (root / "home" / "share").string(),
      "XDG_CACHE_HOME=" + (root / "cache").string(),
      "XDG_CONFIG_HOME=" + (root / "home" / "config").string(),
      "HOME=" + (root / "home").string(),
      "PATH=" + (root / "bin").string() + ":" + std::getenv("PATH")};
  const Rgb panelLeft = panelLeftHalf();

  struct ServiceCase {
    const char* level;
    const char* flavour;
    int width, height;
  };
  const ServiceCase cases[] = {{"my levels/castle level.grid", "normal", 128, 96},
                               {"castle.grid", "large", 256, 192}};
  for (const ServiceCase& c : cases) {
    SCOPED_TRACE(std::string(c.level) + ", " + c.flavour);
    const fs::path level = root / c.level;
    fs::create_directories(level.parent_path());
    writeBytes(level, leftHalfLevel());
    const std::string uri = fileUri(level);
    writeBytes(root / "uri", uri);
    const Outcome md5 = runProgram("md5sum", {"uri"}, root.path());
    ASSERT_EQ(md5.status, 0) << md5.err;
    const fs::path cached =
        root / "cache" / "thumbnails" / c.flavour / (md5.out.substr(0, 32) + ".png");

    RunOptions options;
    options.timeoutSeconds = 90;
    const Outcome session =
        runProgram("dbus-run-session",
                   {"--", "sh", "-c", ThumbnailServiceSession, "sh", Tumblerd, uri, c.flavour},
                   root.path(), environment, options);
    const std::string log = session.out + session.err + readBytes(root / "tumbler.log");
    ASSERT_EQ(session.status, 0) << log;
    EXPECT_NE(session.out.find("member=Ready"), std::string::npos) << log;
    EXPECT_EQ(session.out.find("member=Error"), std::string::npos) << log;
    ASSERT_TRUE(fs::is_regular_file(cached)) << log;
    expectLeftHalfThumbnail(level::decodePng(readBytes(cached)), c.width, c.height, panelLeft);
  }
  const fs::path failed = root / "cache" / "thumbnails" / "fail";
  EXPECT_TRUE(!fs::exists(failed) ||
              fs::recursive_directory_iterator(failed) == fs::recursive_directory_iterator())
      << "the service recorded a failed thumbnail";
}

// A one-pixel black and white checkerboard, the finest detail a picture can hold: scaled down,
// every pixel is the mean grey, where sampling would keep black and white pixels (aliasing).
TEST(ScalePicture, AveragesFineDetailAndKeepsTheShape) {
  level::Picture checkerboard(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 960, 720));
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
    const level::Picture scaled = level::scalePicture(checkerboard, c.size);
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
    const level::Picture picture =
        level::decodePng(c.output == "-" ? outcome.out : readBytes(work / c.output));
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
  const level::Picture picture = level::decodePng(readBytes(work / "out.png"));
  ASSERT_EQ(picture.width(), 480);
  // Cells are 24 pixels at this size; their centres.
  EXPECT_PRED3(near, picture.pixel(3 * 24 + 12, 2 * 24 + 12), 0xffffffu, 8);
  EXPECT_FALSE(near(picture.pixel(10 * 24 + 12, 7 * 24 + 12), 0x4f5049, 8));
  // Row 0, where line 3 would have put a brick had the grid had a row 15.
  EXPECT_PRED3(near, picture.pixel(12, 12), 0x4f5049u, 2);
  EXPECT_PRED3(near, picture.pixel(12, 14 * 24 + 12), 0x4f5049u, 2);
}

// Every byte a descriptor reads from the start of its file.
std::string readThrough(int fd) {
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

// What becomes of the file the output names (or that its links lead to).
enum class After {
  // The picture, in the same file (inode) as before the run, cut to the picture's length.
  PictureInPlace,
  // Empty: the writing failed and left no part of a picture.
  Empty,
  // No file: the one the command made was removed again.
  Missing,
  // The bytes it had.
  Unchanged,
};

struct OutputCase {
  const char* name;
  // Makes in.grid and whatever the output names, in the working folder.
  std::function<void(const fs::path&)> prepare;
  std::string output;
  // The file looked at afterwards, relative to the working folder.
  std::string inspected;
  // A relative input names a file of the working folder.
  RunOptions options;
  int status;
  std::string err;
  After after;
};

// The thumbnail goes into the very file the caller names, as a thumbnail service that made the
// file and holds it open needs; everything that is not a regular file of its own is refused, and
// a failed writing leaves no partial picture.
TEST_F(GridTool, ThumbnailWritesIntoTheFileTheCallerNames) {
  const std::string level = "0 0 1 0\n5 5 8 3\n";
  const auto levelAnd = [level](std::function<void(const fs::path&)> more) {
    return [level, more](const fs::path& w) {
      writeBytes(w / "in.grid", level);
      more(w);
    };
  };
  const auto previous = [](const fs::path& w) {
    writeBytes(w / "out.png", std::string(50000, 'x'));
  };
  RunOptions sizeLimit;
  sizeLimit.fileSizeLimit = 1000;
  RunOptions levelOnInput;
  levelOnInput.input = "in.grid";

  const OutputCase cases[] = {
      {"an empty file the caller made and holds open",
       levelAnd([](const fs::path& w) { writeBytes(w / "out.png", ""); }),
       "out.png",
       "out.png",
       {},
       0,
       "",
       After::PictureInPlace},
      {"a longer file: cut to the picture",
       levelAnd(previous),
       "out.png",
       "out.png",
       {},
       0,
       "",
       After::PictureInPlace},
      {"a symbolic link: the file it leads to, the link kept",
       levelAnd([](const fs::path& w) {
         fs::create_directory(w / "pictures");
         writeBytes(w / "pictures" / "real.png", "");
         fs::create_symlink("pictures/real.png", w / "out.png");
       }),
       "out.png",
       "pictures/real.png",
       {},
       0,
       "",
       After::PictureInPlace},
      {"a symbolic link to the level",
       levelAnd([](const fs::path& w) { fs::create_symlink("in.grid", w / "out.png"); }),
       "out.png",
       "in.grid",
       {},
       2,
       "quellon-grid: error: the output 'out.png' is the level 'in.grid'; give another file\n",
       After::Unchanged},
      {"a hard link to the level",
       levelAnd([](const fs::path& w) { fs::create_hard_link(w / "in.grid", w / "out.png"); }),
       "out.png",
       "in.grid",
       {},
       2,
       "quellon-grid: error: the output 'out.png' is the level 'in.grid'; give another file\n",
       After::Unchanged},
      {"/dev/stdin, the level on standard input", levelAnd([](const fs::path&) {}), "/dev/stdin",
       "in.grid", levelOnInput, 2,
       "quellon-grid: error: the output '/dev/stdin' is the level 'in.grid'; give another "
       "file\n",
       After::Unchanged},
      {"/proc/self/fd/0, the level on standard input", levelAnd([](const fs::path&) {}),
       "/proc/self/fd/0", "in.grid", levelOnInput, 2,
       "quellon-grid: error: the output '/proc/self/fd/0' is the level 'in.grid'; give another "
       "file\n",
       After::Unchanged},
      {"a named pipe: refused, never waited on",
       levelAnd([](const fs::path& w) { ASSERT_EQ(mkfifo((w / "out.png").c_str(), 0600), 0); }),
       "out.png",
       "in.grid",
       {},
       2,
       "quellon-grid: error: cannot write 'out.png': it is not a regular file\n",
       After::Unchanged},
      {"a device",
       levelAnd([](const fs::path&) {}),
       "/dev/null",
       "in.grid",
       {},
       2,
       "quellon-grid: error: cannot write '/dev/null': it is not a regular file\n",
       After::Unchanged},
      {"a folder",
       levelAnd([](const fs::path& w) { fs::create_directory(w / "out.png"); }),
       "out.png",
       "in.grid",
       {},
       2,
       "quellon-grid: error: cannot write 'out.png': it is a directory\n",
       After::Unchanged},
      {"a file-size limit: the file left empty", levelAnd(previous), "out.png", "out.png",
       sizeLimit, 2, "quellon-grid: error: cannot write 'out.png': File too large\n", After::Empty},
      {"a file-size limit on a new file: removed", levelAnd([](const fs::path&) {}), "out.png",
       "out.png", sizeLimit, 2, "quellon-grid: error: cannot write 'out.png': File too large\n",
       After::Missing},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir folder;
    c.prepare(folder.path());
    const fs::path inspected = folder / c.inspected;
    const std::string before = fs::exists(inspected) ? readBytes(inspected) : "";
    const fs::path link = folder / "out.png";
    const fs::path linkText = fs::is_symlink(link) ? fs::read_symlink(link) : fs::path();
    // Held open from before the run, as the thumbnail service holds the file it made.
    const FileDescriptor held(::open(inspected.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat heldInfo {};
    if (held.valid()) {
      ASSERT_EQ(::fstat(held.get(), &heldInfo), 0);
    }

    RunOptions options = c.options;
    if (options.input.is_relative()) options.input = folder / options.input;
    const Outcome outcome =
        runGridTool(folder.path(), {"thumbnail", "-s", "256", "in.grid", c.output}, options);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");

    struct stat now {};
    const bool exists = ::lstat(inspected.c_str(), &now) == 0;
    switch (c.after) {
      case After::PictureInPlace: {
        EXPECT_TRUE(exists);
        EXPECT_EQ(now.st_ino, heldInfo.st_ino) << "another file took the name";
        const std::string seen = readThrough(held.get());
        // Ends with the picture's last chunk: nothing of the older, longer bytes follows.
        const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
        EXPECT_TRUE(seen.size() >= end.size() &&
                    seen.compare(seen.size() - end.size(), end.size(), end) == 0);
        const level::Picture picture = level::decodePng(seen);
        EXPECT_EQ(picture.width(), 256);
        EXPECT_EQ(picture.height(), 192);
        break;
      }
      case After::Empty:
        EXPECT_TRUE(exists);
        EXPECT_EQ(now.st_ino, heldInfo.st_ino);
        EXPECT_EQ(now.st_size, 0);
        break;
      case After::Missing:
        EXPECT_FALSE(exists);
        break;
      case After::Unchanged:
        EXPECT_EQ(readBytes(inspected), before);
        break;
    }
    if (!linkText.empty()) {
      EXPECT_EQ(fs::read_symlink(link), linkText);
    }
  }
}

// The shared MIME database, built from the package's file alone, names a level's type when file
// managers ask GIO and when xdg-mime asks (with no desktop session it runs mimetype, which
// reads the database; without it, file(1) would answer text/plain).
TEST(MimeType, LevelFilesAreQuellonLevels) {
  for (const char* program : {"update-mime-database", "gio", "xdg-mime", "mimetype"})
    requireProgram(program);
  if (HasFatalFailure()) return;
  testfiles::TempDir root;
  const fs::path data = packageDataFolder(root.path());
  const std::vector<std::string> environment{"XDG_DATA_DIRS=" + data.string(),
                                             "XDG_DATA_HOME=" + (root / "home").string()};
  struct MimeCase {
    const char* level;
    std::string bytes;
    const char* byGio;
    const char* byXdgMime;
  };
  const MimeCase cases[] = {
      {"castle.grid", "0 0 1 0\n", "application/x-quellon-grid", "application/x-quellon-grid"},
      // GIO calls every empty file text/plain without asking the database, so that a new empty
      // file opens in a text editor; a level is text too.
      {"empty level.grid", "", "text/plain", "application/x-quellon-grid"},
  };
  for (const MimeCase& c : cases) {
    SCOPED_TRACE(c.level);
    writeBytes(root / c.level, c.bytes);
    const std::string path = (root / c.level).string();
    const Outcome gio =
        runProgram("gio", {"info", "-a", "standard::content-type", path}, root.path(), environment);
    EXPECT_EQ(gio.status, 0) << gio.err;
    EXPECT_NE(gio.out.find(std::string("\n  standard::content-type: ") + c.byGio + "\n"),
              std::string::npos)
        << gio.out;
    const Outcome xdgMime =
        runProgram("xdg-mime", {"query", "filetype", path}, root.path(), environment);
    EXPECT_EQ(xdgMime.out, std::string(c.byXdgMime) + "\n") << xdgMime.err;
  }
  const std::string xml = readBytes(data / "mime" / "application" / "x-quellon-grid.xml");
  EXPECT_NE(xml.find("Quellon level"), std::string::npos);
  EXPECT_NE(xml.find("<sub-class-of type=\"text/plain\"/>"), std::string::npos);
}

}  // namespace
