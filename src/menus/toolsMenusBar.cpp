/*
 * Nests the brick choice menu in the one player menu and that in the Tools menu, from the inside
 * out; each item takes over its sub-menu.
 */
#include "menus/toolsMenusBar.h"

ToolsMenusBar::ToolsMenusBar() : toolsMenu(new wxMenu(0L)), onePlayerMenu(new wxMenu(0L)) {
  onePlayerMenu->Append(new wxMenuItem(onePlayerMenu, wxID_ANY, "Brick choice", wxEmptyString,
                                       wxITEM_NORMAL, brickChoiceMenus.getBrickChoiceMenu()));
  toolsMenu->Append(new wxMenuItem(toolsMenu, wxID_ANY, "One player menu", wxEmptyString,
                                   wxITEM_NORMAL, onePlayerMenu));
}
