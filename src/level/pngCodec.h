#ifndef QUELLON_LEVEL_PNGCODEC_H
#define QUELLON_LEVEL_PNGCODEC_H

// PNG files read and written with libpng as the level library needs them: a file decoded as
// cairo's own reader decodes it (the same pixels, the same refusals in the same words), and a
// picture encoded for speed. Within the level library only.
#include <cairo.h>
#include <png.h>

#include <cstddef>
#include <memory>
#include <string>

namespace level::pngcodec {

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

// Fills `data` with `length` bytes of the reader's file; a short or failed read sets its reason.
cairo_status_t readFile(void* closure, unsigned char* data, unsigned int length);

// How cairo's reader would end on an image, and the words it has for that.
enum class PngStatus { Success, ReadError, NoMemory, InvalidSize };

// The words cairo has for how its reader ended.
const char* statusWords(PngStatus status);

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

// Decodes as cairo's reader does, with its transformations: palette and grey to RGB, tRNS to
// alpha, 16 bits to 8, interlacing undone, a filler byte where there is no alpha. Kept free of
// objects with destructors, as libpng reports errors by longjmp.
bool readPng(PngRead& read);

// An 8-bit RGB PNG file of a cairo RGB24 or ARGB32 image (alpha left out). libpng rather than
// cairo's own writer: zlib's fastest level without row filters writes a level's picture in a
// fraction of the time, for a slightly larger file (a level is mostly flat colour). Kept free
// of objects with destructors, as libpng reports errors by longjmp.
// `row` holds 3 x width bytes, given by the caller.
bool encodePng(const unsigned char* pixels, int width, int height, int stride, std::string& out,
               png_bytep row);

}  // namespace level::pngcodec

#endif
