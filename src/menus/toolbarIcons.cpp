#include "menus/toolbarIcons.h"

#include <array>
#include <cstddef>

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

}  // namespace

// A missing or unreadable icon file leaves its bitmap invalid (the toolkit logs a failed load
// through wxLog, no dialog; a pipe or a device is not opened at all); wxGTK takes a tool with an
// invalid bitmap without complaint, so the tool is added all the same and shows no image.
ToolbarIcons::ToolbarIcons(wxFrame* frame)
    : shiftUpIcon(pngfile::loadBitmap(ShiftUpIconPath)),
      shiftDownIcon(pngfile::loadBitmap(ShiftDownIconPath)),
      brickStepIcons{pngfile::loadBitmap("textures/editor/toolbar/categoryMinus.png"),
                     pngfile::loadBitmap("textures/editor/toolbar/categoryPlus.png"),
                     pngfile::loadBitmap("textures/editor/toolbar/subCatMinus.png"),
                     pngfile::loadBitmap("textures/editor/toolbar/subCatPlus.png")},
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
