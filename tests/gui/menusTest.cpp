// The menu bar and the toolbar read back from the real toolkit objects attached to a frame.
#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "guiSupport.h"
#include "menus/menusBar.h"
#include "menus/toolbarIcons.h"

namespace {

namespace fs = std::filesystem;

using guitest::text;

// id, label, label of the category menu holding it
using BrickRow = std::tuple<int, std::string, std::string>;

// The brick items expected in the menus, top to bottom. The list is compared as a whole, so order
// counts as much as content. The ids have gaps between categories (248 is followed by 260), so a
// new item needs its id written out.
const std::vector<BrickRow> Catalogue = {
    {210, "Blue brick", "Generic bricks"},
    {211, "Green brick", "Generic bricks"},
    {212, "Red brick", "Generic bricks"},
    {213, "Gray brick", "Generic bricks"},
    {220, "Steel brick", "Rich brick"},
    {221, "Bronze brick", "Rich brick"},
    {222, "Silver brick", "Rich brick"},
    {223, "Gold brick", "Rich brick"},
    {230, "Bonus coin brick", "Bonus coin"},
    {240, "Big ball", "Gift brick"},
    {241, "Speed up", "Gift brick"},
    {242, "Speed down", "Gift brick"},
    {243, "Enlarge rims", "Gift brick"},
    {244, "Shrink rims", "Gift brick"},
    {245, "Enlarge racket", "Gift brick"},
    {246, "Shrink racket", "Gift brick"},
    {247, "One up", "Gift brick"},
    {248, "Glue racket", "Gift brick"},
    {260, "Virgin brick", "Ten points"},
    {261, "Once hit brick", "Ten points"},
    {262, "Twice hit brick", "Ten points"},
    {263, "Three times hit brick", "Ten points"},
    {264, "Four times hit brick", "Ten points"},
    {265, "Five times hit brick", "Ten points"},
    {266, "Six times hit brick", "Ten points"},
    {267, "Seven times hit brick", "Ten points"},
    {270, "Hard brick 1", "Solid"},
    {271, "Hard brick 2", "Solid"},
    {272, "Hard brick 3", "Solid"},
    {280, "Ice cube brick", "Ice bricks"},
    {281, "Pinguin brick", "Ice bricks"},
    {290, "Skull brick", "Hell bricks"},
    {291, "Lava stone brick 1", "Hell bricks"},
    {292, "Lava stone brick 2", "Hell bricks"},
    {293, "Lava stone brick 3", "Hell bricks"},
};

// The sub-menus in menu order. "No brick" has no row in the catalogue above because its sub-menu
// is empty.
const std::vector<std::string> CategoryLabels = {"No brick",   "Generic bricks", "Rich brick",
                                                 "Bonus coin", "Gift brick",     "Ten points",
                                                 "Solid",      "Ice bricks",     "Hell bricks"};

// Fails unless the menu holds exactly one entry, a sub-menu entry with this label.
wxMenu* onlySubMenu(const wxMenu* menu, const std::string& label) {
  // The count is tested first because an empty list has no first node; the || then stops before
  // the node is read.
  const wxMenuItemList& items = menu->GetMenuItems();
  if (items.GetCount() != 1 || !items.GetFirst()->GetData()->IsSubMenu() ||
      text(items.GetFirst()->GetData()->GetItemLabel()) != label) {
    // The function returns a value, so it cannot use an ASSERT. It records the failure and returns
    // null, which callers must test for before going deeper.
    ADD_FAILURE() << "expected a single sub-menu entry \"" << label << "\"";
    return nullptr;
  }
  return items.GetFirst()->GetData()->GetSubMenu();
}

void expectPlainCommand(const wxMenuItem* item) {
  SCOPED_TRACE(text(item->GetItemLabel()));
  EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
  EXPECT_FALSE(item->IsSubMenu());
  EXPECT_EQ(text(item->GetHelp()), "");
  // GetAccel hands over a newly made entry, or null when the label defines no shortcut. The
  // unique_ptr frees an entry that should not have been there.
  EXPECT_EQ(std::unique_ptr<wxAcceleratorEntry>(item->GetAccel()), nullptr);
  // A tab separates an item's text from its shortcut. This also catches a tab followed by text the
  // toolkit could not read as a shortcut.
  EXPECT_EQ(text(item->GetItemLabel()).find('\t'), std::string::npos);
}

// Attaches the menus to a real frame, so that tests read them back from the toolkit. The frame is
// deleted in TearDown, while the menus member is still alive; members are destroyed only after
// that.
class MenuBarTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "menus");
    frame->SetMenuBar(menus.getMenuBar());
  }
  // The frame deletes the menu bar with every menu and item; MenusBar deletes none.
  void TearDown() override { delete frame; }

  // Follows Tools, "One player menu" and "Brick choice", and gives null as soon as a step does not
  // match. A wrong number of top menus returns null without recording a failure, so the caller has
  // to report it.
  wxMenu* brickChoiceMenu() {
    wxMenuBar* bar = frame->GetMenuBar();
    if (bar->GetMenuCount() != 2) return nullptr;
    wxMenu* onePlayer = onlySubMenu(bar->GetMenu(1), "One player menu");
    return onePlayer ? onlySubMenu(onePlayer, "Brick choice") : nullptr;
  }

  // Every entry under "Brick choice", top to bottom, as (id, label, category label).
  std::vector<BrickRow> readBrickItems() {
    std::vector<BrickRow> rows;
    wxMenu* choice = brickChoiceMenu();
    if (!choice) {
      ADD_FAILURE() << "no brick choice menu";
      // The empty list makes the callers' comparisons fail as well, so a missing menu cannot pass
      // as one without bricks.
      return rows;
    }
    for (const wxMenuItem* category : choice->GetMenuItems()) {
      // An entry that is no sub-menu has no menu to walk. An empty sub-menu such as "No brick"
      // passes this test but adds no rows.
      if (!category->IsSubMenu()) continue;
      for (const wxMenuItem* item : category->GetSubMenu()->GetMenuItems()) {
        rows.emplace_back(item->GetId(), text(item->GetItemLabel()),
                          text(category->GetItemLabel()));
      }
    }
    return rows;
  }

  MenusBar menus;
  wxFrame* frame = nullptr;
};

TEST_F(MenuBarTest, FileAndToolsMenusWithTheFileCommands) {
  wxMenuBar* bar = frame->GetMenuBar();
  // Must stop the test when it fails, since menus 0 and 1 are read by index below.
  ASSERT_EQ(bar->GetMenuCount(), 2u);
  EXPECT_EQ(text(bar->GetMenuLabel(0)), "&File");
  EXPECT_EQ(text(bar->GetMenuLabel(1)), "&Tools");

  const std::vector<std::pair<int, std::string>> expected = {
      {201, "Open 'One player' grid file"},
      {202, "Save as 'One player' grid file"},
      {203, "Save 'one player grid' to same file"}};
  // Collected first and compared in one go, so a missing, extra or swapped command shows up with
  // both lists printed.
  std::vector<std::pair<int, std::string>> actual;
  for (const wxMenuItem* item : bar->GetMenu(0)->GetMenuItems()) {
    actual.emplace_back(item->GetId(), text(item->GetItemLabel()));
    expectPlainCommand(item);
    EXPECT_TRUE(item->IsEnabled());
  }
  EXPECT_EQ(actual, expected);
}

TEST_F(MenuBarTest, BrickChoiceHoldsTheNineCategoriesNoBrickEmpty) {
  wxMenu* choice = brickChoiceMenu();
  ASSERT_NE(choice, nullptr);
  std::vector<std::string> labels;
  for (const wxMenuItem* entry : choice->GetMenuItems()) {
    SCOPED_TRACE(text(entry->GetItemLabel()));
    labels.push_back(text(entry->GetItemLabel()));
    ASSERT_TRUE(entry->IsSubMenu());
    // Ids assigned by the toolkit are negative, so they cannot clash with the positive command ids
    // of the bricks.
    EXPECT_LT(entry->GetId(), 0) << "sub-menu entries take toolkit-assigned ids";
    EXPECT_EQ(text(entry->GetHelp()), "");
  }
  EXPECT_EQ(labels, CategoryLabels);
  EXPECT_EQ(choice->GetMenuItems().GetFirst()->GetData()->GetSubMenu()->GetMenuItemCount(), 0u);
}

TEST_F(MenuBarTest, BrickItemsAreTheCatalogueAsPlainEnabledCommands) {
  const std::vector<BrickRow> rows = readBrickItems();
  EXPECT_EQ(rows, Catalogue);

  std::set<int> ids;
  // The set drops duplicates, so its size proves that the ids are unique: with one id used twice
  // it would hold 34.
  for (const BrickRow& row : rows) ids.insert(std::get<0>(row));
  EXPECT_EQ(ids.size(), 35u);

  for (const BrickRow& row : rows) {
    // Looks the id up in the whole menu bar, not just under "Brick choice". If a File command
    // shared a brick's id and were found first, the label check below would reveal it.
    const wxMenuItem* item = frame->GetMenuBar()->FindItem(std::get<0>(row));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(text(item->GetItemLabel()), std::get<1>(row)) << "id " << std::get<0>(row);
    expectPlainCommand(item);
    EXPECT_TRUE(item->IsEnabled());
  }
}

TEST_F(MenuBarTest, EachEnableOperationGreysExactlyItsItems) {
  using Op = void (OneP_BrickChoiceMenusBar::*)(bool);
  // An operation and the categories it may grey. Any item outside those categories must stay
  // enabled, so an operation that reaches too far fails too.
  struct Case {
    const char* name;
    Op op;
    std::set<std::string> greyed;  // category labels
  };
  const Case cases[] = {
      {"gift", &OneP_BrickChoiceMenusBar::enableGiftBricksItem, {"Gift brick"}},
      {"generic", &OneP_BrickChoiceMenusBar::enableGenericBrickItems, {"Generic bricks"}},
      {"rich", &OneP_BrickChoiceMenusBar::enableRichBricksItems, {"Rich brick"}},
      {"ten points", &OneP_BrickChoiceMenusBar::enableTenPointsBricksItem, {"Ten points"}},
      {"hard", &OneP_BrickChoiceMenusBar::enableHardBricksItem, {"Solid"}},
      {"ice", &OneP_BrickChoiceMenusBar::enableIceBricksItem, {"Ice bricks"}},
      {"hell", &OneP_BrickChoiceMenusBar::enableHellBricksItem, {"Hell bricks"}},
      // The bonus coin item belongs to none of the groups.
      {"all",
       &OneP_BrickChoiceMenusBar::enableAllMenuItems,
       {"Generic bricks", "Rich brick", "Gift brick", "Ten points", "Solid", "Ice bricks",
        "Hell bricks"}},
  };
  // The operations are called on this object while their effect is read from the frame's bar,
  // which shows that both deal with the same items.
  OneP_BrickChoiceMenusBar& bricks = menus.getToolsMenusBar().getBrickChoiceMenus();
  wxMenuBar* bar = frame->GetMenuBar();
  const std::vector<BrickRow> rows = readBrickItems();
  // With no rows the loops below would check nothing and the test would pass.
  ASSERT_EQ(rows.size(), 35u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (bricks.*c.op)(false);
    for (const auto& [id, label, category] : rows) {
      // Enabled is expected exactly when the category is not listed. For "gift", item 240 must be
      // greyed while 230 stays enabled.
      EXPECT_EQ(bar->IsEnabled(id), c.greyed.count(category) == 0) << label;
    }
    (bricks.*c.op)(true);
    // Switching back on must leave every item enabled, which also gives the next case a clean
    // start.
    for (const auto& [id, label, category] : rows) EXPECT_TRUE(bar->IsEnabled(id)) << label;
  }
}

// What one tool must show; the label is expected as the short help too.
struct ToolRow {
  int id;
  const char* label;
  const char* icon;  // file name under textures/editor/toolbar/
};

// In toolbar order, which is not id order: 401 comes before 400. The index also picks the colour
// of the fixture icon, so moving a row changes both the expected position and the colour.
const ToolRow Tools[] = {
    {401, "Shift up grid", "shiftUpButton.png"},
    {400, "Shift down grid", "shiftDownButton.png"},
    {410, "Previous brick category", "categoryMinus.png"},
    {411, "Next brick category", "categoryPlus.png"},
    {412, "Previous brick sub-category", "subCatMinus.png"},
    {413, "Next brick sub-category", "subCatPlus.png"},
};

// A relative path, joined to whichever root a test uses: a temporary folder or the runtime tree.
const fs::path ToolbarDir = fs::path("textures") / "editor" / "toolbar";

// Icon i is a plain square whose red channel is 40 * (i + 1), so a tool shows whose icon it got.
unsigned char fixtureRed(std::size_t i) {
  // The six icons get 40, 80 and so on up to 240. A seventh would give 280, which no longer fits
  // in an unsigned char and would become 24.
  return static_cast<unsigned char>(40 * (i + 1));
}

void writeFixtureIcons(const fs::path& root) {
  fs::create_directories(root / ToolbarDir);
  for (std::size_t i = 0; i < std::size(Tools); ++i) {
    wxImage image(24, 24);
    // One colour all over, so the centre can be sampled whatever size the toolbar gives the
    // bitmap. PNG is lossless, so the red value comes back unchanged.
    image.SetRGB(wxRect(0, 0, 24, 24), fixtureRed(i), 0, 0);
    // Writing PNG needs the image handlers that main registers before the tests run.
    ASSERT_TRUE(image.SaveFile((root / ToolbarDir / Tools[i].icon).string(), wxBITMAP_TYPE_PNG));
  }
}

class ToolbarTest : public testing::Test {
 protected:
  void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "toolbar"); }
  void TearDown() override { delete frame; }

  // Builds the toolbar with the given folder as working directory and attaches it.
  std::unique_ptr<ToolbarIcons> buildIn(const fs::path& dir) {
    // Lives only until this function returns, so the icons have to be loaded while ToolbarIcons is
    // being constructed.
    guitest::WorkingDir cwd(dir);
    auto icons = std::make_unique<ToolbarIcons>(frame);
    frame->SetToolBar(icons->getToolbar());
    // The caller has to hold on to the returned object while it uses the toolbar through it.
    return icons;
  }

  void expectSixTools(const wxToolBar* toolbar) {
    ASSERT_NE(toolbar, nullptr);
    // Guards the reads by position that follow. An ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_EQ(toolbar->GetToolsCount(), std::size(Tools));
    for (std::size_t i = 0; i < std::size(Tools); ++i) {
      SCOPED_TRACE(Tools[i].label);
      const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
      ASSERT_NE(tool, nullptr);
      EXPECT_EQ(tool->GetId(), Tools[i].id);
      EXPECT_EQ(tool->GetKind(), wxITEM_NORMAL);
      EXPECT_EQ(text(tool->GetLabel()), Tools[i].label);
      // The short help is the tooltip and repeats the label; the long help is left empty.
      EXPECT_EQ(text(tool->GetShortHelp()), Tools[i].label);
      EXPECT_EQ(text(tool->GetLongHelp()), "");
    }
  }

  wxFrame* frame = nullptr;
};

TEST_F(ToolbarTest, SixToolsInOrderEachWithItsOwnIcon) {
  guitest::TempDir root;
  writeFixtureIcons(root.path());
  const auto icons = buildIn(root.path());
  const wxToolBar* toolbar = icons->getToolbar();
  EXPECT_EQ(frame->GetToolBar(), toolbar);
  expectSixTools(toolbar);
  // Bounded by the real number of tools as well, because the test goes on after a failed count in
  // expectSixTools and must not read past the last tool.
  for (std::size_t i = 0; i < std::size(Tools) && i < toolbar->GetToolsCount(); ++i) {
    SCOPED_TRACE(Tools[i].icon);
    const wxBitmap bitmap = toolbar->GetToolByPos(static_cast<int>(i))->GetNormalBitmap();
    ASSERT_TRUE(bitmap.IsOk());
    const wxImage image = bitmap.ConvertToImage();
    // The centre pixel tells which file a tool was given: 40 for the first, 80 for the second. Two
    // swapped icons fail here although both loaded.
    EXPECT_EQ(image.GetRed(image.GetWidth() / 2, image.GetHeight() / 2), fixtureRed(i));
  }
}

TEST_F(ToolbarTest, MissingIconsStillGiveSixTools) {
  guitest::TempDir empty;  // the toolkit logs each failed load; no dialog may appear
  // Failed loads go to stderr, where main directs the toolkit's log, and main's hook fails the
  // test if a modal dialog opens.
  const auto icons = buildIn(empty.path());
  expectSixTools(icons->getToolbar());
}

TEST_F(ToolbarTest, RuntimeTreeIconsLoad) {
  const fs::path runtime = QUELLON_RUNTIME_DIR;
  for (const ToolRow& tool : Tools) {
    // Checked before anything is built, so that a missing file is reported by its path and not
    // only as an invalid bitmap.
    ASSERT_TRUE(fs::exists(runtime / ToolbarDir / tool.icon)) << runtime / ToolbarDir / tool.icon;
  }
  const auto icons = buildIn(runtime);
  const wxToolBar* toolbar = icons->getToolbar();
  expectSixTools(toolbar);
  for (std::size_t i = 0; i < std::size(Tools) && i < toolbar->GetToolsCount(); ++i) {
    // Real art has no known colour to compare, so this asks only that each bitmap is valid.
    EXPECT_TRUE(toolbar->GetToolByPos(static_cast<int>(i))->GetNormalBitmap().IsOk())
        << Tools[i].icon;
  }
}

}  // namespace
