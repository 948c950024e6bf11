// The selected brick: the catalogue-stepping commands and what the side panel shows.
#include <gtest/gtest.h>
#include <wx/event.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "guiSupport.h"

namespace {

// The command ids of the four toolbar buttons that step through the bricks.
constexpr int PreviousCategory = 410;
constexpr int NextCategory = 411;
constexpr int PreviousSubCategory = 412;
constexpr int NextSubCategory = 413;

// Brick pairs are compared in this form, so a failure prints both of them readably.
std::string text(const BrickData& brick) {
  return "(" + std::to_string(brick.category) + ", " + std::to_string(brick.subCategory) + ")";
}

// Reads the colour without alpha. The point must lie inside the image.
wxColour pixel(const wxImage& image, const wxPoint& at) {
  return wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y));
}

using guitest::sendCommand;

TEST(SelectedBrickSteps, ToolCommandsStepWithinTheStore) {
  guitest::TempDir emptyFolder;
  guitest::EditorWindow shipped(QUELLON_RUNTIME_DIR);
  // Both windows live through the whole test because the cases below keep pointers to their
  // frames.
  guitest::EditorWindow empty(emptyFolder.path());
  ASSERT_EQ(shipped->getTextures().getSize(), 8u);
  ASSERT_EQ(empty->getTextures().getSize(), 0u);
  EXPECT_EQ(text(shipped->getSelectedBrickPanel()->getBrick()), "(1, 0)");
  // Asks the loaded store for the number of images in a category, so the upper limits in the table
  // follow the art and are not fixed here.
  const auto imagesOf = [&](std::uint32_t category) {
    return static_cast<std::uint32_t>(shipped->getTextures().getCategorySize({category, 0}));
  };
  const std::uint32_t giftImages = imagesOf(4);
  // The table uses giftImages - 2, which is unsigned and would wrap round with fewer than two
  // images. Category 2 likewise needs a second image for the step from (2, 0) to (2, 1).
  ASSERT_GE(giftImages, 2u);
  ASSERT_GE(imagesOf(2), 2u);

  struct Case {
    MainFrame* frame;
    BrickData from;
    int command;
    BrickData to;
  };
  MainFrame* const full = &*shipped;
  MainFrame* const none = &*empty;
  // A category step that succeeds starts at sub-category 0, so (3, 2) goes back to (2, 0). One
  // that is refused keeps the whole pair: (1, 3) stays (1, 3). Sub-category steps stop at the
  // first and last image and do not run on into the next category.
  const Case cases[] = {
      {full, {3, 2}, PreviousCategory, {2, 0}},
      {full, {1, 3}, PreviousCategory, {1, 3}},
      {full, {1, 3}, NextCategory, {2, 0}},
      {full, {8, 0}, NextCategory, {8, 0}},
      {full, {4, 0}, PreviousSubCategory, {4, 0}},
      {full, {4, 5}, PreviousSubCategory, {4, 4}},
      {full, {4, giftImages - 2}, NextSubCategory, {4, giftImages - 1}},
      {full, {4, giftImages - 1}, NextSubCategory, {4, giftImages - 1}},
      {full, {2, 0}, NextSubCategory, {2, 1}},
      // A category beyond the eight loaded, as a brick command may set.
      {full, {9, 0}, NextCategory, {9, 0}},
      {full, {9, 0}, NextSubCategory, {9, 0}},
      {full, {9, 0}, PreviousCategory, {8, 0}},
      // setSelectedBrick takes any pair, the empty brick too: no unsigned wrap-around.
      {full, {0, 3}, PreviousCategory, {0, 3}},
      {full, {0, 3}, NextCategory, {1, 0}},
      {none, {1, 0}, PreviousCategory, {1, 0}},
      {none, {1, 0}, NextCategory, {1, 0}},
      {none, {1, 0}, PreviousSubCategory, {1, 0}},
      {none, {1, 0}, NextSubCategory, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.frame == full ? "shipped store" : "empty store")
                                    << ", from " << text(c.from) << ", command " << c.command);
    SelectedBrickPanel& panel = *c.frame->getSelectedBrickPanel();
    // Sets the starting pair directly, so no row depends on the result of the one before.
    panel.setSelectedBrick(c.from.category, c.from.subCategory);
    sendCommand(*c.frame, c.command);
    EXPECT_EQ(text(panel.getBrick()), text(c.to));
  }
}

TEST(SelectedBrickPanelScreen, ShowsTheSelectedBrickAtItsPlace) {
  // What the panel may draw: the brick's image, a marker for a brick that has no image, or nothing
  // for the empty brick.
  enum class Shows { Image, Marker, Nothing };
  struct Case {
    bool emptyStore;
    BrickData selected;
    Shows shows;
  };
  // The marker is expected for a category that is not loaded (9), for a sub-category without an
  // image (3, 42), and for a brick of an empty store.
  const Case cases[] = {
      {false, {1, 0}, Shows::Image},   {false, {2, 7}, Shows::Image},
      {false, {9, 0}, Shows::Marker},  {false, {3, 42}, Shows::Marker},
      {false, {0, 0}, Shows::Nothing}, {true, {1, 0}, Shows::Marker},
  };
  const std::filesystem::path runtime = QUELLON_RUNTIME_DIR;
  const wxColour background("#ededed");
  const wxPoint at(120, 144);
  for (const bool emptyStore : {false, true}) {
    // One window at a time: windows shown together would cover each other on screen.
    guitest::TempDir emptyFolder;
    guitest::EditorWindow window(emptyStore ? emptyFolder.path() : runtime);
    ASSERT_TRUE(window.show());
    SelectedBrickPanel& panel = *window->getSelectedBrickPanel();
    EXPECT_EQ(panel.GetBackgroundColour(), background);
    for (const Case& c : cases) {
      // The outer loop opens one window per store; cases for the other store wait for their own
      // round.
      if (c.emptyStore != emptyStore) continue;
      SCOPED_TRACE(testing::Message() << (emptyStore ? "empty store" : "shipped store")
                                      << ", brick " << text(c.selected));
      // Taken before the selection changes. If it were read afterwards, a paint that had already
      // happened would be missed and the wait could time out.
      const int paints = window.sidePaints;
      panel.setSelectedBrick(c.selected.category, c.selected.subCategory);
      ASSERT_TRUE(guitest::pumpUntil([&] { return window.sidePaints > paints; }));

      const wxImage image =
          c.shows == Shows::Image
              ? guitest::packImage(runtime, c.selected.category, c.selected.subCategory)
              : wxImage();
      // Where an image is expected, a failed load must stop the test, as squareMismatches would
      // otherwise look for bare background.
      ASSERT_EQ(image.IsOk(), c.shows == Shows::Image);
      const auto brickSquare = [&](const wxImage& shot) {
        // With an invalid image this checks for plain background, which is just what the empty
        // brick should leave.
        return guitest::squareMismatches(shot, at, image, background);
      };
      // A 48 x 48 ellipse: it covers the square's centre but none of its corners.
      const auto showsMarker = [&](const wxImage& shot) {
        // The centre is panel pixel (144, 168) and the corners run from (120, 144) to (167, 191).
        // A filled rectangle would fail at the corners, an undrawn marker at the centre.
        bool shows = pixel(shot, at + wxPoint(24, 24)) != background;
        for (const wxPoint& corner :
             {wxPoint(0, 0), wxPoint(47, 0), wxPoint(0, 47), wxPoint(47, 47)})
          shows = shows && pixel(shot, at + corner) == background;
        return shows;
      };
      // The repaint reaches the screen after a paint event or two.
      guitest::pumpUntil([&] {
        const wxImage shot = guitest::grabFromScreen(panel);
        return c.shows == Shows::Marker ? showsMarker(shot) : brickSquare(shot) == 0;
      });
      // Grabbed anew after the wait, so a wait that timed out shows up as a failed check on what
      // is really on screen.
      const wxImage shot = guitest::grabFromScreen(panel);
      if (c.shows == Shows::Marker) {
        EXPECT_TRUE(showsMarker(shot));
      } else {
        EXPECT_EQ(brickSquare(shot), 0);
      }
      // Around the square, the panel shows its background.
      for (const wxPoint& around : {at - wxPoint(48, 0), at + wxPoint(48, 0), at - wxPoint(0, 48),
                                    at + wxPoint(0, 48), wxPoint(0, 0)}) {
        // The squares start at (72, 144), (168, 144), (120, 96) and (120, 192), touching the
        // brick's square on all four sides, plus one in the panel's corner. A brick drawn too
        // large, or left at a wrong place there, is caught.
        EXPECT_EQ(guitest::squareMismatches(shot, around, wxImage(), background), 0)
            << "at (" << around.x << ", " << around.y << ")";
      }
    }
  }
}

}  // namespace
