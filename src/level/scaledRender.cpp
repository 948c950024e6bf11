#include "level/scaledRender.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace level {

namespace {

// A colour byte times an alpha byte, rounded as pixman rounds it.
inline std::uint32_t timesAlpha(std::uint32_t colour, std::uint32_t alpha) {
  const std::uint32_t product = colour * alpha + 0x80;
  return (product + (product >> 8)) >> 8;
}

// Paints the ARGB32 surface `source` OVER the picture with its top-left corner at (x, y),
// clipped to the picture: the pixels cairo_paint gives with a NEAREST filter at whole pixels
// (pixman's OVER, byte by byte, RGB24's unused byte too), without a context per brick.
void paintOver(const Picture& picture, cairo_surface_t* source, int x, int y) {
  const int width = std::min(cairo_image_surface_get_width(source), picture.width() - x);
  const int height = std::min(cairo_image_surface_get_height(source), picture.height() - y);
  if (width <= 0 || height <= 0) return;
  const unsigned char* const from = cairo_image_surface_get_data(source);
  const std::ptrdiff_t fromStride = cairo_image_surface_get_stride(source);
  unsigned char* const to =
      cairo_image_surface_get_data(picture.surface()) +
      static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(picture.surface()) +
      std::ptrdiff_t{4} * x;
  const std::ptrdiff_t toStride = cairo_image_surface_get_stride(picture.surface());
  for (int row = 0; row < height; ++row) {
    const unsigned char* const in = from + row * fromStride;
    unsigned char* const out = to + row * toStride;
    for (int column = 0; column < width; ++column) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, in + 4 * column, sizeof pixel);
      const std::uint32_t alpha = pixel >> 24;
      if (alpha != 0xff) {
        if (pixel == 0) continue;
        std::uint32_t below = 0;
        std::memcpy(&below, out + 4 * column, sizeof below);
        std::uint32_t blended = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const std::uint32_t sum =
              (pixel >> shift & 0xff) + timesAlpha(below >> shift & 0xff, 0xff - alpha);
          blended |= std::min<std::uint32_t>(sum, 0xff) << shift;
        }
        pixel = blended;
      }
      std::memcpy(out + 4 * column, &pixel, sizeof pixel);
    }
  }
}

}  // namespace

ScaledRenderer::ScaledRenderer(const BrickPacks& packs, int cellPixels)
    : full_(packs), images_(packs.images), cellPixels_(std::clamp(cellPixels, 1, CellPixels)) {
  scaled_.resize(images_.size());
  for (std::size_t category = 0; category < images_.size(); ++category)
    scaled_[category].assign(images_[category].size(), nullptr);
}

void ScaledRenderer::prepare(const GridData& grid) const {
  for (std::uint64_t row = 0; row < grid.height(); ++row)
    for (std::uint64_t column = 0; column < grid.width(); ++column)
      scaled(grid.getData(column, row));
}

Picture ScaledRenderer::render(const GridData& grid) const {
  const int columns = static_cast<int>(grid.width());
  const int rows = static_cast<int>(grid.height());
  Picture picture = drawPicture(CAIRO_FORMAT_RGB24, columns * cellPixels_, rows * cellPixels_,
                                "draw the level", [](cairo_t* cr) {
                                  setColour(cr, PanelBackground);
                                  cairo_paint(cr);
                                });
  // Row by row, left to right, as LevelRenderer::draw paints.
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      cairo_surface_t* const brick = scaled(grid.getData(column, row));
      if (brick != nullptr) paintOver(picture, brick, column * cellPixels_, row * cellPixels_);
    }
  }
  cairo_surface_mark_dirty(picture.surface());
  return picture;
}

cairo_surface_t* ScaledRenderer::scaled(const BrickData& brick) const {
  if (brick.category == 0) return nullptr;
  if (brick.category > images_.size() || brick.subCategory >= images_[brick.category - 1].size()) {
    if (!marker_) marker_ = scaledOf(brick, CellPixels, CellPixels);
    return marker_->surface();
  }
  const Picture*& slot = scaled_[brick.category - 1][brick.subCategory];
  if (slot == nullptr) {
    const BrickImage* const image = images_[brick.category - 1][brick.subCategory].get();
    if (image == nullptr) {
      slot = &nothing_;
    } else {
      auto known = byImage_.find(image);
      if (known == byImage_.end()) {
        // An image that does not decode has no size: drawing it throws, naming it.
        known = byImage_
                    .emplace(image, scaledOf(brick, std::max(image->picture.width(), 1),
                                             std::max(image->picture.height(), 1)))
                    .first;
      }
      slot = &known->second;
    }
  }
  return slot->surface();
}

Picture ScaledRenderer::scaledOf(const BrickData& brick, int width, int height) const {
  // Drawn over transparency on whole cells, the brick's picture scales as its cells of the
  // full-size picture do, by exactly cellPixels / CellPixels, and then composes over whatever it
  // is painted on as the full-size drawing does: premultiplied pixels average linearly.
  const auto wholeCells = [](int pixels) { return (pixels + CellPixels - 1) / CellPixels; };
  const Picture whole = drawPicture(CAIRO_FORMAT_ARGB32, wholeCells(width) * CellPixels,
                                    wholeCells(height) * CellPixels, "draw a brick",
                                    [&](cairo_t* cr) { full_.drawBrick(cr, brick, 0, 0); });
  return scalePicture(whole, std::max(wholeCells(width), wholeCells(height)) * cellPixels_);
}

}  // namespace level
