#include "menus/brickChoiceMenusBar.h"

#include <array>
#include <cstddef>

namespace {

struct BrickItem {
  int id;
  const char* label;
};

constexpr std::array<const char*, 9> CategoryLabels = {
    "No brick",   "Generic bricks", "Rich brick", "Bonus coin", "Gift brick",
    "Ten points", "Solid",          "Ice bricks", "Hell bricks"};

constexpr std::size_t GenericCategory = 1;
constexpr std::size_t RichCategory = 2;
constexpr std::size_t BonusCoinCategory = 3;
constexpr std::size_t GiftCategory = 4;
constexpr std::size_t TenPointsCategory = 5;
constexpr std::size_t HardCategory = 6;
constexpr std::size_t IceCategory = 7;
constexpr std::size_t HellCategory = 8;

constexpr std::array<BrickItem, 4> GenericBricks = {
    {{210, "Blue brick"}, {211, "Green brick"}, {212, "Red brick"}, {213, "Gray brick"}}};
constexpr std::array<BrickItem, 4> RichBricks = {
    {{220, "Steel brick"}, {221, "Bronze brick"}, {222, "Silver brick"}, {223, "Gold brick"}}};
constexpr BrickItem BonusCoinBrick = {230, "Bonus coin brick"};
constexpr std::array<BrickItem, 9> GiftBricks = {{{240, "Big ball"},
                                                  {241, "Speed up"},
                                                  {242, "Speed down"},
                                                  {243, "Enlarge rims"},
                                                  {244, "Shrink rims"},
                                                  {245, "Enlarge racket"},
                                                  {246, "Shrink racket"},
                                                  {247, "One up"},
                                                  {248, "Glue racket"}}};
constexpr std::array<BrickItem, 8> TenPointsBricks = {{{260, "Virgin brick"},
                                                       {261, "Once hit brick"},
                                                       {262, "Twice hit brick"},
                                                       {263, "Three times hit brick"},
                                                       {264, "Four times hit brick"},
                                                       {265, "Five times hit brick"},
                                                       {266, "Six times hit brick"},
                                                       {267, "Seven times hit brick"}}};
constexpr std::array<BrickItem, 3> HardBricks = {
    {{270, "Hard brick 1"}, {271, "Hard brick 2"}, {272, "Hard brick 3"}}};
constexpr std::array<BrickItem, 2> IceBricks = {{{280, "Ice cube brick"}, {281, "Pinguin brick"}}};
constexpr std::array<BrickItem, 4> HellBricks = {{{290, "Skull brick"},
                                                  {291, "Lava stone brick 1"},
                                                  {292, "Lava stone brick 2"},
                                                  {293, "Lava stone brick 3"}}};

// The item knows its parent but is not inserted yet; the menu takes it over when appended.
wxMenuItem* createItem(wxMenu* parent, const BrickItem& brick) {
  return new wxMenuItem(parent, brick.id, brick.label, wxEmptyString, wxITEM_NORMAL, nullptr);
}

template <std::size_t N>
void createItems(wxMenu* parent, const std::array<BrickItem, N>& bricks,
                 std::vector<wxMenuItem*>& items) {
  for (const BrickItem& brick : bricks) items.push_back(createItem(parent, brick));
}

void appendItems(wxMenu* menu, const std::vector<wxMenuItem*>& items) {
  for (wxMenuItem* item : items) menu->Append(item);
}

void enableItems(const std::vector<wxMenuItem*>& items, bool enable) {
  for (wxMenuItem* item : items) item->Enable(enable);
}

}  // namespace

OneP_BrickChoiceMenusBar::OneP_BrickChoiceMenusBar()
    : brickChoiceMenu(new wxMenu(0L)), bonusCoinItem(nullptr) {
  createBricksCatMenu();
  createGenericBrickItems();
  createRichBricks();
  createGiftBricks();
  createHardBricks();
  createTenPtsBricks();
  createIceBricks();
  createHellBricks();
  bonusCoinItem = createItem(categoryMenus[BonusCoinCategory], BonusCoinBrick);

  appendGenericBrickToGenCat();
  appendRichBricksToUpperCat();
  categoryMenus[BonusCoinCategory]->Append(bonusCoinItem);
  appendGiftBricksToBrickCat();
  appendTenPointsBricksToBrickCat();
  appendHardBricksToBrickCat();
  appendIceBricksToBrickCat();
  appendHellBricksToBrickCat();
  appendBrickCatToBrickChoice();

  enableAllMenuItems(true);
}

void OneP_BrickChoiceMenusBar::createBricksCatMenu() {
  for (const char* label : CategoryLabels) {
    // The title is set after construction: wxGTK's title constructor puts a title row and a
    // separator at the top of the menu, which would leave "No brick" not empty.
    wxMenu* menu = new wxMenu(0L);
    menu->SetTitle(label);
    categoryMenus.push_back(menu);
  }
}

void OneP_BrickChoiceMenusBar::createGenericBrickItems() {
  createItems(categoryMenus[GenericCategory], GenericBricks, genericBrickItems);
}

void OneP_BrickChoiceMenusBar::createRichBricks() {
  createItems(categoryMenus[RichCategory], RichBricks, richBrickItems);
}

void OneP_BrickChoiceMenusBar::createGiftBricks() {
  createItems(categoryMenus[GiftCategory], GiftBricks, giftBrickItems);
}

void OneP_BrickChoiceMenusBar::createHardBricks() {
  createItems(categoryMenus[HardCategory], HardBricks, hardBrickItems);
}

void OneP_BrickChoiceMenusBar::createTenPtsBricks() {
  createItems(categoryMenus[TenPointsCategory], TenPointsBricks, tenPointsBrickItems);
}

void OneP_BrickChoiceMenusBar::createIceBricks() {
  createItems(categoryMenus[IceCategory], IceBricks, iceBrickItems);
}

void OneP_BrickChoiceMenusBar::createHellBricks() {
  createItems(categoryMenus[HellCategory], HellBricks, hellBrickItems);
}

void OneP_BrickChoiceMenusBar::appendGenericBrickToGenCat() {
  appendItems(categoryMenus[GenericCategory], genericBrickItems);
}

void OneP_BrickChoiceMenusBar::appendRichBricksToUpperCat() {
  appendItems(categoryMenus[RichCategory], richBrickItems);
}

void OneP_BrickChoiceMenusBar::appendGiftBricksToBrickCat() {
  appendItems(categoryMenus[GiftCategory], giftBrickItems);
}

void OneP_BrickChoiceMenusBar::appendTenPointsBricksToBrickCat() {
  appendItems(categoryMenus[TenPointsCategory], tenPointsBrickItems);
}

void OneP_BrickChoiceMenusBar::appendHardBricksToBrickCat() {
  appendItems(categoryMenus[HardCategory], hardBrickItems);
}

void OneP_BrickChoiceMenusBar::appendIceBricksToBrickCat() {
  appendItems(categoryMenus[IceCategory], iceBrickItems);
}

void OneP_BrickChoiceMenusBar::appendHellBricksToBrickCat() {
  appendItems(categoryMenus[HellCategory], hellBrickItems);
}

void OneP_BrickChoiceMenusBar::appendBrickCatToBrickChoice() {
  for (wxMenu* category : categoryMenus) {
    brickChoiceMenu->Append(new wxMenuItem(brickChoiceMenu, wxID_ANY, category->GetTitle(),
                                           wxEmptyString, wxITEM_NORMAL, category));
  }
}

void OneP_BrickChoiceMenusBar::enableAllMenuItems(bool enable) {
  enableGenericBrickItems(enable);
  enableRichBricksItems(enable);
  enableGiftBricksItem(enable);
  enableTenPointsBricksItem(enable);
  enableHardBricksItem(enable);
  enableIceBricksItem(enable);
  enableHellBricksItem(enable);
}

void OneP_BrickChoiceMenusBar::enableGenericBrickItems(bool enable) {
  enableItems(genericBrickItems, enable);
}

void OneP_BrickChoiceMenusBar::enableRichBricksItems(bool enable) {
  enableItems(richBrickItems, enable);
}

void OneP_BrickChoiceMenusBar::enableGiftBricksItem(bool enable) {
  enableItems(giftBrickItems, enable);
}

void OneP_BrickChoiceMenusBar::enableTenPointsBricksItem(bool enable) {
  enableItems(tenPointsBrickItems, enable);
}

void OneP_BrickChoiceMenusBar::enableHardBricksItem(bool enable) {
  enableItems(hardBrickItems, enable);
}

void OneP_BrickChoiceMenusBar::enableIceBricksItem(bool enable) {
  enableItems(iceBrickItems, enable);
}

void OneP_BrickChoiceMenusBar::enableHellBricksItem(bool enable) {
  enableItems(hellBrickItems, enable);
}
