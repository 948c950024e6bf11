// quellon-grid's picture of a level against a screenshot of the editor's grid panel showing
// the same level, which holds every catalogue brick and one brick the packs do not hold.
#include <gtest/gtest.h>
#include <wx/imagpng.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "data/brickCatalogue.h"
#include "gridToolProcess.h"
#include "guiSupport.h"
#include "level/brickPacks.h"

namespace {

namespace fs = std::filesystem;

// The catalogue's bricks in order, two-cell bricks whole, one cell apart, from the second row
// on; then the unknown brick.
struct ShowcaseLevel {
  std::string text;
  wxPoint unknownCell;
};

ShowcaseLevel everyBrickAndAnUnknownOne() {
  ShowcaseLevel level;
  int column = 1, row = 1;
  for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
    const int width = brick.twoCells ? 2 : 1;
    if (column + width > 19) {
      column = 1;
      row += 2;
    }
    for (int half = 0; half < width; ++half) {
      level.text += std::to_string(row) + " " + std::to_string(column + half) + " " +
                    std::to_string(brick.category) + " " +
                    std::to_string(brick.subCategory + half) + "\n";
    }
    column += width + 1;
  }
  level.unknownCell = wxPoint(column, row);
  level.text += std::to_string(row) + " " + std::to_string(column) + " 9 0\n";
  return level;
}

// The X server rasterizes the marker's path itself, and its anti-aliasing of the disc's edge
// differs from cairo's by up to 5 levels on this system; every other pixel is exact.
constexpr int MarkerEdgeTolerance = 6;

struct Mismatches {
  int exact = 0;   // outside the unknown brick's cell
  int marker = 0;  // inside it, beyond the tolerance of the disc's edge
  std::string first;
};

Mismatches compare(const wxImage& shot, const wxImage& picture, const wxPoint& markerCell) {
  Mismatches found;
  const wxRect marker(markerCell * 48, wxSize(48, 48));
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      const int d = std::max({std::abs(shot.GetRed(x, y) - picture.GetRed(x, y)),
                              std::abs(shot.GetGreen(x, y) - picture.GetGreen(x, y)),
                              std::abs(shot.GetBlue(x, y) - picture.GetBlue(x, y))});
      const bool inMarker = marker.Contains(x, y);
      if (d == 0 || (inMarker && d <= MarkerEdgeTolerance)) continue;
      ++(inMarker ? found.marker : found.exact);
      if (found.first.empty()) {
        found.first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") differs by " +
                      std::to_string(d);
      }
    }
  }
  return found;
}

// Art that takes every road through the image loaders and the blending: alpha of every level
// over varied colours, alpha of 0 and 255 only (which the toolkit turns into a mask), an image
// larger than its cell, grey, palette and 16-bit files, and a file that is no image at all.
wxImage gradient(int width, int height, bool binaryAlpha) {
  wxImage image(width, height);
  image.InitAlpha();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.SetRGB(x, y, static_cast<unsigned char>(x * 5 + y), static_cast<unsigned char>(y * 5),
                   static_cast<unsigned char>(255 - x * 3));
      const int alpha = (x + y * width) % 256;
      image.SetAlpha(x, y, static_cast<unsigned char>(binaryAlpha ? (alpha % 3 ? 255 : 0) : alpha));
    }
  }
  return image;
}

void save(wxImage image, const fs::path& file, int format, int bitDepth = 8) {
  image.SetOption(wxIMAGE_OPTION_PNG_FORMAT, format);
  image.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, bitDepth);
  ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG));
}

void unusualArt(const fs::path& tree) {
  const fs::path bricks = tree / "data/textures/editor/bricks";
  save(gradient(48, 48, false), bricks / "generic/blue.png", wxPNG_TYPE_COLOUR);
  save(gradient(48, 48, true), bricks / "gift/speedUp.png", wxPNG_TYPE_COLOUR);
  save(gradient(64, 70, false), bricks / "hard/hard1.png", wxPNG_TYPE_COLOUR);
  save(gradient(48, 48, false), bricks / "ice/iceCube.png", wxPNG_TYPE_GREY);
  save(gradient(48, 48, true), bricks / "hell/skull.png", wxPNG_TYPE_PALETTE);
  save(gradient(48, 48, false), bricks / "rich/goldLeft.png", wxPNG_TYPE_COLOUR, 16);
  testfiles::writeBytes(bricks / "tenPoints/hitTwice.png", "not an image\n");
}

TEST(RenderMatchesPanel, PictureEqualsTheGridPanelOnScreen) {
  const struct {
    const char* name;  // also a folder name
    std::function<void(const fs::path&)> changeArt;
  } trees[] = {{"build-art", [](const fs::path&) {}}, {"unusual-art", unusualArt}};

  guitest::TempDir dir;
  const ShowcaseLevel level = everyBrickAndAnUnknownOne();
  const fs::path levelFile = dir / "every.grid";
  testfiles::writeBytes(levelFile, level.text);
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.name);
    const fs::path runtime = dir / tree.name;
    fs::copy(QUELLON_RUNTIME_DIR, runtime, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(tree.changeArt(runtime));

    const fs::path pictureFile = dir / (std::string(tree.name) + ".png");
    // The level holds a brick the packs lack on purpose: drawn, and reported with status 1.
    const gridtooltest::Outcome rendered = gridtooltest::runProgram(
        QUELLON_GRID_EXE,
        {"--data", runtime.string(), "render", levelFile.string(), "-o", pictureFile.string()},
        dir.path());
    ASSERT_EQ(rendered.status, 1) << rendered.err;
    const wxImage picture(wxString::FromUTF8(pictureFile.string()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(picture.IsOk());
    ASSERT_EQ(picture.GetSize(), wxSize(960, 720));

    guitest::EditorWindow window(runtime);
    ASSERT_TRUE(window.show());
    OnePlayerGridPanel* grid = window->getGridPanel();
    ASSERT_EQ(grid->GetClientSize(), wxSize(960, 720));
    grid->loadGridFromFile(levelFile);
    const int paintsBefore = window.gridPaints;
    grid->Refresh(true);
    ASSERT_TRUE(guitest::pumpUntil([&] { return window.gridPaints > paintsBefore; }));

    // The repaint reaches the screen a moment after the paint event.
    Mismatches found;
    guitest::pumpUntil([&] {
      found = compare(guitest::grabFromScreen(*grid), picture, level.unknownCell);
      return found.exact == 0 && found.marker == 0;
    });
    EXPECT_EQ(found.exact, 0) << "first: " << found.first;
    EXPECT_EQ(found.marker, 0) << "first: " << found.first;
  }
}

}  // namespace
