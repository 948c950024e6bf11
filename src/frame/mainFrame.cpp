#include "frame/mainFrame.h"

#include <wx/filedlg.h>

#include <cstdint>
#include <exception>
#include <filesystem>

#include "data/brickCatalogue.h"
#include "data/gridGeometry.h"
#include "menus/commandIds.h"

namespace {

// The window's size in pixels; the log window below the grid row takes its whole width.
constexpr int FrameWidth = 1248;
constexpr int FrameHeight = 912;
constexpr int LogWindowHeight = 256;

// Under the toolkit's dialog test hook on GTK the chosen path is only known to the base class.
wxString chosenPath(const wxFileDialog& dialog) {
  const wxString path = dialog.GetPath();
  return path.empty() ? dialog.wxFileDialogBase::GetPath() : path;
}

std::filesystem::path toFsPath(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return utf8.data() ? std::filesystem::u8path(utf8.data()) : std::filesystem::path();
}

wxString toText(const std::filesystem::path& path) {
  return wxString::FromUTF8(path.u8string());
}

constexpr const char* SaveFailurePrefix = "Error: couldn't save grid file because: ";
constexpr const char* SaveFailureSuffix = " \n";

}  // namespace

MainFrame::MainFrame(LogFile&)
    : wxFrame(nullptr, wxID_ANY, "wxEditor", wxDefaultPosition, wxSize(FrameWidth, FrameHeight)),
      logWindow(new wxTextCtrl(this, wxID_ANY, "Log window\n", wxDefaultPosition,
                               wxSize(FrameWidth, LogWindowHeight),
                               wxTE_MULTILINE | wxTE_READONLY)),
      menusBar(),
      toolbarIcons(this),
      notebook(new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP)),
      onePBricksTextures(logWindow),
      selectedBrickPanel(new SelectedBrickPanel(this, onePBricksTextures)),
      onePlayerGridPanel(new OnePlayerGridPanel(
          notebook, grid::Columns, grid::Rows, onePBricksTextures, selectedBrickPanel->getBrick())),
      gridRowSizer(new wxBoxSizer(wxHORIZONTAL)),
      sideColumnSizer(new wxBoxSizer(wxVERTICAL)),
      mainSizer(new wxBoxSizer(wxVERTICAL)) {
  selectedBrickPanel->SetBackgroundColour(wxColour("#ededed"));
  notebook->AddPage(onePlayerGridPanel, "brick grid", false, -1);

  sideColumnSizer->Add(selectedBrickPanel, 0, wxEXPAND, 10);
  gridRowSizer->Add(notebook, 0, 0, 10);
  gridRowSizer->Add(sideColumnSizer, 0, wxRIGHT, 10);
  mainSizer->Add(gridRowSizer, 0, wxRIGHT, 0);
  mainSizer->Add(logWindow, 0, wxEXPAND, 0);
  SetSizer(mainSizer, true);

  SetMenuBar(menusBar.getMenuBar());
  SetToolBar(toolbarIcons.getToolbar());

  Bind(wxEVT_MENU, &MainFrame::loadGridFromFile, this, commandids::OpenGrid);
  Bind(wxEVT_MENU, &MainFrame::saveCurrentOnePlayerGrid, this, commandids::SaveGridAs);
  Bind(wxEVT_MENU, &MainFrame::saveToSameFile, this, commandids::SaveGridToSameFile);
  bindBrickChoiceMenus();
  logOnePBricksTextures();
}

void MainFrame::appendToLog(const wxString& text) {
  if (logWindow != nullptr) *logWindow << text;
}

// The summary lines are kept byte for byte, like every log line of the editor.
void MainFrame::logOnePBricksTextures() {
  if (onePBricksTextures.wasLoadingPerfect()) {
    appendToLog("One player bricks textures were loaded perfectly.\n");
  } else {
    appendToLog("There was an error while loading 'one player' bricks textures.\n");
  }
}

// The log lines of the File commands, including their spacing and wording ("couldn't save grid
// file because: ... \n" with its space before the line feed), are the log lines' fixed
// wording, part of the log format.
template <typename Command>
void MainFrame::runFileCommand(const char* failurePrefix, const char* failureSuffix,
                               Command command) {
  try {
    command();
  } catch (const std::exception& error) {
    appendToLog(failurePrefix + wxString::FromUTF8(error.what()) + failureSuffix);
  }
}

// The level being edited changes only once a chosen file has been read whole: a cancelled or
// failed open leaves both the grid and the remembered file as they were.
void MainFrame::loadGridFromFile(wxCommandEvent&) {
  runFileCommand("Error: exception thrown with this argument: ", "\n", [this] {
    wxFileDialog dialog(this, "Open a grid file", "", "", "*.grid",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK || onePlayerGridPanel == nullptr) return;
    const std::filesystem::path path = toFsPath(chosenPath(dialog));
    onePlayerGridPanel->loadGridFromFile(path);
    appendToLog("Successfully loaded grid from this file: '" + toText(path) + "' .\n");
  });
  if (onePlayerGridPanel != nullptr) onePlayerGridPanel->Refresh(true);
}

void MainFrame::saveCurrentOnePlayerGrid(wxCommandEvent&) {
  runFileCommand(SaveFailurePrefix, SaveFailureSuffix, [this] {
    wxFileDialog dialog(this, "Save one player's current grid", "", "", "*.grid",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK || onePlayerGridPanel == nullptr) return;
    const std::filesystem::path path = toFsPath(chosenPath(dialog));
    onePlayerGridPanel->saveGridToFile(path);
    appendToLog("Successfully saved grid in this file: '" + toText(path) + "' .\n");
  });
}

void MainFrame::saveToSameFile(wxCommandEvent&) {
  if (onePlayerGridPanel == nullptr) return;
  runFileCommand(SaveFailurePrefix, SaveFailureSuffix, [this] {
    onePlayerGridPanel->saveGridToSameFile();
    appendToLog("Saved grid with success in this file '" +
                toText(onePlayerGridPanel->getCurrentFilePath()) + "'.\n");
  });
}

void MainFrame::bindBrickChoiceMenus() {
  for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
    Bind(
        wxEVT_MENU,
        [this, category = brick.category, subCategory = brick.subCategory](wxCommandEvent&) {
          selectedBrickPanel->setSelectedBrick(category, subCategory);
        },
        brick.commandId);
  }

  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { shiftGrid(&OnePlayerGridPanel::shiftUpData); },
      commandids::ShiftUpGrid);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { shiftGrid(&OnePlayerGridPanel::shiftDownData); },
      commandids::ShiftDownGrid);

  const std::pair<int, void (SelectedBrickPanel::*)()> steps[] = {
      {commandids::PreviousCategory, &SelectedBrickPanel::previousCategory},
      {commandids::NextCategory, &SelectedBrickPanel::nextCategory},
      {commandids::PreviousSubCategory, &SelectedBrickPanel::previousSubCategory},
      {commandids::NextSubCategory, &SelectedBrickPanel::nextSubCategory}};
  for (const auto& [id, step] : steps) {
    Bind(
        wxEVT_MENU,
        [this, step = step](wxCommandEvent&) {
          // Through a local: GCC 12's UBSan mis-builds its check of a pointer-to-member call
          // made directly on a member reached through the captured `this`, and crashes.
          SelectedBrickPanel* const panel = selectedBrickPanel;
          if (panel != nullptr) (panel->*step)();
        },
        id);
  }
}

void MainFrame::shiftGrid(void (OnePlayerGridPanel::*shift)()) {
  if (onePlayerGridPanel == nullptr) return;
  (onePlayerGridPanel->*shift)();
  onePlayerGridPanel->Refresh(true);
}
