#include "gridTool/levelRender.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

#include "data/packList.h"
#include "data/pngHeader.h"
#include "data/wholeFile.h"

namespace gridtool {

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

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  try {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

// An 8-bit RGB PNG file of a cairo RGB24 or ARGB32 image (alpha left out). libpng rather than
// cairo's own writer: zlib's fastest level without row filters writes a level's picture about
// four times faster, for a file about a tenth larger (a level is mostly flat colour). Kept free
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

Picture drawPicture(cairo_format_t format, int width, int height, const char* failure,
                    const std::function<void(cairo_t*)>& draw) {
  Picture picture(cairo_image_surface_create(format, width, height));
  if (picture.empty()) throw std::runtime_error("cannot make a picture of the level");
  cairo_t* cr = cairo_create(picture.surface());
  draw(cr);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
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

Picture decodeImageFile(const std::filesystem::path& file) {
  if (file.empty()) return Picture();
  std::string reason;
  const FileDescriptor fd = wholefile::openRegular(file, reason);
  if (!fd.valid()) return Picture();
  // The header first: an image too large to draw is never read whole nor decoded.
  const std::optional<pngheader::PngSize> size = pngheader::readSize(fd.get());
  if (!size || !fitsImageSide(size->width, size->height)) return Picture();
  std::string bytes;
  if (!wholefile::read(fd.get(), packlist::MaxImageBytes, bytes, reason)) return Picture();
  Picture picture = decodePng(bytes);
  // The header read first and the one decoded may differ if the file changed in between.
  if (!fitsImageSide(static_cast<std::uint32_t>(picture.width()),
                     static_cast<std::uint32_t>(picture.height()))) {
    return Picture();
  }
  return picture;
}

LevelRenderer::LevelRenderer(const BrickPacks& packs) : files_(packs.categories) {
  for (const std::vector<std::filesystem::path>& category : files_)
    images_.emplace_back(category.size());
}

const Picture& LevelRenderer::image(std::size_t category, std::size_t subCategory) const {
  std::optional<Picture>& image = images_[category][subCategory];
  if (!image) image = decodeImageFile(files_[category][subCategory]);
  return *image;
}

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
  const Picture& image = this->image(brick.category - 1, brick.subCategory);
  if (image.empty()) return;
  // The toolkit paints a bitmap with alpha as a premultiplied surface, OVER, unfiltered.
  cairo_save(cr);
  cairo_set_source_surface(cr, image.surface(), x, y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

void setColour(cairo_t* cr, std::uint32_t colour) {
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                       (colour & 0xff) / 255.0);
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

}  // namespace gridtool
