#ifndef QUELLON_MENUS_BRICKCHOICEMENUSBAR_H
#define QUELLON_MENUS_BRICKCHOICEMENUSBAR_H

#include <wx/menu.h>

#include <cstddef>
#include <vector>

// The brick catalogue (data/brickCatalogue.h) as menus: one sub-menu per category, "No brick"
// empty, each brick a plain item with its fixed command id. Menus and items belong to the
// toolkit once inserted; the pointers here do not own them.
class OneP_BrickChoiceMenusBar {
 public:
  OneP_BrickChoiceMenusBar();

  wxMenu* getBrickChoiceMenu() const { return brickChoiceMenu; }

  // Every brick item but the bonus coin's.
  void enableAllMenuItems(bool enable);
  void enableGenericBrickItems(bool enable);
  void enableRichBricksItems(bool enable);
  void enableGiftBricksItem(bool enable);
  void enableTenPointsBricksItem(bool enable);
  void enableHardBricksItem(bool enable);
  void enableIceBricksItem(bool enable);
  void enableHellBricksItem(bool enable);

 private:
  void enableCategoryItems(std::size_t category, bool enable);

  wxMenu* brickChoiceMenu;
  // Indexed by category number, like categoryItems.
  std::vector<wxMenu*> categoryMenus;
  std::vector<std::vector<wxMenuItem*>> categoryItems;
  wxMenuItem* bonusCoinItem;
};

#endif
