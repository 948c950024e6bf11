#include "menus/toolbarIcons.h"

#include <array>
#include <cstddef>
#include <optional>

#include "menus/commandIds.h"
#include "textures/pngFile.h"

namespace {

const char* const ShiftUpIconPath = "textures/editor/toolbar/shiftUpButton.png";
const char* const ShiftDownIconPath = "textures/editor/toolbar/shiftDownButton.png";

struct ToolEntry {
  int id;
  const char* label;
};

constexpr std::array<ToolEntry, 6> Tools = {
    {{commandids::ShiftUpGrid, "Shift up grid"},
     {commandids::ShiftDownGrid, "Shift down grid"},
     {commandids::PreviousCategory, "Previous brick category"},
     {commandids::NextCategory, "Next brick category"},
     {commandids::PreviousSubCategory, "Previous brick sub-category"},
     {commandids::NextSubCategory, "Next brick sub-category"}}};

// wxGTK reads a bitmap file through GdkPixbuf, which first loads the whole shared MIME database
// to sniff the file's type: a quarter of the toolbar's building time. A PNG file that the
// toolkit's own PNG reader takes whole (colour and alpha, no mask colour) gives the same
// pixels without that. Anything else, a missing file included, goes the toolkit's usual way,
// which logs its failures as before.
wxBitmap loadIcon(const char* path) {
  const std::optional<wxImage> image = pngfile::decodeQuietly(path);
  if (image && !image->HasMask()) return wxBitmap(*image);
  return wxBitmap(path, wxBITMAP_TYPE_PNG);
}

}  // namespace

// A missing icon file leaves its bitmap invalid (the toolkit logs the failed load through
// wxLog, no dialog); wxGTK takes a tool with an invalid bitmap without complaint, so the tool
// is added all the same and shows no image.
ToolbarIcons::ToolbarIcons(wxFrame* frame)
    : shiftUpIcon(loadIcon(ShiftUpIconPath)),
      shiftDownIcon(loadIcon(ShiftDownIconPath)),
      brickStepIcons{loadIcon("textures/editor/toolbar/categoryMinus.png"),
                     loadIcon("textures/editor/toolbar/categoryPlus.png"),
                     loadIcon("textures/editor/toolbar/subCatMinus.png"),
                     loadIcon("textures/editor/toolbar/subCatPlus.png")},
      toolbar(new wxToolBar(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL)) {
  const std::array<const wxBitmap*, 6> icons = {&shiftUpIcon,       &shiftDownIcon,
                                                &brickStepIcons[0], &brickStepIcons[1],
                                                &brickStepIcons[2], &brickStepIcons[3]};
  for (std::size_t i = 0; i < Tools.size(); ++i) {
    toolbar->AddTool(Tools[i].id, Tools[i].label, *icons[i], wxNullBitmap, wxITEM_NORMAL,
                     Tools[i].label, wxEmptyString, nullptr);
  }
  toolbar->Realize();
}
