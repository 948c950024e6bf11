#ifndef QUELLON_LEVEL_PICTURE_H
#define QUELLON_LEVEL_PICTURE_H

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// Pictures held as cairo image surfaces, drawn, scaled and encoded without any display. cairo
// and libpng are loaded the first time one of their functions is called (drawingLibraries.cpp).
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

// An image's pixels as cairo's PNG reader (cairo_image_surface_create_from_png_stream) gives
// them: ARGB32 with premultiplied alpha for an image with alpha (a channel, or a tRNS chunk), else
// RGB24, in rows of 4 * width bytes.
struct PngPixels {
  cairo_format_t format = CAIRO_FORMAT_RGB24;
  int width = 0;
  int height = 0;
  std::unique_ptr<unsigned char[]> data;

  bool empty() const { return data == nullptr; }
};

// A cairo picture of the pixels; empty for empty pixels. Throws std::runtime_error when cairo
// cannot make it.
Picture pictureOf(const PngPixels& pixels);

// A brick image decoded the first time it is asked about, by a function given beforehand, and
// made a cairo picture the first time it is drawn: an image that is never asked about is never
// decoded, and asking whether one can be drawn loads no cairo. Reading it through a const
// reference may decode it: it then holds what it would have held had it been decoded at once.
class DeferredPicture {
 public:
  DeferredPicture() = default;
  // `decode` must not read this picture; when it throws, the next read calls it again.
  explicit DeferredPicture(std::function<PngPixels()> decode) : decode_(std::move(decode)) {}
  // Pixels decoded already.
  DeferredPicture& operator=(PngPixels pixels);

  // Whether there is nothing to draw: the image does not decode.
  bool empty() const {
    if (decode_) pixels();
    return pixels_.empty() && picture_.empty();
  }
  int width() const { return pixels().width; }
  int height() const { return pixels().height; }
  // The cairo picture, made the first time (the pixels then given up); null when empty. Throws
  // std::runtime_error when cairo cannot make it.
  cairo_surface_t* surface() const;

 private:
  const PngPixels& pixels() const;

  mutable std::function<PngPixels()> decode_;
  mutable PngPixels pixels_;
  mutable Picture picture_;
};

// A new width x height picture drawn by `draw` on a context made for it, flushed. Throws
// std::runtime_error: "cannot make a picture of the level" when cairo cannot make the surface,
// "cannot FAILURE: STATUS" when the context ends in an error state.
Picture drawPicture(cairo_format_t format, int width, int height, const char* failure,
                    const std::function<void(cairo_t*)>& draw);

// Decodes PNG bytes with cairo; an empty picture when they are no PNG image.
Picture decodePng(const std::string& bytes);
// Decodes an open PNG file, read from its offset in pieces (never held whole), at most `limit`
// bytes of it, with libpng alone but as cairo's reader does: the same pixels, and the same
// images refused with the same words. Empty pixels when they are no whole PNG image, `reason`
// then saying why: the file ends early, it is larger than the limit, the system's read error,
// or cairo's words for whatever libpng refused (a bad CRC, too little image data, ...), which
// are "out of memory". An image wider or taller than cairo draws (32767 pixels) is refused
// unread.
PngPixels decodePngFile(int fd, std::size_t limit, std::string& reason);

// A copy of the picture whose longer side is at most `size` pixels (at least 1), aspect kept,
// each side rounded to the nearest pixel and at least 1; downscaled with cairo's area-averaging
// filter. A picture already small enough is copied unscaled: nothing is enlarged. Throws
// std::runtime_error when cairo cannot make the picture.
Picture scalePicture(const Picture& picture, int size);

// Makes 0xRRGGBB the context's source colour.
void setColour(cairo_t* cr, std::uint32_t colour);

}  // namespace level

#endif
