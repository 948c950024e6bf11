#ifndef QUELLON_MENUS_BRICKCHOICEMENUSBAR_H
#define QUELLON_MENUS_BRICKCHOICEMENUSBAR_H

#include <wx/menu.h>

#include <vector>

// The brick catalogue as menus: nine category sub-menus ("No brick" empty), 35 items with
// fixed command ids. Menus and items belong to the toolkit once inserted; the pointers here
// do not own them.
class OneP_BrickChoiceMenusBar {
 public:
  OneP_BrickChoiceMenusBar();

  wxMenu* getBrickChoiceMenu() const { return brickChoiceMenu; }

  void enableAllMenuItems(bool enable);
  void enableGenericBrickItems(bool enable);
  void enableRichBricksItems(bool enable);
  void enableGiftBricksItem(bool enable);
  void enableTenPointsBricksItem(bool enable);
  void enableHardBricksItem(bool enable);
  void enableIceBricksItem(bool enable);
  void enableHellBricksItem(bool enable);

 private:
  void createBricksCatMenu();
  void createGenericBrickItems();
  void createRichBricks();
  void createGiftBricks();
  void createHardBricks();
  void createTenPtsBricks();
  void createIceBricks();
  void createHellBricks();

  void appendGenericBrickToGenCat();
  void appendRichBricksToUpperCat();
  void appendGiftBricksToBrickCat();
  void appendTenPointsBricksToBrickCat();
  void appendHardBricksToBrickCat();
  void appendIceBricksToBrickCat();
  void appendHellBricksToBrickCat();
  void appendBrickCatToBrickChoice();

  wxMenu* brickChoiceMenu;
  std::vector<wxMenu*> categoryMenus;
  std::vector<wxMenuItem*> genericBrickItems;
  std::vector<wxMenuItem*> richBrickItems;
  wxMenuItem* bonusCoinItem;
  std::vector<wxMenuItem*> giftBrickItems;
  std::vector<wxMenuItem*> tenPointsBrickItems;
  std::vector<wxMenuItem*> hardBrickItems;
  std::vector<wxMenuItem*> iceBrickItems;
  std::vector<wxMenuItem*> hellBrickItems;
};

#endif
