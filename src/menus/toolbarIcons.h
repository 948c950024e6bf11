#ifndef QUELLON_MENUS_TOOLBARICONS_H
#define QUELLON_MENUS_TOOLBARICONS_H

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/toolbar.h>

#include <vector>

// Loads the six icons (relative to the working directory) and builds the toolbar as a child
// of the frame; the frame owns the toolbar window, the pointer here does not.
class ToolbarIcons {
 public:
  explicit ToolbarIcons(wxFrame* frame);
  wxToolBar* getToolbar() const { return toolbar; }

 private:
  wxBitmap shiftUpIcon;
  wxBitmap shiftDownIcon;
  std::vector<wxBitmap> brickStepIcons;
  wxToolBar* toolbar;
};

#endif
