#include "frame/mainFrame.h"

#include <wx/filedlg.h>

#include <cstdint>
#include <exception>
#include <filesystem>

namespace {

constexpr int OpenGridId = 201;
constexpr int SaveGridAsId = 202;
constexpr int SaveGridToSameFileId = 203;
constexpr int ShiftDownToolId = 400;
constexpr int ShiftUpToolId = 401;
constexpr int PreviousCategoryToolId = 410;
constexpr int NextCategoryToolId = 411;
constexpr int PreviousSubCategoryToolId = 412;
constexpr int NextSubCategoryToolId = 413;
constexpr int TenPointsFirstId = 260;
constexpr std::uint32_t TenPointsCategory = 5;
constexpr std::uint32_t TenPointsCount = 8;

// A run of brick items: item j has id firstId + j and selects (category, j * subCategoryStep).
struct BrickItemGroup {
  int firstId;
  std::uint32_t category;
  std::uint32_t count;
  std::uint32_t subCategoryStep;
};

// Rich bricks step by two: each is a left half followed by its right half.
constexpr BrickItemGroup BrickGroupsBeforeTenPoints[] = {
    {210, 1, 4, 1}, {220, 2, 4, 2}, {230, 3, 1, 1}, {240, 4, 9, 1}};
constexpr BrickItemGroup BrickGroupsAfterTenPoints[] = {
    {270, 6, 3, 1}, {280, 7, 2, 1}, {290, 8, 4, 1}};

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

}  // namespace

MainFrame::MainFrame(LogFile&)
    : wxFrame(nullptr, wxID_ANY, "wxEditor", wxDefaultPosition, wxSize(1248, 912)),
      logWindow(new wxTextCtrl(this, wxID_ANY, "Log window\n", wxDefaultPosition, wxSize(1248, 256),
                               wxTE_MULTILINE | wxTE_READONLY)),
      menusBar(),
      toolbarIcons(this),
      notebook(new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP)),
      onePBricksTextures(logWindow),
      selectedBrickPanel(new SelectedBrickPanel(this, onePBricksTextures)),
      onePlayerGridPanel(new OnePlayerGridPanel(notebook, 20, 15, onePBricksTextures,
                                                selectedBrickPanel->getBrick())),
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

  Bind(wxEVT_MENU, &MainFrame::loadGridFromFile, this, OpenGridId);
  Bind(wxEVT_MENU, &MainFrame::saveCurrentOnePlayerGrid, this, SaveGridAsId);
  Bind(wxEVT_MENU, &MainFrame::saveToSameFile, this, SaveGridToSameFileId);
  bindBrickChoiceMenus();
  logOnePBricksTextures();
}

void MainFrame::appendToLog(const wxString& text) {
  if (logWindow != nullptr) *logWindow << text;
}

void MainFrame::logOnePBricksTextures() {
  if (onePBricksTextures.wasLoadingPerfect()) {
    appendToLog("One player bricks textures were loaded perfectly.\n");
  } else {
    appendToLog("There was an error while loading 'one player' bricks textures.\n");
  }
}

// The level being edited changes only once a chosen file has been read whole: a cancelled or
// failed open leaves both the grid and the remembered file as they were.
void MainFrame::loadGridFromFile(wxCommandEvent&) {
  try {
    wxFileDialog dialog(this, "Open a grid file", "", "", "*.grid",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK && onePlayerGridPanel != nullptr) {
      const std::filesystem::path path = toFsPath(chosenPath(dialog));
      onePlayerGridPanel->loadGridFromFile(path);
      appendToLog("Successfully loaded grid from this file: '" + toText(path) + "' .\n");
    }
  } catch (const std::exception& error) {
    appendToLog("Error: exception thrown with this argument: " + wxString::FromUTF8(error.what()) +
                "\n");
  }
  if (onePlayerGridPanel != nullptr) onePlayerGridPanel->Refresh(true);
}

void MainFrame::saveCurrentOnePlayerGrid(wxCommandEvent&) {
  try {
    wxFileDialog dialog(this, "Save one player's current grid", "", "", "*.grid",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK || onePlayerGridPanel == nullptr) return;
    const std::filesystem::path path = toFsPath(chosenPath(dialog));
    onePlayerGridPanel->saveGridToFile(path);
    appendToLog("Successfully saved grid in this file: '" + toText(path) + "' .\n");
  } catch (const std::exception& error) {
    appendToLog("Error: couldn't save grid file because: " + wxString::FromUTF8(error.what()) +
                " \n");
  }
}

void MainFrame::saveToSameFile(wxCommandEvent&) {
  if (onePlayerGridPanel == nullptr) return;
  try {
    onePlayerGridPanel->saveGridToSameFile();
    appendToLog("Saved grid with success in this file '" +
                toText(onePlayerGridPanel->getCurrentFilePath()) + "'.\n");
  } catch (const std::exception& error) {
    appendToLog("Error: couldn't save grid file because: " + wxString::FromUTF8(error.what()) +
                " \n");
  }
}

void MainFrame::bindBrickChoiceMenus() {
  const auto bindGroup = [this](const BrickItemGroup& group) {
    for (std::uint32_t j = 0; j < group.count; ++j) {
      const std::uint32_t subCategory = j * group.subCategoryStep;
      Bind(
          wxEVT_MENU,
          [this, category = group.category, subCategory](wxCommandEvent&) {
            selectedBrickPanel->setSelectedBrick(category, subCategory);
          },
          group.firstId + static_cast<int>(j));
    }
  };
  for (const BrickItemGroup& group : BrickGroupsBeforeTenPoints) bindGroup(group);
  bindTenPointsBricks();
  for (const BrickItemGroup& group : BrickGroupsAfterTenPoints) bindGroup(group);

  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { shiftGrid(&OnePlayerGridPanel::shiftUpData); },
      ShiftUpToolId);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { shiftGrid(&OnePlayerGridPanel::shiftDownData); },
      ShiftDownToolId);

  const std::pair<int, void (SelectedBrickPanel::*)()> steps[] = {
      {PreviousCategoryToolId, &SelectedBrickPanel::previousCategory},
      {NextCategoryToolId, &SelectedBrickPanel::nextCategory},
      {PreviousSubCategoryToolId, &SelectedBrickPanel::previousSubCategory},
      {NextSubCategoryToolId, &SelectedBrickPanel::nextSubCategory}};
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

void MainFrame::bindTenPointsBricks() {
  for (std::uint32_t i = 0; i < TenPointsCount; ++i) {
    Bind(
        wxEVT_MENU,
        [this, i](wxCommandEvent&) { selectedBrickPanel->setSelectedBrick(TenPointsCategory, i); },
        TenPointsFirstId + static_cast<int>(i));
  }
}

void MainFrame::shiftGrid(void (OnePlayerGridPanel::*shift)()) {
  if (onePlayerGridPanel == nullptr) return;
  (onePlayerGridPanel->*shift)();
  onePlayerGridPanel->Refresh(true);
}
