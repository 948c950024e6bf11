// The editing surface driven by real X pointer input: which cells a press changes, the fresh
// pointer snapshot the press handlers rely on, and what the panel shows on screen.
#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/mousestate.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "guiSupport.h"

namespace {

// A shown editor window whose grid panel counts the pointer events it receives, so that a test
// knows when a press, a release or a motion has been handled.
class GridPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window.show());
    grid = window->getGridPanel();
    const std::pair<wxEventTypeTag<wxMouseEvent>, int*> counted[] = {
        {wxEVT_LEFT_DOWN, &downs[wxMOUSE_BTN_LEFT]},
        {wxEVT_LEFT_UP, &ups[wxMOUSE_BTN_LEFT]},
        {wxEVT_MIDDLE_DOWN, &downs[wxMOUSE_BTN_MIDDLE]},
        {wxEVT_MIDDLE_UP, &ups[wxMOUSE_BTN_MIDDLE]},
        {wxEVT_RIGHT_DOWN, &downs[wxMOUSE_BTN_RIGHT]},
        {wxEVT_RIGHT_UP, &ups[wxMOUSE_BTN_RIGHT]},
        {wxEVT_MOTION, &motions}};
    for (const auto& [type, counter] : counted) {
      grid->Bind(type, [counter](wxMouseEvent& event) {
        ++*counter;
        event.Skip();
      });
    }
  }

  wxPoint onScreen(const wxPoint& panelPixel) const { return grid->ClientToScreen(panelPixel); }

  // Press, wait until the panel handled it, optionally drag with the button held, release.
  void press(int button, const wxPoint& at, std::optional<wxPoint> dragTo = std::nullopt) {
    const int downsBefore = downs[button], upsBefore = ups[button];
    pointer.moveTo(onScreen(at));
    pointer.down(button);
    ASSERT_TRUE(guitest::pumpUntil([&] { return downs[button] > downsBefore; }))
        << "the press never reached the panel";
    if (dragTo) {
      const int motionsBefore = motions;
      pointer.moveTo(onScreen(*dragTo));
      ASSERT_TRUE(guitest::pumpUntil([&] { return motions > motionsBefore; }));
    }
    pointer.up(button);
    ASSERT_TRUE(guitest::pumpUntil([&] { return ups[button] > upsBefore; }));
  }

  void setLevel(const std::vector<guitest::Cell>& cells) {
    grid->resetGrid();
    for (const guitest::Cell& c : cells)
      grid->changeSquare(c.column, c.row, {c.category, c.subCategory});
  }

  guitest::EditorWindow window{QUELLON_RUNTIME_DIR};
  OnePlayerGridPanel* grid = nullptr;
  guitest::RealPointer pointer;
  int downs[4] = {};
  int ups[4] = {};
  int motions = 0;
};

struct PlacementCase {
  const char* name;
  BrickData selected;
  std::vector<guitest::Cell> before;
  int button;
  wxPoint at;  // panel pixel
  std::optional<wxPoint> dragTo;
  std::vector<guitest::Cell> after;
};

TEST_F(GridPanelTest, PressesChangeExactlyTheirCells) {
  // In the frame's own layout the panel is exactly 960 x 720 and the pixels x = 960 and
  // y = 720 belong to the notebook's border; a larger notebook page lets a real press at them
  // reach the panel's handler.
  window->getNotebook()->SetSize(wxSize(1040, 800));
  ASSERT_TRUE(guitest::pumpUntil([&] {
    return grid->GetSize().x > 961 && grid->GetSize().y > 721;
  })) << "panel stays "
      << grid->GetSize().x << "x" << grid->GetSize().y;

  const int L = wxMOUSE_BTN_LEFT, M = wxMOUSE_BTN_MIDDLE, R = wxMOUSE_BTN_RIGHT;
  const PlacementCase cases[] = {
      {"top-left pixel", {1, 0}, {}, L, {0, 0}, {}, {{0, 0, 1, 0}}},
      {"bottom-right pixel", {1, 2}, {}, L, {959, 719}, {}, {{19, 14, 1, 2}}},
      {"first pixel right of the grid", {1, 0}, {}, L, {960, 100}, {}, {}},
      {"first pixel below the grid", {1, 0}, {}, L, {100, 720}, {}, {}},
      {"two-cell brick, last pixel of column 18",
       {2, 0},
       {},
       L,
       {911, 50},
       {},
       {{18, 1, 2, 0}, {19, 1, 2, 1}}},
      {"two-cell brick in the last column", {2, 0}, {}, L, {912, 100}, {}, {{19, 2, 2, 0}}},
      {"right half selected", {2, 1}, {}, L, {5 * 48 + 10, 200}, {}, {{5, 4, 2, 1}, {6, 4, 2, 2}}},
      {"two-cell brick over another's right half",
       {2, 6},
       {{3, 6, 2, 4}, {4, 6, 2, 5}},
       L,
       {4 * 48 + 30, 6 * 48 + 30},
       {},
       {{3, 6, 2, 4}, {4, 6, 2, 6}, {5, 6, 2, 7}}},
      {"one brick over another",
       {6, 1},
       {{9, 3, 4, 2}},
       L,
       {9 * 48, 3 * 48 + 47},
       {},
       {{9, 3, 6, 1}}},
      {"middle press on a right half",
       {1, 0},
       {{3, 6, 2, 4}, {4, 6, 2, 5}},
       M,
       {4 * 48 + 5, 6 * 48 + 5},
       {},
       {{3, 6, 2, 4}}},
      {"right press", {1, 0}, {{7, 7, 1, 1}}, R, {7 * 48 + 20, 7 * 48 + 20}, {}, {{7, 7, 1, 1}}},
      {"left button held while moving",
       {1, 3},
       {},
       L,
       {2 * 48 + 10, 9 * 48 + 10},
       wxPoint(6 * 48 + 10, 9 * 48 + 10),
       {{2, 9, 1, 3}}},
      {"middle button held while moving",
       {1, 0},
       {{2, 10, 1, 0}, {6, 10, 1, 0}},
       M,
       {2 * 48 + 10, 10 * 48 + 10},
       wxPoint(6 * 48 + 10, 10 * 48 + 10),
       {{6, 10, 1, 0}}},
      {"right button held while moving",
       {1, 0},
       {{12, 11, 1, 0}},
       R,
       {8 * 48 + 10, 11 * 48 + 10},
       wxPoint(12 * 48 + 10, 11 * 48 + 10),
       {{12, 11, 1, 0}}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    setLevel(c.before);
    window->getSelectedBrickPanel()->setSelectedBrick(c.selected.category, c.selected.subCategory);
    ASSERT_NO_FATAL_FAILURE(press(c.button, c.at, c.dragTo));
    EXPECT_EQ(guitest::describe(guitest::nonEmptyCells(grid->getGridData())),
              guitest::describe(c.after));
  }
}

TEST_F(GridPanelTest, PressHandlersReadTheRealPointerNotTheEvent) {
  struct Case {
    const char* name;
    // Where the real pointer is when the handler runs, relative to the panel's top-left
    // pixel, and whether the real left button is held there.
    wxPoint pointer;
    bool leftHeld;
  };
  // Within 47 pixels of the panel, so that a handler that let a negative offset through
  // would still find column or row 0 by integer division.
  const Case cases[] = {
      {"button up, pointer on the panel", {100, 100}, false},
      {"button held, pointer left of the panel", {-20, 100}, true},
      {"button held, pointer above the panel", {600, -20}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid->resetGrid();
    pointer.moveTo(onScreen(c.pointer));
    if (c.leftHeld) pointer.down(wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(guitest::pumpUntil([&] {
      const wxMouseState state = wxGetMouseState();
      return state.GetPosition() == onScreen(c.pointer) && state.LeftIsDown() == c.leftHeld;
    }));

    // What the toolkit would deliver for a left press on cell (2, 2).
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(grid);
    press.SetPosition(wxPoint(100, 100));
    press.SetLeftDown(true);
    grid->ProcessWindowEvent(press);

    if (c.leftHeld) {
      pointer.up(wxMOUSE_BTN_LEFT);
      ASSERT_TRUE(guitest::pumpUntil([] { return !wxGetMouseState().LeftIsDown(); }));
    }
    EXPECT_EQ(guitest::describe(guitest::nonEmptyCells(grid->getGridData())), "");
  }
}

TEST_F(GridPanelTest, ShowsEachBrickInItsCellOnTheBackground) {
  const wxColour background("#4f5049");
  struct Pick {
    BrickData selected;
    wxPoint cell;
  };
  for (const Pick& pick : {Pick{{4, 3}, {2, 1}}, Pick{{2, 6}, {10, 5}}, Pick{{8, 1}, {19, 14}}}) {
    window->getSelectedBrickPanel()->setSelectedBrick(pick.selected.category,
                                                      pick.selected.subCategory);
    ASSERT_NO_FATAL_FAILURE(
        press(wxMOUSE_BTN_LEFT, {pick.cell.x * 48 + 24, pick.cell.y * 48 + 24}));
  }

  struct Shown {
    wxPoint cell;
    std::optional<BrickData> brick;  // none: an empty cell
  };
  const Shown shown[] = {{{2, 1}, BrickData(4, 3)},
                         {{10, 5}, BrickData(2, 6)},
                         {{11, 5}, BrickData(2, 7)},
                         {{19, 14}, BrickData(8, 1)},
                         {{0, 0}, {}},
                         {{3, 1}, {}},
                         {{9, 5}, {}},
                         {{12, 5}, {}},
                         {{19, 13}, {}}};
  std::vector<wxImage> images;
  for (const Shown& s : shown) {
    images.push_back(
        s.brick ? guitest::packImage(QUELLON_RUNTIME_DIR, s.brick->category, s.brick->subCategory)
                : wxImage());
    ASSERT_EQ(images.back().IsOk(), s.brick.has_value());
  }
  const auto mismatches = [&](const wxImage& shot) {
    int total = 0;
    for (std::size_t i = 0; i < images.size(); ++i)
      total += guitest::squareMismatches(shot, shown[i].cell * 48, images[i], background);
    return total;
  };
  // The presses' repaints reach the screen after a paint event or two.
  guitest::pumpUntil([&] { return mismatches(guitest::grabFromScreen(*grid)) == 0; });

  const wxImage shot = guitest::grabFromScreen(*grid);
  for (std::size_t i = 0; i < images.size(); ++i) {
    const wxPoint cell = shown[i].cell;
    SCOPED_TRACE(testing::Message() << "cell (" << cell.x << ", " << cell.y << ")");
    EXPECT_EQ(guitest::squareMismatches(shot, cell * 48, images[i], background), 0);
  }
}

}  // namespace
