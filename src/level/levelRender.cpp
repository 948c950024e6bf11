#include "level/levelRender.h"

#include <stdexcept>
#include <string>

namespace level {

LevelRenderer::LevelRenderer(const BrickPacks& packs) : images_(packs.images) {}

Picture LevelRenderer::render(const GridData& grid, const Overlay& overlay) const {
  return drawPicture(CAIRO_FORMAT_RGB24, static_cast<int>(grid.width()) * CellPixels,
                     static_cast<int>(grid.height()) * CellPixels, "draw the level",
                     [&](cairo_t* cr) {
                       draw(cr, grid);
                       if (overlay) overlay(cr);
                     });
}

void LevelRenderer::draw(cairo_t* cr, const GridData& grid) const {
  cairo_save(cr);
  setColour(cr, PanelBackground);
  cairo_rectangle(cr, 0, 0, static_cast<double>(grid.width()) * CellPixels,
                  static_cast<double>(grid.height()) * CellPixels);
  cairo_fill(cr);
  cairo_restore(cr);
  // Row by row, left to right, as the panel paints: an image wider than its cell is covered by
  // the cells drawn after it.
  for (std::uint64_t row = 0; row < grid.height(); ++row) {
    for (std::uint64_t column = 0; column < grid.width(); ++column) {
      drawBrick(cr, grid.getData(column, row), static_cast<int>(column) * CellPixels,
                static_cast<int>(row) * CellPixels);
    }
  }
}

void LevelRenderer::drawBrick(cairo_t* cr, const BrickData& brick, int x, int y) const {
  if (brick.category == 0) return;
  if (brick.category > images_.size() || brick.subCategory >= images_[brick.category - 1].size()) {
    drawErrorMarker(cr, x, y);
    return;
  }
  const BrickImage* image = images_[brick.category - 1][brick.subCategory].get();
  if (image == nullptr) return;
  if (image->picture.empty()) {
    throw std::runtime_error("cannot draw brick " + std::to_string(brick.category) + ":" +
                             std::to_string(brick.subCategory) + ": " + image->name + " " +
                             image->failure);
  }
  // The toolkit paints a bitmap with alpha as a premultiplied surface, OVER, unfiltered.
  cairo_save(cr);
  cairo_set_source_surface(cr, image->picture.surface(), x, y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

void drawErrorMarker(cairo_t* cr, int x, int y) {
  // The editor asks for a 47 x 47 ellipse at (x, y) with the default pen (black, one pixel)
  // and brush (white). The toolkit fills and then strokes the ellipse's path with its origin
  // shifted by half a pixel, which centres a one-pixel outline on pixel centres.
  constexpr double Size = CellPixels - 1;
  constexpr double Pi = 3.14159265358979323846;
  cairo_save(cr);
  cairo_translate(cr, 0.5, 0.5);
  cairo_new_path(cr);
  cairo_arc(cr, x + Size / 2, y + Size / 2, Size / 2, 0, 2 * Pi);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace level
