// The texture store: loading from pack trees made in a temporary working directory, drawing
// checked pixel by pixel on a memory DC, and the tree the build ships.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "guiSupport.h"
#include "textures/bricksTextures.h"

namespace {

namespace fs = std::filesystem;

// Builds small texture trees in temporary folders, loads them through OnePBricksTextures and
// checks the log text, the counts and the drawn pixels. Each PNG gets a flat colour computed from
// its file stem, so one pixel read back from a memory bitmap tells which image a brick resolved
// to. The paths are relative, so a test enters its folder with WorkingDir before it writes files.
// The loading tests run from tables of trees and expected results, while the drawing tests share a
// fixture holding one loaded tree. The last test reads the tree the build ships instead.
const std::string ListPath = "data/textures/texturesPacksConfigurations/editorPackList.txt";
const std::string PackDir = "data/textures/editor/";
// Each channel is below 64, the least value colourOf gives a channel, so an untouched pixel can
// never pass for an image.
const wxColour Background(10, 20, 30);

// Binary mode keeps the bytes as given, which the cases with CR LF, a NUL or a missing last line
// feed depend on.
void writeFile(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Each test image is one flat colour told by its name, so a drawn pixel shows which image a
// sub-category resolved to.
wxColour colourOf(const std::string& name) {
  // A hash over the bytes of the name; unsigned arithmetic wraps, so the same name gives the same
  // colour on each call. Three different parts of the hash feed red, green and blue, each brought
  // into 64 to 223.
  unsigned h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return wxColour(64 + h % 160, 64 + (h >> 8) % 160, 64 + (h >> 16) % 160);
}

// The colour comes from the stem alone: "img/a.png" is painted with colourOf("a"), which is why
// the tables name images by stem. A failed ASSERT here leaves only this helper, and the calling
// test goes on.
void writePng(const fs::path& path, int width = 48, int height = 48) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  const wxColour c = colourOf(path.stem().string());
  wxImage image(width, height);
  image.SetRGB(wxRect(0, 0, width, height), c.Red(), c.Green(), c.Blue());
  ASSERT_TRUE(image.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
}

// A hidden frame holding the multi-line log window the store writes to.
class LogWindow {
 public:
  LogWindow()
      : frame(new wxFrame(nullptr, wxID_ANY, "log")),
        text(new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY)) {}
  // The text control is a child of the frame and is destroyed with it, so a reference from
  // window() must not be used after this object is gone.
  ~LogWindow() { frame->Destroy(); }
  LogWindow(const LogWindow&) = delete;
  LogWindow& operator=(const LogWindow&) = delete;
  wxTextCtrl& window() { return *text; }
  std::string lines() const { return text->GetValue().utf8_string(); }

 private:
  // Declared before text because members are initialised in this order and the text control needs
  // the frame as its parent.
  wxFrame* frame;
  wxTextCtrl* text;
};

// Draws with a known pen and brush on a fresh bitmap of the background colour.
wxImage drawOnMemoryDc(const std::function<void(wxDC&)>& draw, int width = 192, int height = 160) {
  // A depth of 24 bits leaves out an alpha channel, so what a partly transparent image leaves on
  // the bitmap is the blended colour the tests compare.
  wxBitmap bitmap(width, height, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(Background));
  dc.Clear();
  // Red for the pen and green for the brush are colours colourOf cannot give, as its channels stay
  // between 64 and 223. A pixel of the error marker is thus told apart from an image and from the
  // background.
  dc.SetPen(wxPen(wxColour(250, 0, 0), 1));
  dc.SetBrush(wxBrush(wxColour(0, 250, 0)));
  draw(dc);
  // The bitmap must be released from the DC before it is converted, since wxWidgets does not allow
  // other use of a bitmap while it is selected into a memory DC.
  dc.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

wxColour pixel(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// ---- Loading ----------------------------------------------------------------------------

struct LoaderCase {
  const char* name;
  // Path and content pairs, written relative to the temporary folder before the store is made.
  std::vector<std::pair<std::string, std::string>> textFiles;
  std::vector<std::string> pngs;
  // Compared with the whole log text, so an extra line fails the case as much as a missing one.
  std::string expectedLog;
  // Per category, the stem of the image at each sub-category; "" for an invalid image.
  std::vector<std::vector<std::string>> expected;
  // The expected wasLoadingPerfect(). The table shows it is not the same as an empty log: an image
  // that does not exist is logged and still leaves it true, while an undecodable file logs nothing
  // and makes it false.
  bool perfect;
};

// Ten characters over NAME_MAX before the extension is added, so checking the path fails with
// ENAMETOOLONG instead of reporting a file that is merely absent.
const std::string LongName = std::string(NAME_MAX + 10, 'x') + ".png";

// The cases separate lines that lose their place from lines that keep it. With a.png, gone.png and
// b.png, the missing file is dropped and b moves up to sub-category 1; with a.png, text.png and
// b.png, the undecodable file stays as an invalid image and b is at 2. Pack lines keep their
// number even when blank or unopenable. The table uses ListPath, PackDir and LongName while it is
// initialised, so it has to stay below them.
const LoaderCase LoaderCases[] = {
    {"missing pack list",
     {},
     {},
     "Error: couldn't open 'data/textures/texturesPacksConfigurations/editorPackList.txt' "
     "textures enum list file.\n",
     {},
     false},
    {"empty pack list", {{ListPath, ""}}, {}, "", {}, true},
    {"last lines with and without a line feed",
     {{ListPath, "one.txt\ntwo.txt"},
      {PackDir + "one.txt", "img/a.png\nimg/b.png\n"},
      {PackDir + "two.txt", "img/c.png"}},
     {"img/a.png", "img/b.png", "img/c.png"},
     "",
     {{"a", "b"}, {"c"}},
     true},
    {"blank lines name the pack folder itself and keep the numbering",
     {{ListPath, "one.txt\n\ntwo.txt\n\n"},
      {PackDir + "one.txt", "img/a.png\n"},
      {PackDir + "two.txt", "img/c.png\n"}},
     {"img/a.png", "img/c.png"},
     "",
     {{"a"}, {}, {"c"}, {}},
     true},
    {"a trailing blank is part of the pack name",
     {{ListPath, "one.txt \none.txt\n"}, {PackDir + "one.txt", "img/a.png\n"}},
     {"img/a.png"},
     "Error: couldn't open textures enum file with path: 'data/textures/editor/one.txt ' .\n",
     {{}, {"a"}},
     true},
    {"pack in a sub-folder",
     {{ListPath, "sub/one.txt\n"}, {PackDir + "sub/one.txt", "img/a.png\n"}},
     {"img/a.png"},
     "",
     {{"a"}},
     true},
    {"missing image in the middle of a pack",
     {{ListPath, "one.txt\n"}, {PackDir + "one.txt", "img/a.png\nimg/gone.png\nimg/b.png\n"}},
     {"img/a.png", "img/b.png"},
     "Error: that texture file doesn't exists.\n",
     {{"a", "b"}},
     true},
    {"file that is not a PNG keeps its place",
     {{ListPath, "one.txt\n"},
      {PackDir + "one.txt", "img/a.png\nimg/text.png\nimg/b.png\n"},
      {"img/text.png", "not an image\n"}},
     {"img/a.png", "img/b.png"},
     "",
     {{"a", "", "b"}},
     false},
    {"folder as image",
     {{ListPath, "one.txt\n"}, {PackDir + "one.txt", "img\nimg/a.png\n"}},
     {"img/a.png"},
     "",
     {{"", "a"}},
     false},
    {"CR LF line ends",
     {{ListPath, "one.txt\r\ntwo.txt\r\n"},
      {PackDir + "one.txt", "img/a.png\r\nimg/b.png\r\n"},
      {PackDir + "two.txt", "img/c.png\r\n"}},
     {"img/a.png", "img/b.png", "img/c.png"},
     "",
     {{"a", "b"}, {"c"}},
     true},
    {"path the file system cannot check",
     {{ListPath, "one.txt\n"}, {PackDir + "one.txt", "img/a.png\n" + LongName + "\nimg/b.png\n"}},
     {"img/a.png", "img/b.png"},
     "Error: couldn't check texture file '" + LongName +
         "' because: " + std::error_code(ENAMETOOLONG, std::generic_category()).message() + "\n",
     {{"a", "b"}},
     true},
};

TEST(TexturesLoading, FixtureTrees) {
  for (const LoaderCase& c : LoaderCases) {
    SCOPED_TRACE(c.name);
    guitest::TempDir dir;
    // Declared after dir and so destroyed before it. The relative paths written below and those
    // the store reads are both resolved from this folder.
    guitest::WorkingDir cwd(dir.path());
    for (const auto& [path, content] : c.textFiles) writeFile(path, content);
    for (const std::string& png : c.pngs) writePng(png);
    LogWindow log;

    OnePBricksTextures store(&log.window());

    EXPECT_EQ(log.lines(), c.expectedLog);
    EXPECT_EQ(store.wasLoadingPerfect(), c.perfect);
    // Fatal on a mismatch, because the loop below indexes the expected table and asks the store
    // for the same categories.
    ASSERT_EQ(store.getSize(), c.expected.size());
    // Categories count from 1, as category 0 stands for an empty cell, so category k is found at
    // expected[k - 1]. Sub-categories count from 0.
    for (std::uint32_t k = 1; k <= c.expected.size(); ++k) {
      const std::vector<std::string>& images = c.expected[k - 1];
      ASSERT_EQ(store.getCategorySize(BrickData(k, 0)), images.size()) << "category " << k;
      for (std::uint32_t s = 0; s < images.size(); ++s) {
        const wxImage drawn = drawOnMemoryDc(
            [&](wxDC& dc) { store.drawSingleBrick(dc, BrickData(k, s), Offset(0, 0)); }, 48, 48);
        // An invalid image draws nothing and leaves the background. Had the brick been out of
        // range, the marker's green would show at the centre instead, so the two outcomes cannot
        // be confused.
        const wxColour want = images[s].empty() ? Background : colourOf(images[s]);
        EXPECT_EQ(pixel(drawn, 24, 24), want) << "category " << k << " sub-category " << s;
      }
    }
  }
}

// Names that are no regular file, or one beyond the bounds, are read without waiting and
// without growing: a pack so is reported as one that cannot be opened, an image so keeps its
// place as an invalid image. A line holding a NUL names no file.
TEST(TexturesLoading, PipesDevicesAndNulNames) {
  guitest::TempDir dir;
  guitest::WorkingDir cwd(dir.path());
  // Four lines make four categories, and one.txt is category 4 whatever happens to the three
  // before it.
  writeFile(ListPath, "fifo.txt\nzero.txt\nbig.txt\none.txt\n");
  fs::create_directories(PackDir);
  writePng("img/a.png");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo((PackDir + "fifo.txt").c_str(), 0600), 0);
  // Reading this device never reaches an end, so a loader that read to the end of the file would
  // grow without limit.
  fs::create_symlink("/dev/zero", PackDir + "zero.txt");
  // The file begins with a usable image line and is 1,048,586 bytes long: 10 for that line and
  // 1,048,576 more. The pack must be refused as a whole, not loaded up to the long line.
  writeFile(PackDir + "big.txt", "img/a.png\n" + std::string(1 << 20, 'x'));
  ASSERT_EQ(::mkfifo("img/fifo.png", 0600), 0);
  fs::create_symlink("/dev/zero", "img/zero.png");
  // The length is passed because the text holds a NUL, at which the constructor without a length
  // would stop. The four lines take 13 + 13 + 15 + 10 = 51 bytes; a changed line needs a changed
  // count.
  writeFile(PackDir + "one.txt",
            std::string("img/fifo.png\nimg/zero.png\nimg/a.png\0junk\nimg/a.png\n", 51));
  LogWindow log;

  OnePBricksTextures store(&log.window());

  // Three lines for the packs and one for the image name with a NUL. The pipe and the device named
  // as images add no line and show up only as invalid images below.
  EXPECT_EQ(log.lines(),
            "Error: couldn't open textures enum file with path: 'data/textures/editor/fifo.txt' .\n"
            "Error: couldn't open textures enum file with path: 'data/textures/editor/zero.txt' .\n"
            "Error: couldn't open textures enum file with path: 'data/textures/editor/big.txt' .\n"
            "Error: that texture file doesn't exists.\n");
  EXPECT_FALSE(store.wasLoadingPerfect());
  ASSERT_EQ(store.getSize(), 4u);
  // Four lines give three images: the pipe and the device hold places 0 and 1, the line with the
  // NUL is dropped, and the last line lands at 2. Cutting that name at the NUL would have loaded
  // img/a.png and given four.
  ASSERT_EQ(store.getCategorySize(BrickData(4, 0)), 3u);
  const std::string drawn[] = {"", "", "a"};
  for (std::uint32_t s = 0; s < 3; ++s) {
    const wxImage image = drawOnMemoryDc(
        [&](wxDC& dc) { store.drawSingleBrick(dc, BrickData(4, s), Offset(0, 0)); }, 48, 48);
    EXPECT_EQ(pixel(image, 24, 24), drawn[s].empty() ? Background : colourOf(drawn[s]))
        << "sub-category " << s;
  }
}

// The bounds on what is read, through the editor's own window: a tree one past a bound gets one
// log line for it and the summary's error line (lines left out leave no invalid image behind to
// show it); a tree right at a bound loads whole and perfectly.
struct BoundCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> textFiles;
  // Image files made as PNG files and then grown, sparse, to the size given (0: left as made).
  std::vector<std::pair<std::string, std::uintmax_t>> pngs;
  // The log window's whole text after start-up.
  std::string expectedLog;
  std::size_t categories;
  // Summed over the categories and counting invalid images too, as they take a place in their
  // pack.
  std::size_t imagesInAll;
  // Bricks and the stem of the image each draws; "" for an invalid image.
  std::vector<std::pair<BrickData, std::string>> drawn;
};

// With times 0 the result is an empty string. The line must bring its own line feed, as none is
// added between copies.
std::string repeated(const std::string& line, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

// The editor window's log opens with this line and closes its loading with one of the two
// summaries below, neither of which appears when a test makes the store directly.
const std::string LogStart = "Log window\n";
const std::string Perfect = "One player bricks textures were loaded perfectly.\n";
const std::string Spoilt = "There was an error while loading 'one player' bricks textures.\n";
constexpr std::uintmax_t MiB16 = 16u << 20;

TEST(TexturesLoading, BoundsEachGetALogLine) {
  const BoundCase cases[] = {
      {"256 pack list lines",
       {{ListPath, repeated("one.txt\n", 256)}, {PackDir + "one.txt", "img/a.png\n"}},
       {{"img/a.png", 0}},
       LogStart + Perfect,
       256,
       256,
       {{BrickData(256, 0), "a"}}},
      {"257 pack list lines",
       {{ListPath, repeated("one.txt\n", 256) + "two.txt\n"},
        {PackDir + "one.txt", "img/a.png\n"},
        {PackDir + "two.txt", "img/b.png\n"}},
       {{"img/a.png", 0}, {"img/b.png", 0}},
       LogStart +
           "Error: the textures enum list file "
           "'data/textures/texturesPacksConfigurations/editorPackList.txt' has more than 256 "
           "lines: from line 257 on, no textures pack was loaded.\n" +
           Spoilt,
       256,
       256,
       {{BrickData(256, 0), "a"}}},
      {"8,192 image lines over two packs",
       {{ListPath, "one.txt\ntwo.txt\n"},
        {PackDir + "one.txt", repeated("img/a.png\n", 8000)},
        {PackDir + "two.txt", repeated("img/b.png\n", 192)}},
       {{"img/a.png", 0}, {"img/b.png", 0}},
       LogStart + Perfect,
       2,
       8192,
       {{BrickData(2, 191), "b"}}},
      {"8,193 image lines over two packs, a third pack after them",
       {{ListPath, "one.txt\ntwo.txt\nthree.txt\n"},
        {PackDir + "one.txt", repeated("img/a.png\n", 8000)},
        {PackDir + "two.txt", repeated("img/b.png\n", 193)},
        {PackDir + "three.txt", "img/a.png\n"}},
       {{"img/a.png", 0}, {"img/b.png", 0}},
       LogStart +
           "Error: the textures enum files hold more than 8192 lines in all: from line 193 of "
           "'data/textures/editor/two.txt' on, no texture file was loaded.\n" +
           Spoilt,
       3,
       8192,
       {{BrickData(2, 191), "b"}}},
      {"image of 16 MiB",
       {{ListPath, "one.txt\n"}, {PackDir + "one.txt", "img/a.png\nimg/big.png\n"}},
       {{"img/a.png", 0}, {"img/big.png", MiB16}},
       LogStart + Perfect,
       1,
       2,
       {{BrickData(1, 1), "big"}}},
      {"image of 16 MiB and 1 byte keeps its place",
       {{ListPath, "one.txt\n"}, {PackDir + "one.txt", "img/a.png\nimg/big.png\nimg/b.png\n"}},
       {{"img/a.png", 0}, {"img/big.png", MiB16 + 1}, {"img/b.png", 0}},
       LogStart +
           "Error: texture file 'img/big.png' is larger than 16777216 bytes (16 MiB), so it was "
           "not loaded.\n" +
           Spoilt,
       1,
       3,
       {{BrickData(1, 0), "a"}, {BrickData(1, 1), ""}, {BrickData(1, 2), "b"}}},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::TempDir dir;
    {
      // Limited to this block, so it has ended before the editor window is made; the window is
      // given the folder itself.
      guitest::WorkingDir cwd(dir.path());
      for (const auto& [path, content] : c.textFiles) writeFile(path, content);
      for (const auto& [png, size] : c.pngs) {
        writePng(png);
        // The file grows by a hole that reads as zeros after the PNG data. A PNG reader stops at
        // the end chunk, so the 16 MiB image still decodes, and only its size separates it from
        // the one that is refused.
        if (size != 0) fs::resize_file(png, size);
      }
    }

    guitest::EditorWindow window(dir.path());

    // The whole text is compared, so the bound's message must appear once, between the opening
    // line and the summary.
    EXPECT_EQ(guitest::text(window->getLogWindow()->GetValue()), c.expectedLog);
    const OnePBricksTextures& store = window->getTextures();
    ASSERT_EQ(store.getSize(), c.categories);
    std::size_t images = 0;
    for (std::uint32_t k = 1; k <= c.categories; ++k)
      images += store.getCategorySize(BrickData(k, 0));
    EXPECT_EQ(images, c.imagesInAll);
    for (const auto& [brick, stem] : c.drawn) {
      const wxImage drawn =
          drawOnMemoryDc([&](wxDC& dc) { store.drawSingleBrick(dc, brick, Offset(0, 0)); }, 48, 48);
      EXPECT_EQ(pixel(drawn, 24, 24), stem.empty() ? Background : colourOf(stem))
          << "category " << brick.category << " sub-category " << brick.subCategory;
    }
  }
}

TEST(TexturesLoading, NullLogWindowReadsNothing) {
  guitest::TempDir dir;
  guitest::WorkingDir cwd(dir.path());
  // The tree is complete and loadable, so the empty store below can only come from the null log
  // window.
  writeFile(ListPath, "one.txt\n");
  writeFile(PackDir + "one.txt", "img/a.png\n");
  writePng("img/a.png");

  const OnePBricksTextures store(nullptr);

  EXPECT_EQ(store.getSize(), 0u);
  // True although nothing was loaded: a store that tried nothing has met no error. A caller has to
  // look at getSize() to tell this from a full load.
  EXPECT_TRUE(store.wasLoadingPerfect());
}

// ---- Drawing -----------------------------------------------------------------------------

// Category 1: a cell-sized image, one larger than a cell, an invalid image, an image whose
// left half is transparent. Category 2: one image.
class TexturesDrawing : public testing::Test {
 protected:
  void SetUp() override {
    // Ends with SetUp, so the tests draw after the folder has been left and rely on images the
    // store already holds in memory.
    guitest::WorkingDir cwd(dir.path());
    writeFile(ListPath, "one.txt\ntwo.txt\n");
    writeFile(PackDir + "one.txt", "img/cell.png\nimg/large.png\nimg/bad.png\nimg/half.png\n");
    writeFile(PackDir + "two.txt", "img/other.png\n");
    writePng("img/cell.png");
    // Wider than the 48 pixel cell and lower than it, so both clipping to the cell and scaling to
    // it would show.
    writePng("img/large.png", 64, 40);
    // It begins like a PNG and then breaks off, so it passes a look at the first bytes and fails
    // in decoding.
    writeFile("img/bad.png", "\x89PNG broken");
    writePng("img/other.png");
    wxImage half(48, 48);
    const wxColour c = colourOf("half");
    half.SetRGB(wxRect(0, 0, 48, 48), c.Red(), c.Green(), c.Blue());
    // SetAlpha needs an alpha channel to exist. The new one starts opaque, and the loop then
    // clears columns 0 to 23.
    half.InitAlpha();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 24; ++x) half.SetAlpha(x, y, 0);
    ASSERT_TRUE(half.SaveFile("img/half.png", wxBITMAP_TYPE_PNG));
    store = std::make_unique<OnePBricksTextures>(&log.window());
    // The broken image is not logged, so an empty log is right here. A fatal failure in SetUp
    // keeps the test body from running on a half-made store.
    ASSERT_EQ(log.lines(), "");
  }

  guitest::TempDir dir;
  // Declared before store, so the store is destroyed while the log window it was given still
  // exists.
  LogWindow log;
  std::unique_ptr<OnePBricksTextures> store;
};

enum class Drawn { Nothing, Marker, Image };

struct DrawCase {
  const char* name;
  BrickData brick;
  Drawn drawn;
  wxRect imageArea;  // relative to the position, for Drawn::Image
  // The name given to colourOf, not a path; left empty where no image is expected.
  const char* image;
};

TEST_F(TexturesDrawing, WhatEachBrickDraws) {
  // Category 1 holds sub-categories 0 to 3 and category 2 only 0. Brick 1:4 is therefore the first
  // past the end, and 2:1 would be valid in category 1 but must give the marker in its own.
  const DrawCase cases[] = {
      {"empty cell", BrickData(0, 0), Drawn::Nothing, {}, ""},
      {"category 0 with a sub-category", BrickData(0, 5), Drawn::Nothing, {}, ""},
      {"category above the store", BrickData(3, 0), Drawn::Marker, {}, ""},
      {"sub-category at the category size", BrickData(1, 4), Drawn::Marker, {}, ""},
      {"sub-category checked against its own category", BrickData(2, 1), Drawn::Marker, {}, ""},
      {"cell-sized image", BrickData(1, 0), Drawn::Image, wxRect(0, 0, 48, 48), "cell"},
      {"larger image drawn whole", BrickData(1, 1), Drawn::Image, wxRect(0, 0, 64, 40), "large"},
      {"invalid image", BrickData(1, 2), Drawn::Nothing, {}, ""},
      {"transparent half", BrickData(1, 3), Drawn::Image, wxRect(24, 0, 24, 48), "half"},
      {"second category", BrickData(2, 0), Drawn::Image, wxRect(0, 0, 48, 48), "other"},
  };
  // Away from the bitmap's edges, so drawing that spills over on any side is seen. The largest
  // image ends at x 160 and y 88, inside the 192 x 160 bitmap.
  const Offset at(96, 48);
  const wxRect cell(at.x, at.y, 48, 48);
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const wxImage drawn =
        drawOnMemoryDc([&](wxDC& dc) { store->drawSingleBrick(dc, c.brick, at); });
    // Wrong pixels are counted and checked once, as a check on each of the 30,720 pixels could
    // flood the report.
    int wrong = 0;
    for (int y = 0; y < drawn.GetHeight(); ++y)
      for (int x = 0; x < drawn.GetWidth(); ++x) {
        wxColour want = Background;
        // The area is relative to the brick: pixel (120, 48) becomes (24, 0), the first opaque
        // column of the half transparent image.
        if (c.drawn == Drawn::Image && c.imageArea.Contains(x - at.x, y - at.y))
          want = colourOf(c.image);
        // The marker's own square is skipped here and probed below; the pixels around it must
        // still be background.
        if (c.drawn == Drawn::Marker && cell.Contains(x, y)) continue;
        wrong += pixel(drawn, x, y) != want;
      }
    EXPECT_EQ(wrong, 0);
    if (c.drawn == Drawn::Marker) {
      // The centre of the cell, 96 + 24 and 48 + 24, has the brush colour. The four points after
      // it are the middles of the cell's sides, where the outline must reach; its exact colour is
      // left open.
      EXPECT_EQ(pixel(drawn, 120, 72), wxColour(0, 250, 0));
      for (const wxPoint& edge :
           {wxPoint(96, 72), wxPoint(143, 72), wxPoint(120, 48), wxPoint(120, 95)})
        EXPECT_NE(pixel(drawn, edge.x, edge.y), Background) << edge.x << "," << edge.y;
    }
  }
}

TEST_F(TexturesDrawing, ErrorMarkerFillsItsSquareOnly) {
  const wxImage drawn = drawOnMemoryDc([&](wxDC& dc) { store->drawErrorCase(dc, Offset(96, 48)); });
  int outside = 0;
  wxRect touched;
  for (int y = 0; y < drawn.GetHeight(); ++y)
    for (int x = 0; x < drawn.GetWidth(); ++x) {
      if (pixel(drawn, x, y) == Background) continue;
      // Grows into the smallest rectangle holding the changed pixels. Its equality with the cell
      // below proves that the circle reaches all four sides, which the count of outside pixels
      // alone would not.
      touched = touched.IsEmpty() ? wxRect(x, y, 1, 1) : touched.Union(wxRect(x, y, 1, 1));
      outside += !wxRect(96, 48, 48, 48).Contains(x, y);
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(touched, wxRect(96, 48, 48, 48));
  EXPECT_EQ(pixel(drawn, 120, 72), wxColour(0, 250, 0));
  EXPECT_EQ(pixel(drawn, 97, 49), Background);  // a circle, not a square
}

TEST_F(TexturesDrawing, Sizes) {
  EXPECT_EQ(store->getSize(), 2u);
  // A sub-category plays no part in the size, as 1:7 still gives 4. Category 0 and the largest
  // 32-bit value guard the step from category to index, where subtracting or adding 1 would wrap
  // around.
  const std::pair<BrickData, std::uint64_t> cases[] = {
      {BrickData(0, 0), 0}, {BrickData(1, 7), 4},          {BrickData(2, 0), 1},
      {BrickData(3, 0), 0}, {BrickData(UINT32_MAX, 0), 0},
  };
  for (const auto& [brick, size] : cases)
    EXPECT_EQ(store->getCategorySize(brick), size) << brick.category << "," << brick.subCategory;
}

// ---- The shipped tree --------------------------------------------------------------------

TEST(TexturesShipped, EveryPackImageAndIconLoads) {
  guitest::WorkingDir cwd(QUELLON_RUNTIME_DIR);
  LogWindow log;

  const OnePBricksTextures store(&log.window());

  EXPECT_EQ(log.lines(), "");
  EXPECT_TRUE(store.wasLoadingPerfect());
  // Images per pack in the order of the pack list. Adding an image or a pack to the shipped tree
  // means changing this table, and the pack count checked further down when a pack is added.
  const std::vector<std::uint64_t> sizes = {4, 8, 1, 9, 8, 3, 2, 4};
  ASSERT_EQ(store.getSize(), sizes.size());
  for (std::uint32_t k = 1; k <= sizes.size(); ++k)
    EXPECT_EQ(store.getCategorySize(BrickData(k, 0)), sizes[k - 1]) << "category " << k;

  // The files are read again without the store, which tells neither the format nor the size of an
  // image.
  std::ifstream list(ListPath);
  std::string pack;
  int packs = 0;
  while (std::getline(list, pack)) {
    ++packs;
    std::ifstream packFile(PackDir + pack);
    ASSERT_TRUE(packFile.is_open()) << pack;
    std::string path;
    while (std::getline(packFile, path)) {
      SCOPED_TRACE(path);
      // Zeroed first, so a file shorter than four bytes, or one that cannot be opened, compares
      // unequal instead of leaving stray bytes.
      char magic[4] = {};
      std::ifstream(path, std::ios::binary).read(magic, 4);
      EXPECT_EQ(std::string(magic, 4), "\x89PNG");
      const wxImage image(path, wxBITMAP_TYPE_PNG);
      ASSERT_TRUE(image.IsOk());
      EXPECT_EQ(image.GetSize(), wxSize(48, 48));
    }
  }
  // Also catches a list that could not be opened, in which case the loop would have checked
  // nothing.
  EXPECT_EQ(packs, 8);

  for (const char* icon : {"shiftUpButton", "shiftDownButton", "categoryMinus", "categoryPlus",
                           "subCatMinus", "subCatPlus"}) {
    SCOPED_TRACE(icon);
    const wxImage image(std::string("textures/editor/toolbar/") + icon + ".png", wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    EXPECT_TRUE(image.HasAlpha());
    // Either size is accepted for each icon on its own; the icons need not agree with one another.
    EXPECT_TRUE(image.GetSize() == wxSize(24, 24) || image.GetSize() == wxSize(32, 32));
  }
  EXPECT_TRUE(wxImage("textures/editor/quellon-editor.png", wxBITMAP_TYPE_PNG).IsOk());
}

}  // namespace
