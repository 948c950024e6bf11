/*
 * Holds pictures as cairo image surfaces and moves them between PNG bytes, raw pixels and drawing.
 * decodePngFile yields plain pixels, pictureOf copies them into a surface, and DeferredPicture
 * puts both steps off until they are asked for. New pictures that are drawn come from drawPicture,
 * which scalePicture also reaches through drawScaled. Code that touches a surface's memory
 * directly flushes it first and marks it dirty after writing, so that cairo and the raw bytes
 * agree. Undecodable input gives an empty result, while a surface that cannot be made or drawn
 * throws.
 */
#include "level/picture.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "data/fileRefusal.h"
#include "level/pngCodec.h"

namespace level {

using namespace pngcodec;

namespace {

struct ByteReader {
  const std::string& bytes;
  std::size_t position;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  ByteReader& reader = *static_cast<ByteReader*>(closure);
  // Subtracting keeps the test free of overflow, since position never passes the size. A short
  // read fails whole and leaves position where it was.
  if (reader.bytes.size() - reader.position < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader.bytes.data() + reader.position, length);
  reader.position += length;
  return CAIRO_STATUS_SUCCESS;
}

// The picture drawn at width x height with cairo's GOOD filter, which downscales by area
// averaging (pixman's separable box convolution) where BILINEAR would sample a few pixels and
// alias the brick art.
Picture drawScaled(const Picture& picture, int width, int height) {
  return drawPicture(cairo_image_surface_get_format(picture.surface()), width, height,
                     "scale the picture", [&](cairo_t* cr) {
                       // Each side's own factor, so that the rounded size is covered exactly.
                       cairo_scale(cr, static_cast<double>(width) / picture.width(),
                                   static_cast<double>(height) / picture.height());
                       // Set after cairo_scale, because a source is fixed to the coordinates in
                       // force when it is set.
                       cairo_set_source_surface(cr, picture.surface(), 0, 0);
                       cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                       // Samples past the border repeat the edge pixels; otherwise the outer rows
                       // and columns would mix with transparency.
                       cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                       cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                       cairo_paint(cr);
                     });
}

// The picture at half its width and height (both even), each pixel the mean of a 2 x 2 block,
// rounded down, byte by byte: what cairo's GOOD filter makes of an exact halving (pixman's
// bilinear filter halfway between four pixels), at a fraction of its cost. Empty for a format
// other than RGB24 and ARGB32.
Picture halved(const Picture& picture) {
  const cairo_format_t format = cairo_image_surface_get_format(picture.surface());
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return Picture();
  const int width = picture.width() / 2;
  const int height = picture.height() / 2;
  Picture half(cairo_image_surface_create(format, width, height));
  if (half.empty()) throw std::runtime_error("cannot make a picture of the level");
  cairo_surface_flush(picture.surface());
  cairo_surface_flush(half.surface());
  const unsigned char* const from = cairo_image_surface_get_data(picture.surface());
  const std::ptrdiff_t fromStride = cairo_image_surface_get_stride(picture.surface());
  unsigned char* const to = cairo_image_surface_get_data(half.surface());
  const std::ptrdiff_t toStride = cairo_image_surface_get_stride(half.surface());
  for (int y = 0; y < height; ++y) {
    const unsigned char* const top = from + 2 * y * fromStride;
    const unsigned char* const bottom = top + fromStride;
    unsigned char* const row = to + y * toStride;
    // Byte by byte, RGB24's unused byte too, as pixman takes them.
    for (int x = 0; x < width; ++x) {
      for (int byte = 0; byte < 4; ++byte) {
        // For x = 3 and byte = 1, left is 25: source pixels 6 and 7 of both rows give output byte
        // 13. Bytes 10, 11, 11, 11 sum to 43 and become 10. Rounding down also keeps premultiplied
        // colour bytes no larger than their alpha.
        const int left = 8 * x + byte;
        row[4 * x + byte] = static_cast<unsigned char>(
            (top[left] + top[left + 4] + bottom[left] + bottom[left + 4]) >> 2);
      }
    }
  }
  cairo_surface_mark_dirty(half.surface());
  return half;
}

}  // namespace

// Takes ownership of the surface. Cairo reports failure with an error surface rather than null, so
// that is released here and null is the one empty state.
Picture::Picture(cairo_surface_t* surface) : surface_(surface) {
  if (surface_ != nullptr && cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
}

Picture::~Picture() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

// The source is left empty, so the surface is destroyed once.
Picture::Picture(Picture&& other) noexcept : surface_(other.surface_) {
  other.surface_ = nullptr;
}

Picture& Picture::operator=(Picture&& other) noexcept {
  // Without this test a self-move would destroy the picture's own surface.
  if (this != &other) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = other.surface_;
    other.surface_ = nullptr;
  }
  return *this;
}

int Picture::width() const {
  return surface_ == nullptr ? 0 : cairo_image_surface_get_width(surface_);
}

int Picture::height() const {
  return surface_ == nullptr ? 0 : cairo_image_surface_get_height(surface_);
}

// Needs a non-empty picture with four bytes a pixel, and (x, y) inside it. Cairo stores a pixel as
// a native-endian word, so copying it whole gives 0xRRGGBB on any machine; the mask drops the
// alpha or unused byte.
std::uint32_t Picture::pixel(int x, int y) const {
  cairo_surface_flush(surface_);
  const unsigned char* row =
      cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  std::uint32_t value = 0;
  std::memcpy(&value, row + 4 * x, sizeof value);
  return value & 0xffffff;
}

std::string Picture::png() const {
  std::string bytes;
  if (surface_ == nullptr) throw std::runtime_error("cannot encode an empty picture as PNG");
  cairo_surface_flush(surface_);
  // Working space for one row at three bytes a pixel: 2880 bytes for a width of 960.
  std::vector<png_byte> row(static_cast<std::size_t>(width()) * 3);
  if (!encodePng(cairo_image_surface_get_data(surface_), width(), height(),
                 cairo_image_surface_get_stride(surface_), bytes, row.data())) {
    throw std::runtime_error("cannot encode the picture as PNG");
  }
  return bytes;
}

Picture pictureOf(const PngPixels& pixels) {
  if (pixels.empty()) return Picture();
  Picture picture(cairo_image_surface_create(pixels.format, pixels.width, pixels.height));
  if (picture.empty()) throw std::runtime_error("cannot make a picture of an image");
  cairo_surface_flush(picture.surface());
  unsigned char* const target = cairo_image_surface_get_data(picture.surface());
  const std::ptrdiff_t stride = cairo_image_surface_get_stride(picture.surface());
  // The decoded rows are packed with no padding, while the surface has cairo's own stride, so rows
  // are copied one at a time.
  const std::size_t rowBytes = std::size_t{4} * static_cast<std::size_t>(pixels.width);
  for (int y = 0; y < pixels.height; ++y)
    std::memcpy(target + y * stride, pixels.data.get() + y * rowBytes, rowBytes);
  cairo_surface_mark_dirty(picture.surface());
  return picture;
}

DeferredPicture& DeferredPicture::operator=(PngPixels pixels) {
  // A pending decode is dropped, or it would later overwrite these pixels; the old picture goes
  // too, so that surface() builds a new one.
  decode_ = nullptr;
  pixels_ = std::move(pixels);
  picture_ = Picture();
  return *this;
}

// Decodes at the first call, changing members although it is const. The decoder is cleared only
// after it returns: one that throws is tried again at the next call, one that gives empty pixels
// is not.
const PngPixels& DeferredPicture::pixels() const {
  if (decode_) {
    pixels_ = decode_();
    decode_ = nullptr;
  }
  return pixels_;
}

cairo_surface_t* DeferredPicture::surface() const {
  if (picture_.empty() && !pixels().empty()) {
    picture_ = pictureOf(pixels_);
    // The surface has its own copy now, so the bytes are freed; from here on pixels() keeps the
    // format and size but no data.
    pixels_.data.reset();
  }
  return picture_.surface();
}

Picture drawPicture(cairo_format_t format, int width, int height, const char* failure,
                    const std::function<void(cairo_t*)>& draw) {
  Picture picture(cairo_image_surface_create(format, width, height));
  if (picture.empty()) throw std::runtime_error("cannot make a picture of the level");
  // Destroyed however `draw` ends: it may throw (an image that cannot be drawn).
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(cairo_create(picture.surface()),
                                                       cairo_destroy);
  draw(context.get());
  // A context keeps its first error, so one check after all the drawing is enough; it must be read
  // before the context is destroyed.
  const cairo_status_t status = cairo_status(context.get());
  context.reset();
  cairo_surface_flush(picture.surface());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot ") + failure + ": " +
                             cairo_status_to_string(status));
  }
  return picture;
}

// Bytes that do not decode give an empty picture, through the constructor's handling of error
// surfaces.
Picture decodePng(const std::string& bytes) {
  ByteReader reader{bytes, 0};
  return Picture(cairo_image_surface_create_from_png_stream(readBytes, &reader));
}

PngPixels decodePngFile(int fd, std::size_t limit, std::string& reason) {
  constexpr std::size_t PieceSize = 65536;
  struct stat info {};
  std::size_t pieceSize = PieceSize;
  // A small file gets a small buffer: 301 bytes for a 300-byte file, and still one byte for an
  // empty one. When the size is unknown the full piece is used.
  if (::fstat(fd, &info) == 0 && info.st_size >= 0)
    pieceSize = std::min<std::size_t>(PieceSize, static_cast<std::size_t>(info.st_size) + 1);
  FileReader reader{fd,
                    limit,
                    limit,
                    std::string(),
                    std::unique_ptr<unsigned char[]>(new unsigned char[pieceSize]),
                    pieceSize};
  PngRead read{&reader};
  const bool whole = readPng(read);
  // Owned here whether the read ended or not.
  std::unique_ptr<unsigned char[]> data(read.data);
  const std::unique_ptr<png_bytep[]> rows(read.rows);
  if (!whole) {
    // The reader's own reason comes first; the decoder's status is used only when the reader gave
    // none. On success `reason` is left untouched.
    reason = !reader.reason.empty() ? reader.reason : statusWords(read.status);
    return PngPixels();
  }
  PngPixels pixels;
  pixels.format = read.alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  pixels.width = static_cast<int>(read.width);
  pixels.height = static_cast<int>(read.height);
  pixels.data = std::move(data);
  return pixels;
}

// Fits the longer side to `size`, keeping the proportions and never enlarging: 960 x 720 at 300
// gives 300 x 225. A size below 1 counts as 1, and a side that would round to 0 stays 1.
Picture scalePicture(const Picture& picture, int size) {
  if (picture.empty()) throw std::runtime_error("cannot scale an empty picture");
  const int width = picture.width();
  const int height = picture.height();
  const int longer = std::max(width, height);
  const double scale = longer > size ? static_cast<double>(std::max(size, 1)) / longer : 1.0;
  const int newWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int newHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
  if (newWidth == width && newHeight == height) return drawScaled(picture, width, height);
  // Exact halvings first, each a mean of 2 x 2 blocks, and the last step then works on a smaller
  // picture.
  Picture half;
  const Picture* source = &picture;
  // Halves only while both sides are even and the result is not below the target. For 300 x 225,
  // 960 x 720 is halved once to 480 x 360, and drawScaled does the rest.
  while (source->width() % 2 == 0 && source->height() % 2 == 0 && source->width() / 2 >= newWidth &&
         source->height() / 2 >= newHeight) {
    // Made in full before `half` is replaced, since from the second round on `source` points to
    // `half`.
    Picture next = halved(*source);
    if (next.empty()) next = drawScaled(*source, source->width() / 2, source->height() / 2);
    half = std::move(next);
    source = &half;
  }
  // Equal sizes here mean at least one halving was made, the unscaled case having returned
  // earlier, so `half` is not empty.
  if (source->width() == newWidth && source->height() == newHeight) return half;
  return drawScaled(*source, newWidth, newHeight);
}

// Takes 0xRRGGBB and ignores higher bits: 0x336699 becomes 0.2, 0.4, 0.6.
void setColour(cairo_t* cr, std::uint32_t colour) {
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                       (colour & 0xff) / 255.0);
}

}  // namespace level
