#ifndef QUELLON_LEVEL_PICTURE_H
#define QUELLON_LEVEL_PICTURE_H

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Pictures held as cairo image surfaces, drawn, scaled and encoded without any display.
namespace level {

// An owned cairo image surface; may be empty (no surface).
class Picture {
 public:
  Picture() = default;
  // Takes over the reference; a surface in an error state makes an empty picture.
  explicit Picture(cairo_surface_t* surface);
  ~Picture();
  Picture(Picture&& other) noexcept;
  Picture& operator=(Picture&& other) noexcept;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool empty() const { return surface_ == nullptr; }
  cairo_surface_t* surface() const { return surface_; }
  int width() const;
  int height() const;
  // The colour of one pixel as 0xRRGGBB, alpha left out (premultiplied, as stored).
  std::uint32_t pixel(int x, int y) const;
  // The picture as a PNG file's bytes; throws std::runtime_error when cairo cannot encode it.
  std::string png() const;

 private:
  cairo_surface_t* surface_ = nullptr;
};

// A new width x height picture drawn by `draw` on a context made for it, flushed. Throws
// std::runtime_error: "cannot make a picture of the level" when cairo cannot make the surface,
// "cannot FAILURE: STATUS" when the context ends in an error state.
Picture drawPicture(cairo_format_t format, int width, int height, const char* failure,
                    const std::function<void(cairo_t*)>& draw);

// Decodes PNG bytes with cairo; an empty picture when they are no PNG image.
Picture decodePng(const std::string& bytes);
// The same from an open file, read from its offset in pieces (never held whole), at most
// `limit` bytes of it. An empty picture when they are no whole PNG image, `reason` then saying
// why: the file ends early, it is larger than the limit, the system's read error, or cairo's
// words for what libpng refused (a bad CRC, too little image data, ...).
Picture decodePngFile(int fd, std::size_t limit, std::string& reason);

// A copy of the picture whose longer side is at most `size` pixels (at least 1), aspect kept,
// each side rounded to the nearest pixel and at least 1; downscaled with cairo's area-averaging
// filter. A picture already small enough is copied unscaled: nothing is enlarged. Throws
// std::runtime_error when cairo cannot make the picture.
Picture scalePicture(const Picture& picture, int size);

// Makes 0xRRGGBB the context's source colour.
void setColour(cairo_t* cr, std::uint32_t colour);

}  // namespace level

#endif
