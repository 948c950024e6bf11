#include "gridTool/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "data/displayName.h"
#include "data/safeFile.h"
#include "gridTool/commands.h"
#include "gridTool/levelCheck.h"

namespace gridtool {

namespace {

// The picture drawn at width x height with cairo's GOOD filter, which downscales by area
// averaging (pixman's separable box convolution) where BILINEAR would sample a few pixels and
// alias the brick art.
Picture drawScaled(const Picture& picture, int width, int height) {
  return drawPicture(cairo_image_surface_get_format(picture.surface()), width, height,
                     "scale the picture", [&](cairo_t* cr) {
                       // Each side's own factor, so that the rounded size is covered exactly.
                       cairo_scale(cr, static_cast<double>(width) / picture.width(),
                                   static_cast<double>(height) / picture.height());
                       cairo_set_source_surface(cr, picture.surface(), 0, 0);
                       cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                       cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                       cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                       cairo_paint(cr);
                     });
}

}  // namespace

Picture scalePicture(const Picture& picture, int size) {
  if (picture.empty()) throw std::runtime_error("cannot scale an empty picture");
  const int width = picture.width();
  const int height = picture.height();
  const int longer = std::max(width, height);
  const double scale = longer > size ? static_cast<double>(std::max(size, 1)) / longer : 1.0;
  const int newWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int newHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
  if (newWidth == width && newHeight == height) return drawScaled(picture, width, height);
  // Exact halvings first: cairo averages each 2 x 2 block about twenty times faster than it
  // convolves at any other factor, and the last step then works on a smaller picture.
  Picture halved;
  const Picture* source = &picture;
  while (source->width() % 2 == 0 && source->height() % 2 == 0 && source->width() / 2 >= newWidth &&
         source->height() / 2 >= newHeight) {
    halved = drawScaled(*source, source->width() / 2, source->height() / 2);
    source = &halved;
  }
  if (source->width() == newWidth && source->height() == newHeight) return halved;
  return drawScaled(*source, newWidth, newHeight);
}

int runThumbnail(const ThumbnailOptions& options, const Context& context) {
  std::ostream& err = context.err;
  if (outputIsAnInput(options.output, {options.input}, err)) return ExitUsage;
  const Level level = readLevel(options.input);
  if (!level.opened) {
    std::string reason = "the file cannot be read";
    for (const Problem& problem : level.problems)
      if (problem.code == Code::CannotOpen) reason = problem.message;
    err << ProgramName << ": error: no thumbnail of " << displayName(options.input) << ": "
        << reason << '\n';
    return ExitUsage;
  }
  std::string png;
  try {
    std::optional<LevelRenderer> own;
    const Picture thumbnail =
        scalePicture(rendererFor(context, own).render(level.grid),
                     std::clamp(options.size, MinThumbnailSize, MaxThumbnailSize));
    if (options.output == "-") {
      return writePicture(options.output, thumbnail, context.out, err) ? ExitSuccess : ExitUsage;
    }
    png = thumbnail.png();
  } catch (const std::runtime_error& error) {
    err << ProgramName << ": error: no thumbnail of " << displayName(options.input) << ": "
        << error.what() << '\n';
    return ExitUsage;
  }
  // Into the named file itself: a thumbnail service makes the file, runs the thumbnailer and
  // reads the picture through the descriptor it holds, so a new file renamed over the name
  // would leave it reading its own empty file.
  try {
    safefile::writeInPlace(options.output, png);
    return ExitSuccess;
  } catch (const std::exception& error) {
    err << ProgramName << ": error: cannot write " << quotedName(options.output) << ": "
        << error.what() << '\n';
    return ExitUsage;
  }
}

}  // namespace gridtool
