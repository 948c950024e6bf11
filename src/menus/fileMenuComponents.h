/*
 * Keeps the File menu and its items, which belong to the toolkit once inserted and are not freed
 * here.
 */
#ifndef QUELLON_MENUS_FILEMENUCOMPONENTS_H
#define QUELLON_MENUS_FILEMENUCOMPONENTS_H

#include <wx/menu.h>

#include <vector>

class FileMenuComponents {
 public:
  FileMenuComponents();
  void appendMenuItems();
  wxMenu* getFileMenu() const { return fileMenu; }

 private:
  wxMenu* fileMenu;
  std::vector<wxMenuItem*> fileItems;
};

#endif
