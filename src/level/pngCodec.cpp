/*
 * Decodes PNG bytes pulled from a file descriptor into 32-bit pixels, and encodes such pixels to
 * PNG bytes in a string. A decode runs through readPng, whose libpng callbacks fetch input with
 * readFile and convert each finished row in place. The PngRead passed in is the shared state:
 * libpng holds a pointer to it for both input and errors, and the first failure recorded in its
 * status stands. Errors leave libpng by longjmp to the setjmp in readPng or encodePng, so the
 * buffers belong to the caller and outlive the jump.
 */
#include "level/pngCodec.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>

#include "data/fileRefusal.h"

namespace level::pngcodec {

namespace {

// The largest side cairo makes an image surface of.
constexpr png_uint_32 MaxCairoSide = 32767;

// The status is set before png_error is called, because that call ends in pngFailed, which would
// otherwise record NoMemory. The reader's own reason, set by readFile, tells the failures apart in
// more detail.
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
  // Divides by 255 with rounding, without a division: alpha 128 and colour 255 give 32640 + 128 =
  // 32768, then (32768 + 128) >> 8 = 128.
  const unsigned product = alpha * colour + 0x80;
  return static_cast<unsigned char>((product + (product >> 8)) >> 8);
}

// RGBA bytes to ARGB32 pixels with premultiplied alpha, in place.
void premultiply(png_structp, png_row_infop row, png_bytep data) {
  for (std::size_t i = 0; i < row->rowbytes; i += 4) {
    unsigned char* const base = data + i;
    const unsigned alpha = base[3];
    // A fully transparent pixel stays 0, whatever colour the file gave it.
    std::uint32_t pixel = 0;
    if (alpha == 0xff) {
      pixel = 0xff000000u | std::uint32_t{base[0]} << 16 | std::uint32_t{base[1]} << 8 | base[2];
    } else if (alpha != 0) {
      pixel = alpha << 24 | std::uint32_t{timesAlpha(alpha, base[0])} << 16 |
              std::uint32_t{timesAlpha(alpha, base[1])} << 8 | timesAlpha(alpha, base[2]);
    }
    // The pixel is stored as a native-endian word, as cairo expects, so the byte order in memory
    // depends on the machine.
    std::memcpy(base, &pixel, sizeof pixel);
  }
}

// RGB bytes with a filler byte to RGB24 pixels, in place.
void toRgb24(png_structp, png_row_infop row, png_bytep data) {
  for (std::size_t i = 0; i < row->rowbytes; i += 4) {
    unsigned char* const base = data + i;
    // The filler byte base[3] is not read; the top byte is set to 0xff here.
    const std::uint32_t pixel =
        0xff000000u | std::uint32_t{base[0]} << 16 | std::uint32_t{base[1]} << 8 | base[2];
    std::memcpy(base, &pixel, sizeof pixel);
  }
}

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  // A C++ exception must not unwind through libpng's C code, so a failed append becomes a libpng
  // error, which makes encodePng return false.
  try {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

}  // namespace

cairo_status_t readFile(void* closure, unsigned char* data, unsigned int length) {
  FileReader& reader = *static_cast<FileReader*>(closure);
  while (length > 0) {
    if (reader.start == reader.end) {
      // Tested only when more bytes are needed. With left at 10 and pieces of 8, the reads ask for
      // at most 8, then 2, and the next refill is refused as too large.
      if (reader.left == 0) {
        reader.reason = FileRefusal::tooLarge(reader.limit).words();
        return CAIRO_STATUS_READ_ERROR;
      }
      const ssize_t got =
          ::read(reader.fd, reader.piece.get(), std::min(reader.pieceSize, reader.left));
      // An interrupted read took nothing, so it is simply tried again with left unchanged.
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
    // A request may span pieces: 13 bytes wanted with 8 buffered copies 8, refills, then copies 5.
    const std::size_t count = std::min<std::size_t>(length, reader.end - reader.start);
    std::memcpy(data, reader.piece.get() + reader.start, count);
    reader.start += count;
    data += count;
    length -= static_cast<unsigned int>(count);
  }
  return CAIRO_STATUS_SUCCESS;
}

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
  // Any libpng error further down comes back here. Pixels and rows allocated by then stay in read
  // for the caller to delete.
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
  // Checked before any pixel memory is allocated, so a huge size in the header costs nothing; a
  // side of 32767 passes, 32768 does not.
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
  // Pads RGB to four bytes a pixel. The filler does not count as alpha, so the colour type read
  // back below is still RGB for an opaque image.
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  // Asked again because the transformations changed the answer: a palette image with tRNS now
  // reports 8-bit RGB_ALPHA.
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (depth != 8 || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA)) {
    read.status = PngStatus::ReadError;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  read.alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
  // Runs on each row after libpng's own transformations, so both functions can rely on four bytes
  // a pixel.
  png_set_read_user_transform_fn(png, read.alpha ? premultiply : toRgb24);
  read.width = width;
  read.height = height;
  // Widened before multiplying: the largest image takes 4 * 32767 * 32767 = 4294705156 bytes, too
  // many for an int.
  const std::size_t rowBytes = std::size_t{4} * width;
  // A throwing new would leave without destroying the libpng structs; a null result is handled
  // below instead.
  read.data = new (std::nothrow) unsigned char[rowBytes * height];
  read.rows = new (std::nothrow) png_bytep[height];
  if (read.data == nullptr || read.rows == nullptr) {
    read.status = PngStatus::NoMemory;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (png_uint_32 y = 0; y < height; ++y) read.rows[y] = read.data + y * rowBytes;
  png_read_image(png, read.rows);
  // Reads on to the end chunk, so a file cut off after its last row still fails.
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  return read.status == PngStatus::Success;
}

bool encodePng(const unsigned char* pixels, int width, int height, int stride, std::string& out,
               png_bytep row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // The jump target is set only once info exists. After a failure out may already hold part of a
  // file.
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
    // Widened first, as row 20000 at a stride of 131068 lies past what an int can hold.
    const unsigned char* source = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, source + 4 * x, sizeof pixel);
      // 0xff123456 becomes the bytes 0x12, 0x34, 0x56; premultiplied colours are written as
      // stored, not divided by alpha.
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

}  // namespace level::pngcodec
