#ifndef QUELLON_LEVEL_LEVELRENDER_H
#define QUELLON_LEVEL_LEVELRENDER_H

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/brickData.h"
#include "data/data.h"
#include "data/gridGeometry.h"
#include "level/brickPacks.h"
#include "level/picture.h"

// Pictures of levels drawn without any display, pixel for pixel as the editor's grid panel
// shows them: the editor's toolkit draws through cairo too, and the same operations are made
// here on an image surface.
namespace level {

// The grid panel's cell size and background colour (0xRRGGBB).
inline constexpr int CellPixels = grid::CellPixels;
inline constexpr std::uint32_t PanelBackground = grid::BackgroundColour;

class LevelRenderer {
 public:
  // Shares the packs' decoded images (the packs may go); one not decoded yet is decoded the first
  // time it is drawn (loadBrickPacks). An image that draws nothing on purpose (see
  // BrickPacks::images) keeps its sub-category and draws nothing.
  explicit LevelRenderer(const BrickPacks& packs);

  // Drawing laid over a level's picture, on the context that drew it.
  using Overlay = std::function<void(cairo_t*)>;

  // A picture of the grid at 48 pixels per cell (960 x 720 for the editor's grid), opaque;
  // `overlay`, when given, is drawn over it before the picture is finished.
  Picture render(const GridData& grid, const Overlay& overlay = nullptr) const;
  // Paints the background and every cell on a context whose origin is the grid's top-left.
  void draw(cairo_t* cr, const GridData& grid) const;
  // One brick with its top-left corner at (x, y): its image unscaled, the editor's error
  // marker for a brick the packs do not hold, nothing for an empty cell. Throws
  // std::runtime_error naming the brick and the image when its image cannot be drawn (it does
  // not decode whole, or did not fit the memory budget): a picture is never left silently
  // without a brick.
  void drawBrick(cairo_t* cr, const BrickData& brick, int x, int y) const;

 private:
  std::vector<std::vector<std::shared_ptr<const BrickImage>>> images_;
};

// The marker the editor draws for a brick without an image: a white disc with a thin black
// outline, touching exactly the 48 x 48 cell whose top-left corner is (x, y).
void drawErrorMarker(cairo_t* cr, int x, int y);

}  // namespace level

#endif
