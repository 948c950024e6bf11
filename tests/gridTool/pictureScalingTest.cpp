// Pictures scaled down as cairo's GOOD filter scales them, step by step: exact halvings while
// they fit, then one last step; the halvings are made without cairo and must give its pixels.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "level/picture.h"

namespace {

// A picture of varied pixels; with alpha, premultiplied as cairo holds them.
level::Picture noise(cairo_format_t format, int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  // The pixels go straight into the surface's memory, not through drawing calls, so the flush
  // before the first write and the mark-dirty after the last one are both needed: without them
  // cairo may work from a stale view of the surface.
  return level::drawPicture(format, width, height, "draw", [&](cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t pixel = random();
        if (format == CAIRO_FORMAT_ARGB32) {
          const std::uint32_t alpha = pixel >> 24;
          // Each colour is multiplied by alpha / 255 and rounded down, so none exceeds its alpha,
          // as a premultiplied pixel requires. The pixel 0x80ff4000 has alpha 128, so red 255
          // becomes 128, green 64 becomes 32 and the result is 0x80802000.
          pixel = alpha << 24 | ((pixel >> 16 & 0xff) * alpha / 255) << 16 |
                  ((pixel >> 8 & 0xff) * alpha / 255) << 8 | (pixel & 0xff) * alpha / 255;
        }
        // Rows are a stride apart, which may be more than 4 * width bytes. An RGB24 pixel keeps
        // its random top byte here.
        std::memcpy(data + y * cairo_image_surface_get_stride(target) + 4 * x, &pixel, 4);
      }
    }
    cairo_surface_mark_dirty(target);
  });
}

// One step as cairo's GOOD filter takes it.
level::Picture cairoScaled(const level::Picture& picture, int width, int height) {
  return level::drawPicture(cairo_image_surface_get_format(picture.surface()), width, height,
                            "scale", [&](cairo_t* cr) {
                              // The scale must be set before the source: cairo fixes a source to
                              // the coordinates in force when it is set. For 960 to 480 the factor
                              // is 0.5.
                              cairo_scale(cr, static_cast<double>(width) / picture.width(),
                                          static_cast<double>(height) / picture.height());
                              cairo_set_source_surface(cr, picture.surface(), 0, 0);
                              cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                              // Samples past the border repeat the edge pixels; otherwise the
                              // outermost rows and columns would blend with transparency.
                              cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                              cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                              cairo_paint(cr);
                            });
}

// The expected picture is built one cairo call per listed step, each from the result before it.
// 960 x 720 to 128 halves to 480 and 240; the next halving, 120, would fall below 128, so the last
// step goes from 240 straight to 128.
TEST(PictureScaling, EveryStepGivesCairosPixels) {
  const struct {
    cairo_format_t format;
    int width;
    int height;
    int size;
    // The sizes of cairo's steps, the last one the result.
    std::vector<std::pair<int, int>> steps;
  } cases[] = {
      {CAIRO_FORMAT_RGB24, 960, 720, 128, {{480, 360}, {240, 180}, {128, 96}}},
      {CAIRO_FORMAT_RGB24, 960, 720, 240, {{480, 360}, {240, 180}}},
      {CAIRO_FORMAT_RGB24, 960, 720, 320, {{480, 360}, {320, 240}}},
      {CAIRO_FORMAT_RGB24, 6, 4, 3, {{3, 2}}},
      {CAIRO_FORMAT_RGB24, 20, 15, 16, {{16, 12}}},
      {CAIRO_FORMAT_ARGB32, 48, 48, 12, {{24, 24}, {12, 12}}},
      {CAIRO_FORMAT_ARGB32, 96, 48, 20, {{48, 24}, {24, 12}, {20, 10}}},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " to " +
                 std::to_string(c.size) + (c.format == CAIRO_FORMAT_ARGB32 ? ", alpha" : ""));
    const level::Picture picture = noise(c.format, c.width, c.height, seed++);
    level::Picture expected = cairoScaled(picture, c.steps[0].first, c.steps[0].second);
    for (std::size_t i = 1; i < c.steps.size(); ++i)
      expected = cairoScaled(expected, c.steps[i].first, c.steps[i].second);
    // The size given is that of the longer side: 96 x 48 to 20 must give 20 x 10.
    const level::Picture scaled = level::scalePicture(picture, c.size);
    // The sizes must agree before the rows are compared, since both pictures are read with the
    // same y.
    ASSERT_EQ(scaled.width(), expected.width());
    ASSERT_EQ(scaled.height(), expected.height());
    // Every byte, alpha and RGB24's unused byte too.
    cairo_surface_flush(scaled.surface());
    cairo_surface_flush(expected.surface());
    for (int y = 0; y < scaled.height(); ++y) {
      // Takes only the 4 * width bytes of pixels, leaving out any padding up to the stride, whose
      // content means nothing.
      const auto row = [y](const level::Picture& of) {
        return std::string(
            reinterpret_cast<const char*>(cairo_image_surface_get_data(of.surface())) +
                y * cairo_image_surface_get_stride(of.surface()),
            4 * of.width());
      };
      ASSERT_EQ(row(scaled), row(expected)) << "row " << y;
    }
  }
}

}  // namespace
