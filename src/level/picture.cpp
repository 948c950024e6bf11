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

namespace level {

namespace {

struct ByteReader {
  const std::string& bytes;
  std::size_t position;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  ByteReader& reader = *static_cast<ByteReader*>(closure);
  if (reader.bytes.size() - reader.position < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader.bytes.data() + reader.position, length);
  reader.position += length;
  return CAIRO_STATUS_SUCCESS;
}

// Reads a file for cairo's decoder in pieces, stopping at its limit.
struct FileReader {
  int fd;
  std::size_t limit;
  std::size_t left;
  std::string reason;
  // Not zeroed, and sized to the file: most images are far smaller than a piece.
  std::unique_ptr<unsigned char[]> piece;
  std::size_t pieceSize;
  std::size_t start = 0;
  std::size_t end = 0;
};

cairo_status_t readFile(void* closure, unsigned char* data, unsigned int length) {
  FileReader& reader = *static_cast<FileReader*>(closure);
  while (length > 0) {
    if (reader.start == reader.end) {
      if (reader.left == 0) {
        reader.reason = FileRefusal::tooLarge(reader.limit).words();
        return CAIRO_STATUS_READ_ERROR;
      }
      const ssize_t got =
          ::read(reader.fd, reader.piece.get(), std::min(reader.pieceSize, reader.left));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        reader.reason =
            got < 0 ? FileRefusal::ofError(errno).words() : "the file ends before the image does";
        return CAIRO_STATUS_READ_ERROR;
      }
      reader.start = 0;
      reader.end = static_cast<std::size_t>(got);
      reader.left -= reader.end;
    }
    const std::size_t count = std::min<std::size_t>(length, reader.end - reader.start);
    std::memcpy(data, reader.piece.get() + reader.start, count);
    reader.start += count;
    data += count;
    length -= static_cast<unsigned int>(count);
  }
  return CAIRO_STATUS_SUCCESS;
}

// How cairo's reader would end on an image, and the words it has for that.
enum class PngStatus { Success, ReadError, NoMemory, InvalidSize };

const char* statusWords(PngStatus status) {
  switch (status) {
    case PngStatus::NoMemory:
      return "out of memory";
    case PngStatus::InvalidSize:
      return "invalid value (typically too big) for the size of the input (surface, pattern, etc.)";
    default:
      return "error while reading from input stream";
  }
}

// One decode: its input, then what it made (the pixels and row pointers new[]'d, owned by the
// caller whether the decode succeeds or not).
struct PngRead {
  FileReader* reader;
  PngStatus status = PngStatus::Success;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool alpha = false;
  unsigned char* data = nullptr;
  png_bytep* rows = nullptr;
};

// The largest side cairo makes an image surface of.
constexpr png_uint_32 MaxCairoSide = 32767;

void readPngBytes(png_structp png, png_bytep data, png_size_t length) {
  PngRead& read = *static_cast<PngRead*>(png_get_io_ptr(png));
  if (readFile(read.reader, data, static_cast<unsigned int>(length)) != CAIRO_STATUS_SUCCESS) {
    if (read.status == PngStatus::Success) read.status = PngStatus::ReadError;
    png_error(png, nullptr);
  }
}

// An error of libpng fails the image, the first cause kept: cairo takes any for a lack of
// memory, its most likely cause, and so says "out of memory" of a bad CRC too.
void pngFailed(png_structp png, png_const_charp) {
  PngRead& read = *static_cast<PngRead*>(png_get_error_ptr(png));
  if (read.status == PngStatus::Success) read.status = PngStatus::NoMemory;
  std::longjmp(png_jmpbuf(png), 1);
}

// A warning (a bad CRC in an ancillary chunk, which libpng then skips) fails nothing, nor is it
// printed.
void pngWarned(png_structp, png_const_charp) {}

// cairo's rounding of a colour times alpha.
unsigned char timesAlpha(unsigned alpha, unsigned colour) {
  const unsigned product = alpha * colour + 0x80;
  return static_cast<unsigned char>((product + (product >> 8)) >> 8);
}

// RGBA bytes to ARGB32 pixels with premultiplied alpha, in place.
void premultiply(png_structp, png_row_infop row, png_bytep data) {
  for (std::size_t i = 0; i < row->rowbytes; i += 4) {
    unsigned char* const base = data + i;
    const unsigned alpha = base[3];
    std::uint32_t pixel = 0;
    if (alpha == 0xff) {
      pixel = 0xff000000u | std::uint32_t{base[0]} << 16 | std::uint32_t{base[1]} << 8 | base[2];
    } else if (alpha != 0) {
      pixel = alpha << 24 | std::uint32_t{timesAlpha(alpha, base[0])} << 16 |
              std::uint32_t{timesAlpha(alpha, base[1])} << 8 | timesAlpha(alpha, base[2]);
    }
    std::memcpy(base, &pixel, sizeof pixel);
  }
}

// RGB bytes with a filler byte to RGB24 pixels, in place.
void toRgb24(png_structp, png_row_infop row, png_bytep data) {
  for (std::size_t i = 0; i < row->rowbytes; i += 4) {
    unsigned char* const base = data + i;
    const std::uint32_t pixel =
        0xff000000u | std::uint32_t{base[0]} << 16 | std::uint32_t{base[1]} << 8 | base[2];
    std::memcpy(base, &pixel, sizeof pixel);
  }
}

// Decodes as cairo's reader does, with its transformations: palette and grey to RGB, tRNS to
// alpha, 16 bits to 8, interlacing undone, a filler byte where there is no alpha. Kept free of
// objects with destructors, as libpng reports errors by longjmp.
bool readPng(PngRead& read) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, pngFailed, pngWarned);
  if (png == nullptr) {
    read.status = PngStatus::NoMemory;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    read.status = PngStatus::NoMemory;
    return false;
  }
  png_set_read_fn(png, &read, readPngBytes);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colourType = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (read.status == PngStatus::Success && (width > MaxCairoSide || height > MaxCairoSide))
    read.status = PngStatus::InvalidSize;
  if (read.status != PngStatus::Success) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (depth != 8 || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA)) {
    read.status = PngStatus::ReadError;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  read.alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_read_user_transform_fn(png, read.alpha ? premultiply : toRgb24);
  read.width = width;
  read.height = height;
  const std::size_t rowBytes = std::size_t{4} * width;
  read.data = new (std::nothrow) unsigned char[rowBytes * height];
  read.rows = new (std::nothrow) png_bytep[height];
  if (read.data == nullptr || read.rows == nullptr) {
    read.status = PngStatus::NoMemory;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (png_uint_32 y = 0; y < height; ++y) read.rows[y] = read.data + y * rowBytes;
  png_read_image(png, read.rows);
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  return read.status == PngStatus::Success;
}

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  try {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

// An 8-bit RGB PNG file of a cairo RGB24 or ARGB32 image (alpha left out). libpng rather than
// cairo's own writer: zlib's fastest level without row filters writes a level's picture in a
// fraction of the time, for a slightly larger file (a level is mostly flat colour). Kept free
// of objects with destructors, as libpng reports errors by longjmp.
bool encodePng(const unsigned char* pixels, int width, int height, int stride, std::string& out,
               png_bytep row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendPngBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const unsigned char* source = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, source + 4 * x, sizeof pixel);
      row[3 * x] = static_cast<png_byte>(pixel >> 16);
      row[3 * x + 1] = static_cast<png_byte>(pixel >> 8);
      row[3 * x + 2] = static_cast<png_byte>(pixel);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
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
                       cairo_set_source_surface(cr, picture.surface(), 0, 0);
                       cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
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

Picture::Picture(cairo_surface_t* surface) : surface_(surface) {
  if (surface_ != nullptr && cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
}

Picture::~Picture() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

Picture::Picture(Picture&& other) noexcept : surface_(other.surface_) {
  other.surface_ = nullptr;
}

Picture& Picture::operator=(Picture&& other) noexcept {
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
  const std::size_t rowBytes = std::size_t{4} * static_cast<std::size_t>(pixels.width);
  for (int y = 0; y < pixels.height; ++y)
    std::memcpy(target + y * stride, pixels.data.get() + y * rowBytes, rowBytes);
  cairo_surface_mark_dirty(picture.surface());
  return picture;
}

DeferredPicture& DeferredPicture::operator=(PngPixels pixels) {
  decode_ = nullptr;
  pixels_ = std::move(pixels);
  picture_ = Picture();
  return *this;
}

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
  const cairo_status_t status = cairo_status(context.get());
  context.reset();
  cairo_surface_flush(picture.surface());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot ") + failure + ": " +
                             cairo_status_to_string(status));
  }
  return picture;
}

Picture decodePng(const std::string& bytes) {
  ByteReader reader{bytes, 0};
  return Picture(cairo_image_surface_create_from_png_stream(readBytes, &reader));
}

PngPixels decodePngFile(int fd, std::size_t limit, std::string& reason) {
  constexpr std::size_t PieceSize = 65536;
  struct stat info {};
  std::size_t pieceSize = PieceSize;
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
  while (source->width() % 2 == 0 && source->height() % 2 == 0 && source->width() / 2 >= newWidth &&
         source->height() / 2 >= newHeight) {
    Picture next = halved(*source);
    if (next.empty()) next = drawScaled(*source, source->width() / 2, source->height() / 2);
    half = std::move(next);
    source = &half;
  }
  if (source->width() == newWidth && source->height() == newHeight) return half;
  return drawScaled(*source, newWidth, newHeight);
}

void setColour(cairo_t* cr, std::uint32_t colour) {
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                       (colour & 0xff) / 255.0);
}

}  // namespace level
