#ifndef QUELLON_LEVEL_LEVELRENDER_H
#define QUELLON_LEVEL_LEVELRENDER_H

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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
  // Keeps the packs' image files (a copy: the packs may go); decodes none of them. Each image is
  // decoded when it is first drawn, once: a regular file of at most packlist::MaxImageBytes
  // whose header declares at most MaxImageSide pixels each way. Any other image keeps its
  // sub-category and draws nothing, as an image that does not decode in the editor.
  explicit LevelRenderer(const BrickPacks& packs);

  // Drawing laid over a level's picture, on the context that drew it.
  using Overlay = std::function<void(cairo_t*)>;

  // A picture of the grid at 48 pixels per cell (960 x 720 for the editor's grid), opaque;
  // `overlay`, when given, is drawn over it before the picture is finished.
  Picture render(const GridData& grid, const Overlay& overlay = nullptr) const;
  // Paints the background and every cell on a context whose origin is the grid's top-left.
  void draw(cairo_t* cr, const GridData& grid) const;
  // One brick with its top-left corner at (x, y): its image unscaled, the editor's error
  // marker for a brick the packs do not hold, nothing for an empty cell.
  void drawBrick(cairo_t* cr, const BrickData& brick, int x, int y) const;

 private:
  // The image of a sub-category the packs hold, decoded on the first call.
  const Picture& image(std::size_t category, std::size_t subCategory) const;

  std::vector<std::vector<std::filesystem::path>> files_;
  // Same shape as files_; an image is set once decoded (an empty picture when it draws nothing).
  mutable std::vector<std::vector<std::optional<Picture>>> images_;
};

// The picture of an image file as LevelRenderer decodes it (see there); empty when it draws
// nothing.
Picture decodeImageFile(const std::filesystem::path& file);

// The marker the editor draws for a brick without an image: a white disc with a thin black
// outline, touching exactly the 48 x 48 cell whose top-left corner is (x, y).
void drawErrorMarker(cairo_t* cr, int x, int y);

}  // namespace level

#endif
