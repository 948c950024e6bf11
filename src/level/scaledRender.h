#ifndef QUELLON_LEVEL_SCALEDRENDER_H
#define QUELLON_LEVEL_SCALEDRENDER_H

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "data/brickData.h"
#include "data/data.h"
#include "level/brickPacks.h"
#include "level/levelRender.h"
#include "level/picture.h"

namespace level {

// Pictures of levels drawn at fewer pixels a cell than the grid panel's, looking as the panel's
// picture scaled down to that size (scalePicture) looks, without drawing that picture: each
// brick's own picture (its image, or the error marker) is drawn by LevelRenderer at full size,
// scaled once with scalePicture the first time a level needs it, and painted by the panel's
// rules: the background, then every cell row by row, OVER, from the cell's top-left corner.
// The pictures differ from the scaled full-size ones only where the scaling of the whole
// picture blends a cell's edge with its neighbour.
class ScaledRenderer {
 public:
  // Shares the packs' decoded images (the packs may go); `cellPixels` is clamped to 1 to
  // CellPixels. Decodes and scales nothing yet.
  ScaledRenderer(const BrickPacks& packs, int cellPixels);

  int cellPixels() const { return cellPixels_; }

  // Scales the grid's bricks not scaled yet. Throws std::runtime_error as LevelRenderer::render
  // does for a brick whose image cannot be drawn; the bricks scaled so far stay kept, so the
  // renderer may be used again.
  void prepare(const GridData& grid) const;
  // The grid at cellPixels() a cell, opaque, prepared first (and throwing as prepare does).
  // Once a grid is prepared, its render only reads the renderer: several threads may render
  // prepared grids at once while one other thread prepares more.
  Picture render(const GridData& grid) const;

 private:
  // The scaled picture of a brick the grid holds (null for an empty cell or an image that
  // draws nothing), made the first time.
  cairo_surface_t* scaled(const BrickData& brick) const;
  Picture scaledOf(const BrickData& brick, int width, int height) const;

  LevelRenderer full_;
  std::vector<std::vector<std::shared_ptr<const BrickImage>>> images_;
  int cellPixels_;
  // Same shape as `images_`: each brick's scaled picture once made (an empty one for an image
  // that draws nothing), owned by `byImage_`, `marker_` or `nothing_`.
  mutable std::vector<std::vector<const Picture*>> scaled_;
  // Each image file's scaled picture, made once however many bricks share the file: a tree
  // may name one large image on thousands of lines.
  mutable std::map<const BrickImage*, Picture> byImage_;
  // The error marker's, shared by every brick the packs do not hold.
  mutable std::optional<Picture> marker_;
  const Picture nothing_;
};

}  // namespace level

#endif
