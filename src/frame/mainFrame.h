#ifndef QUELLON_FRAME_MAINFRAME_H
#define QUELLON_FRAME_MAINFRAME_H

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/logFile.h"
#include "menus/menusBar.h"
#include "menus/toolbarIcons.h"
#include "panels/gridPanel.h"
#include "panels/selectedBrickPanel.h"
#include "textures/bricksTextures.h"

// The editor's one window. Every result and error of a command is appended to the log window;
// nothing is shown in a dialog but the file choosers. Window pointers are owned by the toolkit.
class MainFrame : public wxFrame {
 public:
  // The log file is used during construction only; no reference to it is kept.
  explicit MainFrame(LogFile& logFile);
  ~MainFrame() override = default;

  void logOnePBricksTextures();
  void loadGridFromFile(wxCommandEvent& event);
  void saveCurrentOnePlayerGrid(wxCommandEvent& event);
  void saveToSameFile(wxCommandEvent& event);
  void bindBrickChoiceMenus();

  wxTextCtrl* getLogWindow() const { return logWindow; }
  wxNotebook* getNotebook() const { return notebook; }
  SelectedBrickPanel* getSelectedBrickPanel() const { return selectedBrickPanel; }
  OnePlayerGridPanel* getGridPanel() const { return onePlayerGridPanel; }
  const OnePBricksTextures& getTextures() const { return onePBricksTextures; }
  MenusBar& getMenusBar() { return menusBar; }

 private:
  void appendToLog(const wxString& text);
  // Runs one File command; a standard exception it throws becomes the log line
  // failurePrefix + its message + failureSuffix.
  template <typename Command>
  void runFileCommand(const char* failurePrefix, const char* failureSuffix, Command command);
  void shiftGrid(void (OnePlayerGridPanel::*shift)());

  wxTextCtrl* logWindow;
  MenusBar menusBar;
  ToolbarIcons toolbarIcons;
  wxNotebook* notebook;
  OnePBricksTextures onePBricksTextures;
  SelectedBrickPanel* selectedBrickPanel;
  OnePlayerGridPanel* onePlayerGridPanel;
  wxBoxSizer* gridRowSizer;
  wxBoxSizer* sideColumnSizer;
  wxBoxSizer* mainSizer;
};

#endif
