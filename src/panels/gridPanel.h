#ifndef QUELLON_PANELS_GRIDPANEL_H
#define QUELLON_PANELS_GRIDPANEL_H

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include <cstdint>
#include <filesystem>

#include "data/brickData.h"
#include "data/data.h"
#include "data/positionTypes.h"
#include "panels/event.h"
#include "textures/bricksTextures.h"

// The editing surface: owns the level grid and paints it; a left press places the selected
// brick, a middle press empties a cell. Operations that change the grid without a mouse press
// do not repaint: their caller does.
class OnePlayerGridPanel : public wxPanel {
 public:
  // `textures` and `selectedBrick` must outlive the panel; the brick is read at every press.
  OnePlayerGridPanel(wxNotebook* parent, std::uint64_t width, std::uint64_t height,
                     OnePBricksTextures& textures, BrickData& selectedBrick);
  ~OnePlayerGridPanel() override = default;

  void drawGrid(wxPaintEvent& event);
  void changeGridData(wxMouseEvent& event);
  void deleteGridData(wxMouseEvent& event);

  // Reads the file into a fresh grid of the panel's size; only when it has been read whole
  // does it replace the level and become the current file. Throws std::runtime_error and
  // then changes nothing.
  void loadGridFromFile(const std::filesystem::path& path);
  // Does not change the current file. Throws std::runtime_error.
  void saveGridToFile(const std::filesystem::path& path);
  // Writes to the current file, which is empty until a load succeeded. Throws.
  void saveGridToSameFile();
  const std::filesystem::path& getCurrentFilePath() const { return currentFilePath; }

  void resetGrid();
  void shiftUpData();
  void shiftDownData();
  // Cell units; a cell outside the grid is ignored.
  void changeSquare(std::uint64_t column, std::uint64_t row, const BrickData& brick);
  std::int32_t getPanelXPosition() const;
  std::int32_t getPanelYPosition() const;
  // Places the selected brick at a cell (x = column, y = row), two cells wide for a two-cell
  // category of the catalogue unless in the last column.
  void appendAccordingToSelected(const Offset& cell);

  const GridData& getGridData() const { return gridData; }

 private:
  // Takes a fresh pointer snapshot; true, with the cell under the pointer, when the pointer
  // is inside the grid area (grid::PixelWidth x grid::PixelHeight pixels from the panel's
  // top-left corner) and the given button is down.
  bool cellUnderPointer(bool (wxMouseState::*buttonIsDown)() const, Offset& cell);

  wxColour backgroundColour;
  GridData gridData;
  OnePBricksTextures& textures;
  BrickData& selectedBrick;
  InterfaceEvents mouseEvents;
  std::filesystem::path currentFilePath;
};

#endif
