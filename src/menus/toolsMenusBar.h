/*
 * Keeps the Tools menu and the brick choice menus nested in it, which callers reach to switch
 * brick items; it frees no menu.
 */
#ifndef QUELLON_MENUS_TOOLSMENUSBAR_H
#define QUELLON_MENUS_TOOLSMENUSBAR_H

#include <wx/menu.h>

#include "menus/brickChoiceMenusBar.h"

class ToolsMenusBar {
 public:
  ToolsMenusBar();
  wxMenu* getToolsMenu() const { return toolsMenu; }
  OneP_BrickChoiceMenusBar& getBrickChoiceMenus() { return brickChoiceMenus; }

 private:
  wxMenu* toolsMenu;
  wxMenu* onePlayerMenu;
  OneP_BrickChoiceMenusBar brickChoiceMenus;
};

#endif
