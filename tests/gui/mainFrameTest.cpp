// The main window: what it is made of, its layout, and the brick and tool commands it serves.
#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "guiSupport.h"

namespace {

using guitest::text;

using guitest::sendCommand;

// Walks the whole window tree depth first. The window passed in is not counted, and each child is
// searched whether or not it matched, so a notebook inside another notebook's page adds to the
// total.
int notebooksIn(const wxWindow& window) {
  int count = 0;
  for (const wxWindow* child : window.GetChildren()) {
    if (dynamic_cast<const wxNotebook*>(child) != nullptr) ++count;
    count += notebooksIn(*child);
  }
  return count;
}

TEST(MainWindow, TitleSizeLogWindowAndOneNotebook) {
  guitest::EditorWindow window(QUELLON_RUNTIME_DIR);
  EXPECT_EQ(text(window->GetTitle()), "wxEditor");
  EXPECT_EQ(window->GetSize(), wxSize(1248, 912));
  const wxTextCtrl& log = *window->getLogWindow();
  // The whole text is compared, closing newline included, so one extra message logged during
  // start-up fails the test.
  EXPECT_EQ(text(log.GetValue()),
            "Log window\nOne player bricks textures were loaded perfectly.\n");
  EXPECT_TRUE(log.IsMultiLine());
  EXPECT_FALSE(log.IsEditable());
  // The count covers nested windows too, so a second notebook at any depth below the frame would
  // show here.
  EXPECT_EQ(notebooksIn(*window), 1);
  const wxNotebook& notebook = *window->getNotebook();
  ASSERT_EQ(notebook.GetPageCount(), 1u);
  EXPECT_EQ(text(notebook.GetPageText(0)), "brick grid");
  EXPECT_EQ(notebook.GetPage(0), window->getGridPanel());

  // Whatever the textures report follows the log window's own first line, then the summary.
  guitest::TempDir emptyFolder;
  guitest::EditorWindow withoutTextures(emptyFolder.path());
  EXPECT_EQ(text(withoutTextures->getLogWindow()->GetValue()),
            "Log window\n"
            "Error: couldn't open 'data/textures/texturesPacksConfigurations/editorPackList.txt' "
            "textures enum list file.\n"
            "There was an error while loading 'one player' bricks textures.\n");
}

TEST(MainWindow, LogWindowRejectsTyping) {
  guitest::EditorWindow window(QUELLON_RUNTIME_DIR);
  ASSERT_TRUE(window.show());
  wxTextCtrl& log = *window->getLogWindow();
  int keys = 0;
  // Counts the key presses that arrive and passes each one on. Without Skip the control would
  // never turn the presses into text, and the editable round below would fail.
  log.Bind(wxEVT_KEY_DOWN, [&keys](wxKeyEvent& event) {
    ++keys;
    event.Skip();
  });
  guitest::RealPointer pointer;
  pointer.moveTo(log.ClientToScreen(wxPoint(200, 20)));  // keys go to the window under it
  log.SetFocus();
  // Setting the focus may take effect only once events are handled. Typing before that could send
  // the keys to another window.
  ASSERT_TRUE(guitest::pumpUntil([&] { return wxWindow::FindFocus() == &log; }));

  // The second time, with the control made editable, shows that the keys do reach it.
  for (const bool madeEditable : {false, true}) {
    SCOPED_TRACE(madeEditable ? "made editable" : "as built");
    if (madeEditable) log.SetEditable(true);
    const wxString before = log.GetValue();
    const int keysBefore = keys;
    wxUIActionSimulator keyboard;
    keyboard.Text("xyz");
    // Waiting for three more presses proves that the input arrived before the text is compared.
    // Otherwise the read-only round could pass merely because nothing had been delivered yet. The
    // wait is relative to keysBefore, so the first round waits for at least 3 and the second for
    // three beyond what was counted by then.
    ASSERT_TRUE(guitest::pumpUntil([&] { return keys >= keysBefore + 3; }));
    // One comparison serves both rounds: the text must be unchanged as built and must differ once
    // the control is editable.
    EXPECT_EQ(log.GetValue() == before, !madeEditable) << text(log.GetValue());
  }
}

TEST(MainWindow, Layout) {
  guitest::EditorWindow window(QUELLON_RUNTIME_DIR);
  ASSERT_TRUE(window.show());
  const wxSize client = window->GetClientSize();
  const wxRect notebook = window->getNotebook()->GetRect();
  const wxRect side = window->getSelectedBrickPanel()->GetRect();
  const wxRect log = window->getLogWindow()->GetRect();
  // The grid is a page of the notebook, so its own rectangle would be relative to the notebook and
  // not to the frame. Screen coordinates make the two comparable.
  const wxRect grid = window->getGridPanel()->GetScreenRect();

  EXPECT_EQ(notebook.GetTopLeft(), wxPoint(0, 0));
  EXPECT_TRUE(window->getNotebook()->GetScreenRect().Contains(grid));
  // This is 20 columns by 15 rows of 48-pixel squares.
  EXPECT_EQ(grid.GetSize(), wxSize(960, 720));
  // The side panel, beside the notebook, keeps 10 pixels free on its right.
  EXPECT_EQ(side.GetTopLeft(), wxPoint(notebook.GetRight() + 1, 0));
  EXPECT_EQ(side.GetHeight(), 336);
  // GetRight gives the last column inside the rectangle, hence the + 1. In a client area 1240
  // wide, the panel's last column would have to be 1229.
  EXPECT_EQ(client.x - (side.GetRight() + 1), 10);
  EXPECT_EQ(window->getSelectedBrickPanel()->GetBackgroundColour(), wxColour("#ededed"));
  // The log window spans the whole width below both.
  EXPECT_EQ(log.GetTopLeft(), wxPoint(0, std::max(notebook.GetBottom(), side.GetBottom()) + 1));
  EXPECT_EQ(log.GetWidth(), client.x);
}

TEST(MainWindow, ShiftUpToolClickMovesTheShownLevel) {
  guitest::EditorWindow window(QUELLON_RUNTIME_DIR);
  ASSERT_TRUE(window.show());
  OnePlayerGridPanel& grid = *window->getGridPanel();
  // One brick has room to move up a row; the other is in the top row already and must drop out.
  grid.changeSquare(4, 6, BrickData(7, 1));
  grid.changeSquare(9, 0, BrickData(1, 2));

  // "Shift up grid" is the first tool: its button starts at the toolbar's left end and is
  // about as wide as the toolbar is high.
  wxToolBar& toolbar = *window->GetToolBar();
  // The click below is aimed by position alone, so the tool has to be the first one.
  ASSERT_EQ(toolbar.GetToolPos(401), 0);
  const int half = toolbar.GetClientSize().y / 2;
  guitest::RealPointer pointer;
  pointer.moveTo(toolbar.ClientToScreen(wxPoint(half, half)));
  pointer.down(wxMOUSE_BTN_LEFT);
  // The press reaches the toolkit through the display, not by a direct call, so the release waits
  // until the button is seen as down.
  ASSERT_TRUE(guitest::pumpUntil([] { return wxGetMouseState().LeftIsDown(); }));
  pointer.up(wxMOUSE_BTN_LEFT);
  // Category 0 is an empty square. The old square turning empty is the sign that the command has
  // been handled.
  ASSERT_TRUE(guitest::pumpUntil([&] { return grid.getGridData().getData(4, 6).category == 0; }));
  // A single brick left at (4,5) shows a move of exactly one row, and that the brick from (9,0)
  // did not wrap round to the bottom.
  EXPECT_EQ(guitest::describe(guitest::nonEmptyCells(grid.getGridData())), "(4,5)=7:1 ");

  const wxImage brick = guitest::packImage(QUELLON_RUNTIME_DIR, 7, 1);
  // An invalid image stands for an empty square in the checks below, so a failed load must stop
  // the test here.
  ASSERT_TRUE(brick.IsOk());
  const wxColour background("#4f5049");
  // Adds up the mismatches of the brick's new square at pixel (192, 240), its old one at (192,
  // 288) and the lost brick's at (432, 0). Zero means that all three look right.
  const auto shown = [&](const wxImage& shot) {
    return guitest::squareMismatches(shot, {4 * 48, 5 * 48}, brick, background) +
           guitest::squareMismatches(shot, {4 * 48, 6 * 48}, wxImage(), background) +
           guitest::squareMismatches(shot, {9 * 48, 0}, wxImage(), background);
  };
  // The outcome of the wait is not checked: the fresh grab after it decides, and reports the
  // number of mismatches on failure.
  guitest::pumpUntil([&] { return shown(guitest::grabFromScreen(grid)) == 0; });
  EXPECT_EQ(shown(guitest::grabFromScreen(grid)), 0);
}

TEST(FrameCommands, EveryBrickIdSelectsItsBrick) {
  struct Case {
    int id;
    std::uint32_t category;
    std::uint32_t subCategory;
  };
  // The ids follow no single formula, so each pair is spelled out. Category 2 uses every other
  // sub-category (221 gives 2, 222 gives 4), and category 5 starts at 260, not 250.
  const Case cases[] = {
      {210, 1, 0}, {211, 1, 1}, {212, 1, 2}, {213, 1, 3}, {220, 2, 0}, {221, 2, 2}, {222, 2, 4},
      {223, 2, 6}, {230, 3, 0}, {240, 4, 0}, {241, 4, 1}, {242, 4, 2}, {243, 4, 3}, {244, 4, 4},
      {245, 4, 5}, {246, 4, 6}, {247, 4, 7}, {248, 4, 8}, {260, 5, 0}, {261, 5, 1}, {262, 5, 2},
      {263, 5, 3}, {264, 5, 4}, {265, 5, 5}, {266, 5, 6}, {267, 5, 7}, {270, 6, 0}, {271, 6, 1},
      {272, 6, 2}, {280, 7, 0}, {281, 7, 1}, {290, 8, 0}, {291, 8, 1}, {292, 8, 2}, {293, 8, 3},
  };
  guitest::EditorWindow window(QUELLON_RUNTIME_DIR);
  SelectedBrickPanel& panel = *window->getSelectedBrickPanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id);
    // A pair that no row expects, so a command that does nothing fails instead of passing on what
    // the previous row left behind.
    panel.setSelectedBrick(99, 99);
    sendCommand(*window, c.id);
    EXPECT_EQ(panel.getBrick().category, c.category);
    EXPECT_EQ(panel.getBrick().subCategory, c.subCategory);
  }
}

TEST(FrameCommands, ShiftIdsMoveTheLevelOneRow) {
  struct Case {
    int id;
    const char* after;
  };
  // Each row starts from bricks at (0,0), (3,5) and (19,14). Command 401 takes one off each row
  // number, so (3,5) becomes (3,4) and (0,0) is lost. Command 400 adds one, so (0,0) becomes (0,1)
  // and (19,14) is lost, 14 being the last row.
  const Case cases[] = {
      {401, "(3,4)=1:0 (19,13)=8:3 "},  // the top row is lost
      {400, "(0,1)=2:4 (3,6)=1:0 "},    // the bottom row is lost
  };
  guitest::EditorWindow window(QUELLON_RUNTIME_DIR);
  OnePlayerGridPanel& grid = *window->getGridPanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id);
    // Without the reset, the second case would also start with the bricks the first one had moved.
    grid.resetGrid();
    grid.changeSquare(0, 0, BrickData(2, 4));
    grid.changeSquare(3, 5, BrickData(1, 0));
    grid.changeSquare(19, 14, BrickData(8, 3));
    sendCommand(*window, c.id);
    EXPECT_EQ(guitest::describe(guitest::nonEmptyCells(grid.getGridData())), c.after);
  }
}

}  // namespace
