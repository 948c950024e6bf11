/*
 * Hangs the File and Tools menus, already built as members, into a new bar.
 */
#include "menus/menusBar.h"

MenusBar::MenusBar() : menuBar(new wxMenuBar()) {
  menuBar->Append(fileMenuComponents.getFileMenu(), "&File");
  menuBar->Append(toolsMenusBar.getToolsMenu(), "&Tools");
}
