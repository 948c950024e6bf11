/*
 * Shows one brick at a fixed place in a fixed-size panel and moves it through the categories and
 * sub-categories of the texture store. The setter and the accepted steps change the brick and then
 * call Refresh, which asks for a repaint; the paint handler reads the brick afresh and leaves the
 * drawing to the store.
 */
#include "panels/selectedBrickPanel.h"

#include <wx/dcclient.h>

namespace {
// The panel's size, and where in it the selected brick is drawn, in pixels.
constexpr int PanelWidth = 288;
constexpr int PanelHeight = 336;
constexpr std::int32_t BrickX = 120;
constexpr std::int32_t BrickY = 144;
}  // namespace

SelectedBrickPanel::SelectedBrickPanel(wxFrame* parent, OnePBricksTextures& textures)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(PanelWidth, PanelHeight),
              wxTAB_TRAVERSAL | wxBORDER_NONE),
      brick(1, 0),
      brickPosition(BrickX, BrickY),
      textures(textures) {
  Bind(wxEVT_PAINT, &SelectedBrickPanel::drawSelectedBrick, this);
}

void SelectedBrickPanel::drawSelectedBrick(wxPaintEvent&) {
  wxPaintDC dc(this);
  textures.drawSingleBrick(dc, brick, brickPosition);
}

void SelectedBrickPanel::setSelectedBrick(std::uint32_t category, std::uint32_t subCategory) {
  brick.set(category, subCategory);
  Refresh(true);
}

void SelectedBrickPanel::previousCategory() {
  if (brick.category <= 1) return;
  brick.set(brick.category - 1, 0);
  Refresh(true);
}

void SelectedBrickPanel::nextCategory() {
  // Categories count from 1, so the last one equals getSize(): with 8 categories, 7 steps to 8 and
  // 8 stays.
  if (brick.category >= textures.getSize()) return;
  brick.set(brick.category + 1, 0);
  Refresh(true);
}

void SelectedBrickPanel::previousSubCategory() {
  if (brick.subCategory == 0) return;
  brick.set(brick.category, brick.subCategory - 1);
  Refresh(true);
}

void SelectedBrickPanel::nextSubCategory() {
  const bool categoryInStore = brick.category >= 1 && brick.category <= textures.getSize();
  // Widened to 64 bits because 4294967295 + 1 would wrap to 0 in 32 bits and pass the test. With 4
  // images, 2 steps to 3 and 3 is refused.
  if (!categoryInStore || std::uint64_t{brick.subCategory} + 1 >= textures.getCategorySize(brick)) {
    return;
  }
  brick.set(brick.category, brick.subCategory + 1);
  Refresh(true);
}
