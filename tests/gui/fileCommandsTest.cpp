// The File commands end to end, with the file dialogs answered through the toolkit's modal
// dialog test hook: what each outcome logs, and what it leaves of the level and of the file
// that "save to same file" writes to.
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/testing.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "guiSupport.h"

namespace {

namespace fs = std::filesystem;

// Drives the editor's open and save commands through menu events and checks the log, the level,
// the current file and the bytes on disk after each. The fixture keeps a temporary folder with one
// good and one malformed level; `run` sends a command and answers its dialog, and `logged`,
// `cells` and `currentFile` read back the result. The table test builds a new window and restores
// the files for each case, so no case depends on the one before. The other tests look at the
// screen after an open and follow one file name through save, open and save again.
constexpr int OpenId = 201;
constexpr int SaveAsId = 202;
constexpr int SaveToSameFileId = 203;

// A file line starts with the row, while `describe` starts with the column: "0 5 2 4" is the cell
// "(5,0)=2:4".
const char* const LevelFileText = "0 0 1 0\n0 5 2 4\n0 6 2 5\n14 19 8 3\n";
// The space at the end belongs to it, as `describe` puts one after each cell.
const char* const LevelFileCells = "(0,0)=1:0 (5,0)=2:4 (6,0)=2:5 (19,14)=8:3 ";

using guitest::text;

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: it would be found at every position and the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// How the file dialog ends; NoDialog is for a command that must not open one.
enum class Answer { NoDialog, Cancel, Choose };

class FileCommandsTest : public testing::Test {
 protected:
  // The third line of `broken.grid` has only three numbers. The two good lines before it would
  // show up in the level if a failed open kept what it had read so far.
  FileCommandsTest() {
    testfiles::writeBytes(dir.path() / "level.grid", LevelFileText);
    testfiles::writeBytes(dir.path() / "broken.grid", "1 1 3 0\n2 2 4 1\n2 7 5\n3 3 1 0\n");
  }

  // Runs the command the way its menu item does. A dialog ends with `chosen` (a path relative
  // to the test folder) as its path, even when cancelled, as a dialog with a selected row does.
  void run(int id, Answer answer, const std::string& chosen = "") {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&**window);
    // Goes through UTF-8 both ways, so that a name outside ASCII reaches the dialog unchanged.
    const wxString path = wxString::FromUTF8((dir.path() / fs::u8path(chosen)).u8string());
    switch (answer) {
      // Sent without the hook, so nothing would answer a dialog that did open.
      case Answer::NoDialog:
        (*window)->ProcessWindowEvent(event);
        break;
      case Answer::Cancel:
        // The hook also reports a failure when the expected dialog does not appear.
        wxTEST_DIALOG((*window)->ProcessWindowEvent(event),
                      wxExpectModal<wxFileDialog>(path, wxID_CANCEL));
        break;
      case Answer::Choose:
        // Without a second argument the dialog ends with wxID_OK.
        wxTEST_DIALOG((*window)->ProcessWindowEvent(event), wxExpectModal<wxFileDialog>(path));
        break;
    }
  }

  std::string logged() const { return text((*window)->getLogWindow()->GetValue()); }
  std::string cells() const {
    return guitest::describe(guitest::nonEmptyCells(grid().getGridData()));
  }
  // Looked up at each call, because the panel belongs to the window and a test may replace that.
  OnePlayerGridPanel& grid() const { return *(*window)->getGridPanel(); }
  // Relative to the test folder, or empty when the editor has no current file.
  std::string currentFile() const {
    const fs::path& current = grid().getCurrentFilePath();
    return current.empty() ? "" : current.lexically_relative(dir.path()).u8string();
  }

  guitest::TempDir dir;
  // Declared after `dir`, so the window is destroyed before the folder object.
  std::unique_ptr<guitest::EditorWindow> window =
      std::make_unique<guitest::EditorWindow>(QUELLON_RUNTIME_DIR);
};

struct FileCase {
  const char* name;
  bool openedBefore;  // "level.grid" opened, then the level edited
  int id;
  Answer answer;
  // Relative to the test folder; empty when no dialog is expected.
  const char* chosen;
  // "{chosen}" and "{level}" stand for the full paths of the chosen file and of level.grid.
  const char* logs;
  bool levelIsTheLevelFile;  // else the level is what it was before the command
  const char* currentFile;
  // Null when the command must write nothing.
  const char* writtenWithTheLevel;  // a file that must hold the level afterwards
};

TEST_F(FileCommandsTest, EachOutcomeLogsItsLineAndKeepsWhatItShould) {
  // Cancelled dialogs still carry a usable path, so a command that ignored the cancel would load
  // or write something and be noticed. After "save as" the current file is still `level.grid`, not
  // the copy.
  const FileCase cases[] = {
      {"open", false, OpenId, Answer::Choose, "level.grid",
       "Successfully loaded grid from this file: '{chosen}' .\n", true, "level.grid", nullptr},
      {"open, cancelled after an open", true, OpenId, Answer::Cancel, "broken.grid", "", false,
       "level.grid", nullptr},
      {"open, cancelled before any open", false, OpenId, Answer::Cancel, "level.grid", "", false,
       "", nullptr},
      {"open of a malformed file", true, OpenId, Answer::Choose, "broken.grid",
       "Error: exception thrown with this argument: Error: couldn't read line number 3 of "
       "'{chosen}' grid file.\n\n",
       false, "level.grid", nullptr},
      {"open of a file that went away", true, OpenId, Answer::Choose, "gone.grid",
       "Error: exception thrown with this argument: Error: couldn't open '{chosen}' grid file in "
       "order to load matrix brick data.\n\n",
       false, "level.grid", nullptr},
      {"save as", true, SaveAsId, Answer::Choose, "copy.grid",
       "Successfully saved grid in this file: '{chosen}' .\n", false, "level.grid", "copy.grid"},
      {"save as into a missing folder", true, SaveAsId, Answer::Choose, "missing/copy.grid",
       "Error: couldn't save grid file because: Error: couldn't open '{chosen}' file in order to "
       "save a grid of quellon.\n \n",
       false, "level.grid", nullptr},
      {"save as, cancelled", false, SaveAsId, Answer::Cancel, "copy.grid", "", false, "", nullptr},
      {"save to same file before any open", false, SaveToSameFileId, Answer::NoDialog, "",
       "Error: couldn't save grid file because: Error: couldn't open grid file to save matrix "
       "because the file path is empty.\n \n",
       false, "", nullptr},
      {"save to same file after an open", true, SaveToSameFileId, Answer::NoDialog, "",
       "Saved grid with success in this file '{level}'.\n", false, "level.grid", "level.grid"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Destroys the old window first; the assignment alone would build the new one while the old
    // one still exists.
    window.reset();
    window = std::make_unique<guitest::EditorWindow>(QUELLON_RUNTIME_DIR);
    // An earlier case may have saved over this file or left a copy behind.
    testfiles::writeBytes(dir.path() / "level.grid", LevelFileText);
    fs::remove(dir.path() / "copy.grid");
    if (c.openedBefore) {
      run(OpenId, Answer::Choose, "level.grid");
      ASSERT_EQ(cells(), LevelFileCells);
    }
    // One brick is added and the cell in column 5, row 0 is emptied, so the level differs from the
    // file on disk and neither a reload nor a save can pass unnoticed.
    grid().changeSquare(10, 10, BrickData(6, 2));
    grid().changeSquare(5, 0, BrickData(0, 0));
    const std::string levelBefore = cells();
    std::ostringstream levelText;
    // Builds the text a save should write, row first and row by row; the brick added above becomes
    // "10 10 6 2".
    for (const guitest::Cell& cell : guitest::nonEmptyCells(grid().getGridData()))
      levelText << cell.row << " " << cell.column << " " << cell.category << " " << cell.subCategory
                << "\n";
    // Taken after the preparing open, so that its log line does not count as the command's.
    const std::string logBefore = logged();

    run(c.id, c.answer, c.chosen);

    std::string expectedLog = replaceAll(c.logs, "{chosen}", (dir.path() / c.chosen).string());
    expectedLog = replaceAll(expectedLog, "{level}", (dir.path() / "level.grid").string());
    // The `min` turns a log that has become shorter into a failed comparison; `substr` would throw
    // on a start beyond the end.
    EXPECT_EQ(logged().substr(std::min(logBefore.size(), logged().size())), expectedLog);
    EXPECT_EQ(logged().substr(0, logBefore.size()), logBefore);
    EXPECT_EQ(cells(), c.levelIsTheLevelFile ? LevelFileCells : levelBefore);
    EXPECT_EQ(currentFile(), c.currentFile);
    // A string must not be built from a null pointer.
    const std::string written = c.writtenWithTheLevel ? c.writtenWithTheLevel : "";
    if (!written.empty()) {
      EXPECT_EQ(testfiles::readBytes(dir.path() / written), levelText.str());
    }
    // The level was edited in memory, so this also catches a command that saves without being
    // asked.
    if (written != "level.grid") {
      EXPECT_EQ(testfiles::readBytes(dir.path() / "level.grid"), LevelFileText);
    }
    // A cancelled or failed save must not leave even an empty file.
    if (written != "copy.grid") {
      EXPECT_FALSE(fs::exists(dir.path() / "copy.grid"));
    }
  }
}

TEST_F(FileCommandsTest, OpenShowsTheLoadedLevel) {
  ASSERT_TRUE(window->show());
  run(OpenId, Answer::Choose, "level.grid");
  const wxColour background("#4f5049");
  const auto mismatches = [&](const wxImage& shot) {
    int total = 0;
    for (const guitest::Cell& cell : guitest::nonEmptyCells(grid().getGridData())) {
      const wxImage brick =
          guitest::packImage(QUELLON_RUNTIME_DIR, cell.category, cell.subCategory);
      // Cells are 48 pixels wide and high, so column 19, row 14 starts at (912, 672).
      total += guitest::squareMismatches(shot, wxPoint(int(cell.column) * 48, int(cell.row) * 48),
                                         brick, background);
    }
    return total;
  };
  // With an empty level the sum would be 0 and the test would pass without looking at a brick.
  ASSERT_EQ(cells(), LevelFileCells);
  // The result is not used: after a timeout the check below fails with the number of wrong pixels.
  guitest::pumpUntil([&] { return mismatches(guitest::grabFromScreen(grid())) == 0; });
  EXPECT_EQ(mismatches(guitest::grabFromScreen(grid())), 0);
}

TEST_F(FileCommandsTest, NonAsciiFileNameRoundTrip) {
  // A hex escape takes in every hex digit that follows; here `t` and the dot end it.
  const std::string name = "niveau-\xC3\xA9t\xC3\xA9.grid";  // "niveau-été.grid" in UTF-8
  const std::string full = (dir.path() / fs::u8path(name)).u8string();
  grid().changeSquare(2, 3, BrickData(4, 7));
  grid().changeSquare(19, 0, BrickData(2, 1));
  const std::string level = cells();

  run(SaveAsId, Answer::Choose, name);
  // Row 0 comes first in the file although it was placed last.
  EXPECT_EQ(testfiles::readBytes(dir.path() / fs::u8path(name)), "0 19 2 1\n3 2 4 7\n");
  // Emptied so that the cells compared next can only come from the file.
  grid().resetGrid();
  run(OpenId, Answer::Choose, name);
  EXPECT_EQ(cells(), level);
  EXPECT_EQ(grid().getCurrentFilePath().u8string(), full);
  grid().changeSquare(0, 14, BrickData(1, 1));
  // Writes to the path remembered by the open, with the new brick as the last line, "14 0 1 1".
  run(SaveToSameFileId, Answer::NoDialog);
  EXPECT_EQ(testfiles::readBytes(dir.path() / fs::u8path(name)), "0 19 2 1\n3 2 4 7\n14 0 1 1\n");

  // Compares the whole log from start-up on, so an extra or repeated line fails too.
  EXPECT_EQ(logged(),
            "Log window\nOne player bricks textures were loaded perfectly.\n"
            "Successfully saved grid in this file: '" +
                full +
                "' .\n"
                "Successfully loaded grid from this file: '" +
                full +
                "' .\n"
                "Saved grid with success in this file '" +
                full + "'.\n");
}

}  // namespace
