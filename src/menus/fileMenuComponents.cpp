#include "menus/fileMenuComponents.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<int, const char*>, 3> FileItems = {
    {{201, "Open 'One player' grid file"},
     {202, "Save as 'One player' grid file"},
     {203, "Save 'one player grid' to same file"}}};

}  // namespace

FileMenuComponents::FileMenuComponents() : fileMenu(new wxMenu(0L)) {
  for (const auto& [id, label] : FileItems) {
    fileItems.push_back(new wxMenuItem(fileMenu, id, label, wxEmptyString, wxITEM_NORMAL, nullptr));
  }
  appendMenuItems();
}

void FileMenuComponents::appendMenuItems() {
  for (wxMenuItem* item : fileItems) fileMenu->Append(item);
}
