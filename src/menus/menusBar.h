#ifndef QUELLON_MENUS_MENUSBAR_H
#define QUELLON_MENUS_MENUSBAR_H

#include <wx/menu.h>

#include "menus/fileMenuComponents.h"
#include "menus/toolsMenusBar.h"

// Builds the menu bar; the frame takes it over when it attaches it. Deletes no toolkit object.
class MenusBar {
 public:
  MenusBar();
  wxMenuBar* getMenuBar() const { return menuBar; }
  ToolsMenusBar& getToolsMenusBar() { return toolsMenusBar; }

 private:
  wxMenuBar* menuBar;
  FileMenuComponents fileMenuComponents;
  ToolsMenusBar toolsMenusBar;
};

#endif
