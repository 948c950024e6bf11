#include "panels/gridPanel.h"

#include <wx/dcclient.h>

#include "data/brickCatalogue.h"

namespace {
constexpr std::int32_t CellSize = 48;
// Pixel limits of the 20 x 15 grid area, and of a two-cell brick's left half (column 18).
constexpr std::int32_t GridAreaRight = 959;
constexpr std::int32_t GridAreaBottom = 719;
constexpr std::int32_t TwoCellBrickLastColumn = 911 / CellSize;
}  // namespace

OnePlayerGridPanel::OnePlayerGridPanel(wxNotebook* parent, std::uint64_t width,
                                       std::uint64_t height, OnePBricksTextures& textures,
                                       BrickData& selectedBrick)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(960, 720),
              wxTAB_TRAVERSAL | wxBORDER_NONE),
      backgroundColour("#4f5049"),
      gridData(width, height),
      textures(textures),
      selectedBrick(selectedBrick) {
  SetBackgroundColour(backgroundColour);
  Bind(wxEVT_PAINT, &OnePlayerGridPanel::drawGrid, this);
  Bind(wxEVT_LEFT_DOWN, &OnePlayerGridPanel::changeGridData, this);
  Bind(wxEVT_MIDDLE_DOWN, &OnePlayerGridPanel::deleteGridData, this);
}

void OnePlayerGridPanel::drawGrid(wxPaintEvent&) {
  wxPaintDC dc(this);
  for (std::uint64_t row = 0; row < gridData.height(); ++row) {
    for (std::uint64_t column = 0; column < gridData.width(); ++column) {
      const Offset position(static_cast<std::int32_t>(column) * CellSize,
                            static_cast<std::int32_t>(row) * CellSize);
      textures.drawSingleBrick(dc, gridData.getData(column, row), position);
    }
  }
}

bool OnePlayerGridPanel::cellUnderPointer(bool (wxMouseState::*buttonIsDown)() const,
                                          Offset& cell) {
  mouseEvents.updateMouseEvents();
  const wxMouseState& state = mouseEvents.mouseState;
  const std::int32_t x = state.GetX() - getPanelXPosition();
  const std::int32_t y = state.GetY() - getPanelYPosition();
  if (x < 0 || x > GridAreaRight || y < 0 || y > GridAreaBottom || !(state.*buttonIsDown)()) {
    return false;
  }
  cell.x = x / CellSize;
  cell.y = y / CellSize;
  return true;
}

void OnePlayerGridPanel::changeGridData(wxMouseEvent&) {
  Offset cell;
  if (!cellUnderPointer(&wxMouseState::LeftIsDown, cell)) return;
  appendAccordingToSelected(cell);
  Refresh(true);
}

void OnePlayerGridPanel::deleteGridData(wxMouseEvent&) {
  Offset cell;
  if (!cellUnderPointer(&wxMouseState::MiddleIsDown, cell)) return;
  changeSquare(cell.x, cell.y, BrickData());
  Refresh(true);
}

void OnePlayerGridPanel::appendAccordingToSelected(const Offset& cell) {
  const BrickData brick = selectedBrick;
  if (catalogue::isTwoCellCategory(brick.category) && cell.x <= TwoCellBrickLastColumn) {
    changeSquare(cell.x, cell.y, brick);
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

void OnePlayerGridPanel::changeSquare(std::uint64_t column, std::uint64_t row,
                                      const BrickData& brick) {
  gridData.changeSquare(column, row, brick);
}

std::int32_t OnePlayerGridPanel::getPanelXPosition() const {
  return GetScreenPosition().x;
}

std::int32_t OnePlayerGridPanel::getPanelYPosition() const {
  return GetScreenPosition().y;
}
