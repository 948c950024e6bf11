#ifndef QUELLON_TESTS_GUI_GUISUPPORT_H
#define QUELLON_TESTS_GUI_GUISUPPORT_H

#include <wx/app.h>
#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/logFile.h"
#include "frame/mainFrame.h"
#include "testFiles.h"

namespace guitest {

inline std::string text(const wxString& s) {
  return std::string(s.utf8_str());
}

// A menu or tool command as the menu bar and the toolbar send it.
inline void sendCommand(wxWindow& frame, int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(&frame);
  frame.ProcessWindowEvent(event);
}

// Runs the event loop until the condition holds or the timeout passes; returns the condition.
template <typename Condition>
bool pumpUntil(Condition condition, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
  return true;
}

using testfiles::TempDir;

// Makes the folder the working directory for the object's life.
class WorkingDir {
 public:
  explicit WorkingDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDir() { std::filesystem::current_path(old_); }
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::filesystem::path old_;
};

// One cell of a level and what it holds.
struct Cell {
  std::uint64_t column;
  std::uint64_t row;
  std::uint32_t category;
  std::uint32_t subCategory;
};

// "(column,row)=category:sub-category" for each cell, in the order given.
inline std::string describe(const std::vector<Cell>& cells) {
  std::ostringstream out;
  for (const Cell& c : cells)
    out << "(" << c.column << "," << c.row << ")=" << c.category << ":" << c.subCategory << " ";
  return out.str();
}

// The cells that are not (0, 0), row by row.
inline std::vector<Cell> nonEmptyCells(const GridData& grid) {
  std::vector<Cell> cells;
  for (std::uint64_t row = 0; row < grid.height(); ++row) {
    for (std::uint64_t column = 0; column < grid.width(); ++column) {
      const BrickData& brick = grid.getData(column, row);
      if (brick.category != 0 || brick.subCategory != 0)
        cells.push_back({column, row, brick.category, brick.subCategory});
    }
  }
  return cells;
}

// What the X server shows of the window's client area, captured by another X client. (A
// wxScreenDC read-back is no use here: on GTK 3 it keeps returning the first capture made.)
inline wxImage grabFromScreen(const wxWindow& window) {
  const wxSize size = window.GetClientSize();
  const wxPoint origin = window.ClientToScreen(wxPoint(0, 0));
  TempDir dir;
  const std::filesystem::path file = dir.path() / "shot.png";
  const std::string command = "import -window root -crop " + std::to_string(size.x) + "x" +
                              std::to_string(size.y) + "+" + std::to_string(origin.x) + "+" +
                              std::to_string(origin.y) + " +repage '" + file.string() + "'";
  if (std::system(command.c_str()) != 0) return wxImage(size);
  return wxImage(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
}

// The image file that the texture packs under `runtimeDir` name for a brick; an invalid image
// when they name none.
inline wxImage packImage(const std::filesystem::path& runtimeDir, unsigned category,
                         unsigned subCategory) {
  std::ifstream packList(runtimeDir /
                         "data/textures/texturesPacksConfigurations/editorPackList.txt");
  std::string line;
  for (unsigned k = 1; k <= category; ++k) {
    if (!std::getline(packList, line)) return wxImage();
  }
  std::ifstream pack(runtimeDir / "data/textures/editor" / line);
  for (unsigned s = 0; s <= subCategory; ++s) {
    if (!std::getline(pack, line)) return wxImage();
  }
  return wxImage(wxString::FromUTF8((runtimeDir / line).string()), wxBITMAP_TYPE_PNG);
}

// Counts the pixels of the 48 x 48 square at `at` that differ (by more than the rounding of
// alpha blending) from `brick` laid over `background`; an invalid `brick` means the square
// should show the background alone.
inline int squareMismatches(const wxImage& shot, const wxPoint& at, const wxImage& brick,
                            const wxColour& background) {
  int mismatches = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      const double alpha = !brick.IsOk()      ? 0.0
                           : brick.HasAlpha() ? brick.GetAlpha(x, y) / 255.0
                                              : 1.0;
      const auto expected = [&](unsigned char image, unsigned char back) {
        return alpha * image + (1 - alpha) * back;
      };
      const unsigned char r = brick.IsOk() ? brick.GetRed(x, y) : 0;
      const unsigned char g = brick.IsOk() ? brick.GetGreen(x, y) : 0;
      const unsigned char b = brick.IsOk() ? brick.GetBlue(x, y) : 0;
      const int sx = at.x + x, sy = at.y + y;
      if (std::abs(shot.GetRed(sx, sy) - expected(r, background.Red())) > 3 ||
          std::abs(shot.GetGreen(sx, sy) - expected(g, background.Green())) > 3 ||
          std::abs(shot.GetBlue(sx, sy) - expected(b, background.Blue())) > 3) {
        ++mismatches;
      }
    }
  }
  return mismatches;
}

// The editor's main window built with `workingDir` as the working directory, so that it loads
// the brick textures and toolbar icons found there; destroyed with the object.
class EditorWindow {
 public:
  explicit EditorWindow(const std::filesystem::path& workingDir)
      : logFile(logDir.path(), "wxLevelEditorErrors.txt", "") {
    WorkingDir cwd(workingDir);
    frame = new MainFrame(logFile);
    frame->getGridPanel()->Bind(wxEVT_PAINT, &EditorWindow::countGridPaint, this);
    frame->getSelectedBrickPanel()->Bind(wxEVT_PAINT, &EditorWindow::countSidePaint, this);
  }
  ~EditorWindow() { delete frame; }
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Centres and shows the frame as start-up does, and waits for both panels' first paint:
  // before it, real pointer input and screen read-backs find nothing.
  bool show() {
    frame->Centre();
    frame->Show();
    frame->Raise();
    return pumpUntil([this] { return gridPaints > 0 && sidePaints > 0; });
  }

  MainFrame& operator*() const { return *frame; }
  MainFrame* operator->() const { return frame; }
  int gridPaints = 0;
  int sidePaints = 0;

 private:
  void countGridPaint(wxPaintEvent& event) {
    ++gridPaints;
    event.Skip();
  }
  void countSidePaint(wxPaintEvent& event) {
    ++sidePaints;
    event.Skip();
  }

  TempDir logDir;
  LogFile logFile;
  MainFrame* frame;
};

// Real X pointer input. Presses are spaced so that two of them never make a double-click.
class RealPointer {
 public:
  void moveTo(const wxPoint& screen) {
    sim().MouseMove(screen);
    position = screen;
  }
  void down(int button) {
    const wxPoint moved = position - lastPress;
    if (std::abs(moved.x) <= 6 && std::abs(moved.y) <= 6) {
      pumpUntil([&] { return std::chrono::steady_clock::now() - lastPressTime > DoubleClickTime; },
                1000);
    }
    sim().MouseDown(button);
    lastPress = position;
    lastPressTime = std::chrono::steady_clock::now();
  }
  void up(int button) { sim().MouseUp(button); }

 private:
  // Made at first use, once the test's window is shown.
  wxUIActionSimulator& sim() {
    if (!simulator) simulator = std::make_unique<wxUIActionSimulator>();
    return *simulator;
  }

  static constexpr std::chrono::milliseconds DoubleClickTime{450};
  std::unique_ptr<wxUIActionSimulator> simulator;
  wxPoint position;
  wxPoint lastPress{-1000, -1000};
  std::chrono::steady_clock::time_point lastPressTime;
};

}  // namespace guitest

#endif
