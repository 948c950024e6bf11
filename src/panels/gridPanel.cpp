/*
 * Paints the level grid and edits it with the mouse. A press handler asks cellUnderPointer for the
 * cell, changes gridData and requests a repaint, which reaches drawGrid later as a paint event.
 * The position comes from a fresh pointer snapshot, not from the event. Loading, saving and
 * shifting pass straight on to gridData.
 */
#include "panels/gridPanel.h"

#include <wx/dcclient.h>

#include "data/brickCatalogue.h"
#include "data/gridGeometry.h"

namespace {
// The toolkit's colour constructor from one number reads it as 0xBBGGRR.
wxColour colourOf(std::uint32_t rgb) {
  return wxColour(grid::redOf(rgb), grid::greenOf(rgb), grid::blueOf(rgb));
}
}  // namespace

// The cell counts size the grid while the window's size comes from the grid constants, so the two
// have to agree for every cell to be reachable.
OnePlayerGridPanel::OnePlayerGridPanel(wxNotebook* parent, std::uint64_t width,
                                       std::uint64_t height, OnePBricksTextures& textures,
                                       BrickData& selectedBrick)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(grid::PixelWidth, grid::PixelHeight),
              wxTAB_TRAVERSAL | wxBORDER_NONE),
      backgroundColour(colourOf(grid::BackgroundColour)),
      gridData(width, height),
      textures(textures),
      selectedBrick(selectedBrick) {
  SetBackgroundColour(backgroundColour);
  Bind(wxEVT_PAINT, &OnePlayerGridPanel::drawGrid, this);
  Bind(wxEVT_LEFT_DOWN, &OnePlayerGridPanel::changeGridData, this);
  Bind(wxEVT_MIDDLE_DOWN, &OnePlayerGridPanel::deleteGridData, this);
}

void OnePlayerGridPanel::drawGrid(wxPaintEvent&) {
  // A paint handler has to create this object even if it draws nothing, as it marks the damaged
  // area as repainted.
  wxPaintDC dc(this);
  for (std::uint64_t row = 0; row < gridData.height(); ++row) {
    for (std::uint64_t column = 0; column < gridData.width(); ++column) {
      const Offset position(static_cast<std::int32_t>(column) * grid::CellPixels,
                            static_cast<std::int32_t>(row) * grid::CellPixels);
      textures.drawSingleBrick(dc, gridData.getData(column, row), position);
    }
  }
}

bool OnePlayerGridPanel::cellUnderPointer(bool (wxMouseState::*buttonIsDown)() const,
                                          Offset& cell) {
  mouseEvents.updateMouseEvents();
  const wxMouseState& state = mouseEvents.mouseState;
  // The snapshot is in screen coordinates. With the panel's corner at (100, 50) and the pointer at
  // (250, 150) this gives (150, 100), which at 48 pixels per cell is column 3, row 2.
  const std::int32_t x = state.GetX() - getPanelXPosition();
  const std::int32_t y = state.GetY() - getPanelYPosition();
  // Negative values must go before the division, which rounds towards zero and would put -1 to -47
  // in cell 0.
  if (x < 0 || x >= grid::PixelWidth || y < 0 || y >= grid::PixelHeight ||
      !(state.*buttonIsDown)()) {
    return false;
  }
  cell.x = x / grid::CellPixels;
  cell.y = y / grid::CellPixels;
  return true;
}

void OnePlayerGridPanel::changeGridData(wxMouseEvent&) {
  Offset cell;
  // The button is polled as well, so a press already released when the handler runs changes
  // nothing.
  if (!cellUnderPointer(&wxMouseState::LeftIsDown, cell)) return;
  appendAccordingToSelected(cell);
  Refresh(true);
}

void OnePlayerGridPanel::deleteGridData(wxMouseEvent&) {
  Offset cell;
  if (!cellUnderPointer(&wxMouseState::MiddleIsDown, cell)) return;
  // A default BrickData is an empty cell.
  changeSquare(cell.x, cell.y, BrickData());
  Refresh(true);
}

void OnePlayerGridPanel::appendAccordingToSelected(const Offset& cell) {
  const BrickData brick = selectedBrick;
  // The sign is tested before the cast, which would turn a negative column into a huge number. In
  // a grid 20 wide, column 18 passes (19 < 20) and column 19 does not.
  const bool rightHalfFits =
      cell.x >= 0 && static_cast<std::uint64_t>(cell.x) + 1 < gridData.width();
  if (catalogue::isTwoCellCategory(brick.category) && rightHalfFits) {
    changeSquare(cell.x, cell.y, brick);
    // The right half is the next sub-category: a brick of sub-category 4 puts 5 beside it.
    changeSquare(cell.x + 1, cell.y, BrickData(brick.category, brick.subCategory + 1));
  } else {
    changeSquare(cell.x, cell.y, brick);
  }
}

void OnePlayerGridPanel::loadGridFromFile(const std::filesystem::path& path) {
  GridData loaded(gridData.width(), gridData.height());
  loaded.readFile(path);
  gridData = std::move(loaded);
  currentFilePath = path;
}

void OnePlayerGridPanel::saveGridToFile(const std::filesystem::path& path) {
  gridData.saveToFile(path);
}

// Only a load sets the current file, so after saving under another name this still writes to the
// file last loaded.
void OnePlayerGridPanel::saveGridToSameFile() {
  gridData.saveToFile(currentFilePath);
}

void OnePlayerGridPanel::resetGrid() {
  gridData.resetMatrix();
}

void OnePlayerGridPanel::shiftUpData() {
  gridData.shiftUpData();
}

void OnePlayerGridPanel::shiftDownData() {
  gridData.shiftDownData();
}

// A negative coordinate arrives here as a huge unsigned number and so counts as outside the grid.
void OnePlayerGridPanel::changeSquare(std::uint64_t column, std::uint64_t row,
                                      const BrickData& brick) {
  gridData.changeSquare(column, row, brick);
}

// Asked anew at each call, so it stays right after the window has moved.
std::int32_t OnePlayerGridPanel::getPanelXPosition() const {
  return GetScreenPosition().x;
}

std::int32_t OnePlayerGridPanel::getPanelYPosition() const {
  return GetScreenPosition().y;
}
