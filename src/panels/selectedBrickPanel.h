#ifndef QUELLON_PANELS_SELECTEDBRICKPANEL_H
#define QUELLON_PANELS_SELECTEDBRICKPANEL_H

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdint>

#include "data/brickData.h"
#include "data/positionTypes.h"
#include "textures/bricksTextures.h"

// Owns and shows the brick the user paints next. The brick keeps its address for the panel's
// life: the grid panel holds a reference to it.
class SelectedBrickPanel : public wxPanel {
 public:
  // `textures` must outlive the panel.
  SelectedBrickPanel(wxFrame* parent, OnePBricksTextures& textures);
  ~SelectedBrickPanel() override = default;

  void drawSelectedBrick(wxPaintEvent& event);
  const BrickData& getBrick() const { return brick; }
  BrickData& getBrick() { return brick; }
  // No check of any kind: a brick the store does not hold shows the error marker.
  void setSelectedBrick(std::uint32_t category, std::uint32_t subCategory);

  // Steps within the categories and sub-categories the store holds; no wrap-around. A refused
  // step changes nothing and does not repaint.
  void previousCategory();
  void nextCategory();
  void previousSubCategory();
  void nextSubCategory();

 private:
  BrickData brick;
  Offset brickPosition;
  OnePBricksTextures& textures;
};

#endif
