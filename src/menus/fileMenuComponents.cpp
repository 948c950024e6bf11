/*
 * Builds the File menu in two steps: items are made from a table of ids and labels, then appended
 * in the table's order, which is the order the user sees.
 */
#include "menus/fileMenuComponents.h"

#include <array>
#include <utility>

#include "menus/commandIds.h"

namespace {

const std::array<std::pair<int, const char*>, 3> FileItems = {
    {{commandids::OpenGrid, "Open 'One player' grid file"},
     {commandids::SaveGridAs, "Save as 'One player' grid file"},
     {commandids::SaveGridToSameFile, "Save 'one player grid' to same file"}}};

}  // namespace

FileMenuComponents::FileMenuComponents() : fileMenu(new wxMenu(0L)) {
  for (const auto& [id, label] : FileItems) {
    fileItems.push_back(new wxMenuItem(fileMenu, id, label, wxEmptyString, wxITEM_NORMAL, nullptr));
  }
  appendMenuItems();
}

// Already called by the constructor; an item may be inserted only once.
void FileMenuComponents::appendMenuItems() {
  for (wxMenuItem* item : fileItems) fileMenu->Append(item);
}
