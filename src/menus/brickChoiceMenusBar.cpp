/*
 * Builds the brick menus from the catalogue and switches their items on or off by category. The
 * constructor makes one menu per category, fills the menus with brick items and hangs them into
 * the parent menu. A category's number is its position in the catalogue's list, and the same
 * number indexes both vectors, so each public switch only passes its number on to
 * enableCategoryItems.
 */
#include "menus/brickChoiceMenusBar.h"

#include "data/brickCatalogue.h"

namespace {

// These numbers must match the order of catalogue::categories(); a category moved there would make
// a switch act on another menu.
constexpr std::size_t GenericCategory = 1;
constexpr std::size_t RichCategory = 2;
constexpr std::size_t BonusCoinCategory = 3;
constexpr std::size_t GiftCategory = 4;
constexpr std::size_t TenPointsCategory = 5;
constexpr std::size_t HardCategory = 6;
constexpr std::size_t IceCategory = 7;
constexpr std::size_t HellCategory = 8;

}  // namespace

OneP_BrickChoiceMenusBar::OneP_BrickChoiceMenusBar()
    : brickChoiceMenu(new wxMenu(0L)), bonusCoinItem(nullptr) {
  const std::vector<catalogue::CatalogueCategory>& categories = catalogue::categories();
  for (const catalogue::CatalogueCategory& category : categories) {
    // The title is set after construction: wxGTK's title constructor puts a title row and a
    // separator at the top of the menu, which would leave "No brick" not empty.
    wxMenu* menu = new wxMenu(0L);
    menu->SetTitle(category.title);
    categoryMenus.push_back(menu);
  }
  categoryItems.resize(categories.size());
  for (const catalogue::CatalogueBrick& brick : catalogue::bricks()) {
    // brick.category is used as an index unchecked, so it must be below the number of categories.
    wxMenu* menu = categoryMenus[brick.category];
    wxMenuItem* item =
        new wxMenuItem(menu, brick.commandId, brick.label, wxEmptyString, wxITEM_NORMAL, nullptr);
    menu->Append(item);
    categoryItems[brick.category].push_back(item);
  }
  // front() needs a non-empty list; without a bonus coin in the catalogue the pointer stays null.
  if (!categoryItems[BonusCoinCategory].empty()) {
    bonusCoinItem = categoryItems[BonusCoinCategory].front();
  }
  for (wxMenu* category : categoryMenus) {
    // The item takes over the category's menu as its sub-menu and shows that menu's title as its
    // label.
    brickChoiceMenu->Append(new wxMenuItem(brickChoiceMenu, wxID_ANY, category->GetTitle(),
                                           wxEmptyString, wxITEM_NORMAL, category));
  }
  // Bonus coin items are not touched by this and keep the state they were created with.
  enableAllMenuItems(true);
}

void OneP_BrickChoiceMenusBar::enableCategoryItems(std::size_t category, bool enable) {
  // A number without a category switches nothing.
  if (category >= categoryItems.size()) return;
  for (wxMenuItem* item : categoryItems[category]) item->Enable(enable);
}

// Switches every category's items but the bonus coin's, which lie outside the "all" switch.
void OneP_BrickChoiceMenusBar::enableAllMenuItems(bool enable) {
  for (std::size_t category = 0; category < categoryItems.size(); ++category) {
    if (category != BonusCoinCategory) enableCategoryItems(category, enable);
  }
}

void OneP_BrickChoiceMenusBar::enableGenericBrickItems(bool enable) {
  enableCategoryItems(GenericCategory, enable);
}

void OneP_BrickChoiceMenusBar::enableRichBricksItems(bool enable) {
  enableCategoryItems(RichCategory, enable);
}

void OneP_BrickChoiceMenusBar::enableGiftBricksItem(bool enable) {
  enableCategoryItems(GiftCategory, enable);
}

void OneP_BrickChoiceMenusBar::enableTenPointsBricksItem(bool enable) {
  enableCategoryItems(TenPointsCategory, enable);
}

void OneP_BrickChoiceMenusBar::enableHardBricksItem(bool enable) {
  enableCategoryItems(HardCategory, enable);
}

void OneP_BrickChoiceMenusBar::enableIceBricksItem(bool enable) {
  enableCategoryItems(IceCategory, enable);
}

void OneP_BrickChoiceMenusBar::enableHellBricksItem(bool enable) {
  enableCategoryItems(HellCategory, enable);
}
