// quellon-grid on art trees an untrusted checkout gives it: links at every level of the tree,
// the same huge image on every line, PNG files that do not decode whole. A link that stays in
// the tree works; one that leads out is refused without a byte of what it leads to printed; the
// decoded images stay within their budget; an image that cannot be drawn is a warning at load
// and ends every drawing command with one message and the status for trouble, nothing written,
// and check of a level that uses it with the status for trouble too.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "level/levelRender.h"
#include "level/picture.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

// Memory every command may take on these trees: nothing near the gigabytes of an image decoded
// once per line.
constexpr std::uint64_t PeakBoundKiB = peakBoundKiB(64 * 1024);

const std::string PackList = "data/textures/texturesPacksConfigurations/editorPackList.txt";
const std::string Packs = "data/textures/editor/";
// What the outside folder holds; no byte of it may be printed.
const std::string Secret = "secret-line";

std::string pngBytes(int width, int height, double red, double green, double blue) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The kinds of PNG file that do not decode whole; each has a sound signature and header.
const std::string Red = pngBytes(48, 48, 1, 0, 0);
// 8 signature bytes, then IHDR: length, type, 13 bytes of data, CRC.
constexpr std::size_t IhdrEnd = 8 + 4 + 4 + 13 + 4;

std::string truncatedPng() {
  return Red.substr(0, Red.size() / 2);
}
std::string badCrcPng() {
  std::string bytes = Red;
  bytes[bytes.find("IDAT") + 4 + 2] ^= 0x55;  // a byte of the first IDAT's data
  return bytes;
}
std::string ihdrOnlyPng() {
  return Red.substr(0, IhdrEnd);
}
// The header of a 1024 x 1024 image over the data of one pixel.
std::string onePixelPng() {
  std::string bytes = pngBytes(1, 1, 1, 0, 0);
  putBigEndian(bytes, 16, 1024);
  putBigEndian(bytes, 20, 1024);
  putBigEndian(bytes, 29, crc32(bytes.substr(12, 17)));
  return bytes;
}

// A runtime tree in work/tree: the pack list, then pack one.txt naming img/red.png and that
// image, then each file (relative to the tree) with its bytes, then each link (relative to the
// tree) with its target, both in place of what was there; an outside folder work/outside
// holding the secret as a pack, a pack list and an image.
struct Tree {
  std::string list = "one.txt\n";
  std::vector<std::pair<std::string, std::string>> files = {};
  std::vector<std::pair<std::string, std::string>> links = {};
};

void make(const fs::path& work, const Tree& tree) {
  const fs::path root = work / "tree";
  fs::create_directories(root / Packs);
  fs::create_directories(root / fs::path(PackList).parent_path());
  fs::create_directories(root / "img");
  fs::create_directories(work / "outside");
  writeBytes(work / "outside/secret.txt", Secret + "\n" + Secret + "\n");
  writeBytes(work / "outside/red.png", Red);
  writeBytes(root / PackList, tree.list);
  writeBytes(root / Packs / "one.txt", "img/red.png\n");
  writeBytes(root / "img/red.png", Red);
  for (const auto& [name, bytes] : tree.files) {
    fs::create_directories((root / name).parent_path());
    writeBytes(root / name, bytes);
  }
  for (const auto& [name, target] : tree.links) {
    fs::remove_all(root / name);
    fs::create_directories((root / name).parent_path());
    fs::create_symlink(target, root / name);
  }
  writeBytes(work / "l.grid", "0 0 1 0\n");
  writeBytes(work / "empty.grid", "");
  fs::create_directories(work / "levels");
  writeBytes(work / "levels/l.grid", "0 0 1 0\n");
}

struct ArtCase {
  const char* name;
  Tree tree;
  std::vector<std::string> args;
  int status;
  // In the error output; an empty expectation: nothing there.
  std::string errHas;
  // Files (relative to the working folder) the run must not have made.
  std::vector<std::string> absent = {};
  // The colour of the first cell of work/out.png, when the run draws it there.
  std::optional<std::uint32_t> firstCell = std::nullopt;
};

const std::vector<std::string> Render = {"render", "l.grid", "-o", "out.png"};
const std::vector<std::string> Check = {"check", "l.grid"};

std::vector<ArtCase> linkCases() {
  const std::string outside = " names a file outside the runtime tree";
  return {
      {"the packs folder a link to /, the pack list naming etc/passwd",
       {"etc/passwd\n", {}, {{"data/textures/editor", "/"}}},
       Check,
       1,
       "quellon-grid: warning: category 1 is empty: pack list line 1, etc/passwd," + outside},
      {"the packs folder a link leading out",
       {"secret.txt\n", {}, {{"data/textures/editor", "../../../outside"}}},
       Check,
       1,
       "category 1 is empty: pack list line 1, secret.txt," + outside},
      {"the packs folder a link inside the tree",
       {"one.txt\n", {{"art/one.txt", "img/red.png\n"}}, {{"data/textures/editor", "../../art"}}},
       Render,
       0,
       "",
       {},
       0xff0000},
      {"the pack list a link leading out",
       {"", {}, {{PackList, "../../../../outside/secret.txt"}}},
       Check,
       2,
       "quellon-grid: error: cannot load the runtime tree: cannot read the pack list "},
      {"the pack list a link inside the tree",
       {"", {{"art/list.txt", "one.txt\n"}}, {{PackList, "../../../art/list.txt"}}},
       Render,
       0,
       "",
       {},
       0xff0000},
      {"a pack file a link leading out",
       {"one.txt\n", {}, {{Packs + "one.txt", "../../../../outside/secret.txt"}}},
       Check,
       1,
       "category 1 is empty: pack list line 1, one.txt," + outside},
      {"a pack file a link inside the tree",
       {"one.txt\n",
        {{"art/one.txt", "img/red.png\n"}},
        {{Packs + "one.txt", "../../../art/one.txt"}}},
       Render,
       0,
       "",
       {},
       0xff0000},
      {"an image a link leading out keeps its number and draws nothing",
       {"one.txt\n",
        {{Packs + "one.txt", "img/red.png\n"}},
        {{"img/red.png", "../../outside/red.png"}}},
       Render,
       0,
       "quellon-grid: warning: image img/red.png (line 1 of pack data/textures/editor/one.txt) is "
       "outside the runtime tree: it keeps its number but draws nothing\n",
       {},
       level::PanelBackground},
      {"an image past a folder link leading out",
       {"one.txt\n", {{Packs + "one.txt", "img/red.png\n"}}, {{"img", "../outside"}}},
       Render,
       0,
       "image img/red.png (line 1 of pack data/textures/editor/one.txt) is outside the runtime "
       "tree",
       {},
       level::PanelBackground},
      {"an image a link inside the tree",
       {"one.txt\n",
        {{Packs + "one.txt", "img/link.png\n"}, {"img/red.png", Red}},
        {{"img/link.png", "red.png"}}},
       Render,
       0,
       "",
       {},
       0xff0000},
  };
}

std::vector<ArtCase> brokenImageCases() {
  const struct {
    const char* kind;
    std::string bytes;
  } kinds[] = {{"truncated", truncatedPng()},
               {"a bad CRC", badCrcPng()},
               {"IHDR only", ihdrOnlyPng()},
               {"1024 x 1024 by its header, one pixel of data", onePixelPng()}};
  const std::string image = "image img/bad.png of category 1 ";
  const std::string cannotDraw = "cannot draw brick 1:0: " + image + "does not decode whole: ";
  std::vector<ArtCase> cases;
  for (const auto& kind : kinds) {
    const Tree tree{"one.txt\n",
                    {{Packs + "one.txt", "img/bad.png\n"}, {"img/bad.png", kind.bytes}}};
    cases.push_back({kind.kind, tree, Check, 2,
                     "quellon-grid: warning: " + image +
                         "cannot be drawn (brick 1:0): it does "
                         "not decode whole: "});
    cases.push_back({kind.kind, tree, Check, 2, "\nthe brick art cannot draw a brick of 1 file\n"});
    cases.push_back(
        {kind.kind, tree, Render, 2, "quellon-grid: error: " + cannotDraw, {"out.png"}});
    cases.push_back({kind.kind,
                     tree,
                     {"thumbnail", "-s", "64", "l.grid", "thumb.png"},
                     2,
                     "quellon-grid: error: no thumbnail of l.grid: " + cannotDraw,
                     {"thumb.png"}});
    cases.push_back({kind.kind,
                     tree,
                     {"diff", "empty.grid", "l.grid", "-o", "diff.png"},
                     2,
                     "quellon-grid: error: " + cannotDraw,
                     {"diff.png"}});
    cases.push_back({kind.kind,
                     tree,
                     {"gallery", "levels", "-o", "page.html"},
                     2,
                     "quellon-grid: error: cannot make the gallery: " + cannotDraw,
                     {"page.html"}});
  }
  return cases;
}

void runCases(const std::vector<ArtCase>& cases) {
  for (const ArtCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.args.front());
    testfiles::TempDir work;
    ASSERT_NO_FATAL_FAILURE(make(work.path(), c.tree));
    std::vector<std::string> args = {"--data", "tree"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome result = runProgram(QUELLON_GRID_EXE, args, work.path());
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.errHas.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
    }
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n') <= 2, true) << result.err;
    for (const std::string& stream : {result.out, result.err}) {
      EXPECT_EQ(stream.find(Secret), std::string::npos) << stream;
      EXPECT_EQ(stream.find("root:"), std::string::npos) << stream;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(work / name)) << name;
    if (c.firstCell) {
      const level::Picture picture = level::decodePng(readBytes(work / "out.png"));
      ASSERT_FALSE(picture.empty());
      EXPECT_EQ(picture.pixel(24, 24), *c.firstCell);
    }
    EXPECT_LT(result.peakKiB, PeakBoundKiB);
  }
}

TEST(ArtTree, LinksThatStayInsideWorkAndLinksThatLeaveAreRefusedUnread) {
  runCases(linkCases());
}

TEST(ArtTree, AnImageThatDoesNotDecodeWholeIsAWarningAtLoadAndTroubleForEveryDrawing) {
  runCases(brokenImageCases());
}

// One 1024 x 1024 image on every line the packs may have, and a level of 300 cells using
// different lines: decoded once, it takes 4 MiB, not 4 MiB a line.
Tree worstTree() {
  std::string pack;
  for (int line = 0; line < 8192; ++line) pack += "img/big.png\n";
  return {"one.txt\n", {{Packs + "one.txt", pack}, {"img/big.png", pngBytes(1024, 1024, 1, 0, 0)}}};
}

std::string fullLevel() {
  std::string level;
  for (int row = 0; row < 15; ++row)
    for (int column = 0; column < 20; ++column)
      level += std::to_string(row) + " " + std::to_string(column) + " 1 " +
               std::to_string(row * 20 + column) + "\n";
  return level;
}

// Nine different 1024 x 1024 files: the ninth does not fit the budget of decoded pixels.
Tree pastTheBudget() {
  Tree tree{"one.txt\n", {{Packs + "one.txt", ""}}};
  const std::string big = pngBytes(1024, 1024, 0, 0, 1);
  for (int i = 0; i < 9; ++i) {
    tree.files[0].second += "img/big" + std::to_string(i) + ".png\n";
    tree.files.emplace_back("img/big" + std::to_string(i) + ".png", big);
  }
  return tree;
}

TEST(ArtTree, TheWorstTreeIsDecodedOnceAndTheBudgetHolds) {
  const std::vector<std::string> all = {"render", "full.grid", "-o", "out.png"};
  std::vector<ArtCase> cases;
  for (const std::vector<std::string>& args :
       {all, std::vector<std::string>{"thumbnail", "-s", "256", "full.grid", "thumb.png"},
        std::vector<std::string>{"diff", "empty.grid", "full.grid", "-o", "diff.png"},
        std::vector<std::string>{"gallery", "full", "-o", "page.html"},
        std::vector<std::string>{"check", "full.grid"}}) {
    cases.push_back({"the same image on every line",
                     worstTree(),
                     args,
                     args[0] == "diff" ? 1 : 0,
                     args[0] == "check" || args[0] == "gallery" ? "no problems in 1 file\n" : "",
                     {},
                     args == all ? std::optional<std::uint32_t>(0xff0000) : std::nullopt});
  }
  const std::string past = "image img/big8.png of category 1 ";
  const std::string notDecoded =
      "is not decoded: its 4194304 bytes of pixels would pass the 33554432 bytes all brick "
      "images may take";
  cases.push_back(
      {"past the budget",
       pastTheBudget(),
       {"check", "l.grid"},
       0,
       "quellon-grid: warning: " + past + "cannot be drawn (brick 1:8): it " + notDecoded + "\n"});
  cases.push_back({"past the budget",
                   pastTheBudget(),
                   {"render", "eighth.grid", "-o", "out.png"},
                   2,
                   "quellon-grid: error: cannot draw brick 1:8: " + past + notDecoded + "\n",
                   {"out.png"}});
  cases.push_back({"within the budget",
                   pastTheBudget(),
                   Render,
                   0,
                   "quellon-grid: warning: " + past,
                   {},
                   0x0000ff});
  for (ArtCase& c : cases) {
    c.tree.files.emplace_back("../full.grid", fullLevel());
    c.tree.files.emplace_back("../full/full.grid", fullLevel());
    c.tree.files.emplace_back("../eighth.grid", "0 0 1 8\n");
  }
  runCases(cases);
}

}  // namespace
