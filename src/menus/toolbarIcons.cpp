#include "menus/toolbarIcons.h"

#include <array>
#include <cstddef>

namespace {

const char* const ShiftUpIconPath = "textures/editor/toolbar/shiftUpButton.png";
const char* const ShiftDownIconPath = "textures/editor/toolbar/shiftDownButton.png";

struct ToolEntry {
  int id;
  const char* label;
};

constexpr std::array<ToolEntry, 6> Tools = {{{401, "Shift up grid"},
                                             {400, "Shift down grid"},
                                             {410, "Previous brick category"},
                                             {411, "Next brick category"},
                                             {412, "Previous brick sub-category"},
                                             {413, "Next brick sub-category"}}};

}  // namespace

// A missing icon file leaves its bitmap invalid (the toolkit logs the failed load through
// wxLog, no dialog); wxGTK takes a tool with an invalid bitmap without complaint, so the tool
// is added all the same and shows no image.
ToolbarIcons::ToolbarIcons(wxFrame* frame)
    : shiftUpIcon(ShiftUpIconPath, wxBITMAP_TYPE_PNG),
      shiftDownIcon(ShiftDownIconPath, wxBITMAP_TYPE_PNG),
      brickStepIcons{wxBitmap("textures/editor/toolbar/categoryMinus.png", wxBITMAP_TYPE_PNG),
                     wxBitmap("textures/editor/toolbar/categoryPlus.png", wxBITMAP_TYPE_PNG),
                     wxBitmap("textures/editor/toolbar/subCatMinus.png", wxBITMAP_TYPE_PNG),
                     wxBitmap("textures/editor/toolbar/subCatPlus.png", wxBITMAP_TYPE_PNG)},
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
