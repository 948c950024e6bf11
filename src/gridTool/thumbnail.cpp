#include "gridTool/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/displayName.h"
#include "gridTool/commands.h"
#include "gridTool/levelCheck.h"

namespace gridtool {

Picture scalePicture(const Picture& picture, int size) {
  if (picture.empty()) throw std::runtime_error("cannot scale an empty picture");
  const int width = picture.width();
  const int height = picture.height();
  const int longer = std::max(width, height);
  const double scale = longer > size ? static_cast<double>(std::max(size, 1)) / longer : 1.0;
  const int newWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int newHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
  const cairo_format_t format = cairo_image_surface_get_format(picture.surface());
  Picture scaled(cairo_image_surface_create(format, newWidth, newHeight));
  if (scaled.empty()) throw std::runtime_error("cannot make a picture of the level");
  cairo_t* cr = cairo_create(scaled.surface());
  // Each side's own factor, so that the rounded size is covered exactly.
  cairo_scale(cr, static_cast<double>(newWidth) / width, static_cast<double>(newHeight) / height);
  cairo_set_source_surface(cr, picture.surface(), 0, 0);
  // GOOD downscales with a box filter over every source pixel (pixman's separable
  // convolution), where BILINEAR would sample only a few and alias the brick art.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(scaled.surface());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot scale the picture: ") +
                             cairo_status_to_string(status));
  }
  return scaled;
}

int runThumbnail(const ThumbnailOptions& options, const BrickPacks& packs, std::ostream& out,
                 std::ostream& err) {
  const Level level = readLevel(options.input);
  if (!level.opened) {
    std::string reason = "the file cannot be read";
    for (const Problem& problem : level.problems)
      if (problem.code == Code::CannotOpen) reason = problem.message;
    err << "quellon-grid: error: no thumbnail of " << displayName(options.input) << ": " << reason
        << '\n';
    return ExitUsage;
  }
  try {
    const LevelRenderer renderer(packs);
    const Picture thumbnail = scalePicture(
        renderer.render(level.grid), std::clamp(options.size, MinThumbnailSize, MaxThumbnailSize));
    return writePicture(options.output, thumbnail, out, err) ? ExitSuccess : ExitUsage;
  } catch (const std::runtime_error& error) {
    err << "quellon-grid: error: no thumbnail of " << displayName(options.input) << ": "
        << error.what() << '\n';
    return ExitUsage;
  }
}

}  // namespace gridtool
