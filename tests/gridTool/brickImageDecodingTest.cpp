// How brick images are decoded: libpng alone, read as cairo's own PNG reader reads them, so that
// asking whether an image can be drawn loads no cairo; and, for packs loaded with later
// problems, only when an image is first asked about, the file opened again beneath the tree.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/fileDescriptor.h"
#include "level/brickPacks.h"
#include "level/levelRender.h"
#include "level/picture.h"
#include "testFiles.h"

namespace {

namespace fs = std::filesystem;

// One way of storing samples in a PNG; depth counts the bits of a sample, not of a pixel, and
// transparency asks pngOf for a tRNS chunk.
struct Kind {
  const char* name;
  int colourType;
  int depth;
  bool transparency;
};

// Samples in a pixel, from which pngOf works out the row size. Grey and palette images fall to the
// default: a palette pixel is a single index, whatever colours it stands for.
int channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// Called by libpng for each piece of output; the io pointer is the string pngOf handed to
// png_set_write_fn, so the pieces join up there in order.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// A 13 x 7 image of that kind written by libpng, its samples varied (every alpha value among
// them), a tRNS chunk naming some of its colours when asked for.
std::string pngOf(const Kind& kind, bool interlaced) {
  // At 1, 2 and 4 bits a pixel a row of 13 takes 13, 26 or 52 bits and so ends inside a byte. The
  // size also gives each of the seven Adam7 passes at least one pixel.
  constexpr png_uint_32 Width = 13;
  constexpr png_uint_32 Height = 7;
  // Rounded up to whole bytes: grey 1 takes 13 bits, (13 + 7) / 8 = 2 bytes; RGB 16 takes 13 * 3 *
  // 16 = 624 bits, 78 bytes.
  const std::size_t rowBytes = (Width * channels(kind.colourType) * kind.depth + 7) / 8;
  std::vector<png_byte> pixels(rowBytes * Height);
  // The bytes run 7, 96, 185, 18 (274 less 256) and so on; as 89 is odd, none repeats within 256
  // bytes. The smallest image, grey 1, has 14 bytes, so the zeros put over the first six fit in
  // every kind.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<png_byte>(i * 89 + 7);
  // Zero samples first: a colour the tRNS chunk names.
  std::fill(pixels.begin(), pixels.begin() + 6, png_byte{0});
  // libpng takes one pointer per row. They point into pixels, which must not be resized before the
  // image is written.
  std::vector<png_bytep> rows;
  for (png_uint_32 y = 0; y < Height; ++y) rows.push_back(pixels.data() + y * rowBytes);

  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where it becomes an exception that fails the
  // test. It has to stand before the calls that write.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng cannot write the image");
  png_set_write_fn(png, &bytes, appendBytes, nullptr);
  png_set_IHDR(png, info, Width, Height, kind.depth, kind.colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // As many entries as an index of that depth can name, so every sample is a valid index: 4
  // entries at 2 bits, 256 at 8. Other colour types leave the palette unwritten.
  std::vector<png_color> palette(std::size_t{1} << kind.depth);
  std::vector<png_byte> alphas = {0, 1, 64, 127, 128, 200, 254, 255};
  if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = {static_cast<png_byte>(i * 71), static_cast<png_byte>(i * 13 + 5),
                    static_cast<png_byte>(255 - i)};
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // A tRNS chunk may not hold more alphas than the palette has colours: with 4 colours only 0,
    // 1, 64 and 127 remain. With 256 colours the eight alphas cover the first eight and the rest
    // stay opaque.
    alphas.resize(std::min(alphas.size(), palette.size()));
  }
  // All zero, so black is the transparent colour of grey and RGB images. The six zero bytes at the
  // start of the pixels are one whole RGB 16 pixel of it; palette images use the alphas instead.
  png_color_16 transparent{};
  if (kind.transparency)
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), &transparent);
  png_write_info(png, info);
  if (interlaced) png_set_interlace_handling(png);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// What cairo made of a file: if whole, the format, size and rows are set and reason is empty;
// otherwise only reason is set.
struct Reference {
  bool whole = false;
  cairo_format_t format = CAIRO_FORMAT_INVALID;
  int width = 0;
  int height = 0;
  std::vector<std::string> rows;
  std::string reason;
};

// A read position over bytes held by reference, so the string must outlive it. endReached records
// that a read asked for more than was left, which tells a short file from one cairo refuses for
// another reason.
struct ByteSource {
  const std::string& bytes;
  std::size_t at = 0;
  bool endReached = false;
};

// cairo's own reader on the bytes, its refusals worded as the tool words them.
Reference cairoDecode(const std::string& bytes) {
  ByteSource source{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        ByteSource& from = *static_cast<ByteSource*>(closure);
        // A read gets its full length or fails: with 4 bytes left, a request for 8 ends the file.
        // Since at never passes the size, the unsigned subtraction cannot wrap.
        if (from.bytes.size() - from.at < length) {
          from.endReached = true;
          return CAIRO_STATUS_READ_ERROR;
        }
        std::memcpy(data, from.bytes.data() + from.at, length);
        from.at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &source);
  Reference reference;
  const cairo_status_t status = cairo_surface_status(surface);
  // On failure cairo returns a surface that carries the error, not a null pointer, so the status
  // must be read before the pixels and the surface is destroyed on both paths.
  if (status != CAIRO_STATUS_SUCCESS) {
    reference.reason =
        source.endReached ? "the file ends before the image does" : cairo_status_to_string(status);
  } else {
    reference.whole = true;
    reference.format = cairo_image_surface_get_format(surface);
    reference.width = cairo_image_surface_get_width(surface);
    reference.height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are found by cairo's stride, which may be wider than the pixels, but only 4 * width
    // bytes of each are kept, so that padding never enters the comparison.
    for (int y = 0; y < reference.height; ++y)
      reference.rows.emplace_back(
          reinterpret_cast<const char*>(data) + y * cairo_image_surface_get_stride(surface),
          4 * reference.width);
  }
  cairo_surface_destroy(surface);
  return reference;
}

// A chunk of that type and data, its CRC right.
std::string chunk(const std::string& type, const std::string& data) {
  std::string bytes(4, '\0');
  // The length is big-endian and counts the data alone: 13 bytes of data give 0, 0, 0, 13.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(data.size() >> (24 - 8 * i));
  // The CRC covers type and data but not the length, hence the separate body.
  const std::string body = type + data;
  const std::uint32_t crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  bytes += body;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(crc >> (24 - 8 * i));
  return bytes;
}

struct PngCase {
  std::string name;
  std::string bytes;
};

std::vector<PngCase> pngCases() {
  // The order matters below: kinds[10], RGBA 8, is the image that the damaged files are made from.
  const Kind kinds[] = {{"grey 1", PNG_COLOR_TYPE_GRAY, 1, false},
                        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false},
                        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, true},
                        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, true},
                        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, true},
                        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
                        {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
                        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false},
                        {"RGB 8 with tRNS", PNG_COLOR_TYPE_RGB, 8, true},
                        {"RGB 16 with tRNS", PNG_COLOR_TYPE_RGB, 16, true},
                        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
                        {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
                        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false},
                        {"palette 2 with tRNS", PNG_COLOR_TYPE_PALETTE, 2, true},
                        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false},
                        {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, true}};
  // No case says whether it should decode; the test asks cairoDecode, so a new case needs only a
  // name and its bytes.
  std::vector<PngCase> cases;
  for (const Kind& kind : kinds) {
    cases.push_back({kind.name, pngOf(kind, false)});
    cases.push_back({std::string(kind.name) + ", interlaced", pngOf(kind, true)});
  }
  // Files that do not decode whole, made from a sound RGBA one: 8 signature bytes, IHDR (25),
  // then IDAT and IEND (12).
  const std::string sound = pngOf(kinds[10], false);
  // find gives the place of the chunk's type; the chunk itself starts 4 bytes earlier, at its
  // length.
  const std::size_t idat = sound.find("IDAT") - 4;
  const std::size_t iend = sound.size() - 12;
  std::string badCrc = sound;
  // The byte before IEND is the last of the IDAT's CRC, so the compressed data stays intact and
  // only the checksum is wrong.
  badCrc[iend - 1] ^= 0x01;
  std::string badData = sound.substr(0, idat + 8) + std::string(iend - idat - 12, '\x55');
  // The filler, as long as the data it replaces, is wrapped again with a right CRC. Otherwise the
  // checksum would be refused before zlib's verdict counted.
  badData = sound.substr(0, idat) + chunk("IDAT", badData.substr(idat + 8)) + sound.substr(iend);
  // Half of the compressed data in a well-formed chunk, with IEND after it: the file is complete
  // as chunks, but the image data stops early.
  std::string shortData = sound.substr(0, idat) +
                          chunk("IDAT", sound.substr(idat + 8, (iend - idat - 12) / 2)) +
                          sound.substr(iend);
  // The length 13 is given because the text holds a zero byte, at which a plain literal would end:
  // 7 + 1 + 5.
  std::string badText = chunk("tEXt", std::string("Comment\0hello", 13));
  badText[badText.size() - 1] ^= 0x01;
  // The cuts follow the layout: 20 falls inside IHDR, 33 is 8 + 25 and ends just after it, idat +
  // 20 is 12 bytes into the compressed data, and size - 2 leaves half of IEND's CRC.
  cases.insert(cases.end(),
               {{"empty", ""},
                {"no PNG file", "not an image at all\n"},
                {"ends in the header", sound.substr(0, 20)},
                {"ends after the header", sound.substr(0, 33)},
                {"ends in the image data", sound.substr(0, idat + 20)},
                {"ends before IEND", sound.substr(0, iend)},
                {"ends in IEND's CRC", sound.substr(0, sound.size() - 2)},
                {"a bad CRC in IDAT", badCrc},
                {"image data zlib refuses", badData},
                {"too little image data", shortData},
                {"a bad CRC in a text chunk", sound.substr(0, 33) + badText + sound.substr(33)},
                {"a text chunk after the image data",
                 sound.substr(0, iend) + chunk("tEXt", std::string("Comment\0late", 12)) +
                     sound.substr(iend)},
                {"bytes after IEND", sound + "trailing bytes"}});
  return cases;
}

// Each case goes through cairoDecode first, and its result is the expectation for decodePngFile on
// the same bytes read from a file. Refusals must agree in wording too, not only in the fact.
TEST(BrickImageDecoding, LibpngAloneGivesCairosPixelsAndRefusesWhatCairoRefuses) {
  testfiles::TempDir dir;
  for (const PngCase& c : pngCases()) {
    SCOPED_TRACE(c.name);
    const Reference expected = cairoDecode(c.bytes);
    const fs::path file = dir / "image.png";
    testfiles::writeBytes(file, c.bytes);
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    std::string reason;
    // 1 << 20 is 1048576, far above the 364 bytes that 13 x 7 pixels of 4 bytes take.
    const level::PngPixels pixels = level::decodePngFile(fd.get(), 1 << 20, reason);
    ASSERT_EQ(!pixels.empty(), expected.whole) << reason << " / " << expected.reason;
    if (!expected.whole) {
      EXPECT_EQ(reason, expected.reason);
      continue;
    }
    EXPECT_EQ(pixels.format, expected.format);
    // The sizes are asserted, not just expected, because the loop below uses them to index the
    // reference rows and to step through the pixels.
    ASSERT_EQ(pixels.width, expected.width);
    ASSERT_EQ(pixels.height, expected.height);
    for (int y = 0; y < pixels.height; ++y) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels.data.get()) + y * 4 * pixels.width,
                            4 * pixels.width),
                expected.rows[y])
          << "row " << y;
    }
    // Drawn as cairo's surface of the same file.
    const level::Picture picture = level::pictureOf(pixels);
    const level::Picture reference = level::decodePng(c.bytes);
    EXPECT_EQ(picture.pixel(5, 3), reference.pixel(5, 3));
  }
}

// A tree of one pack: a red image, one cut short, and a blue one the test replaces after the load.
class LaterDecoding : public testing::Test {
 protected:
  // A line's place in the pack, from 0, is the sub-category: 0 and 3 are red, 1 is the cut image,
  // 2 the blue one. The tests reach them as images[0][line], category 1 being the first.
  void SetUp() override {
    fs::create_directories(root / "data/textures/texturesPacksConfigurations");
    fs::create_directories(root / "data/textures/editor");
    fs::create_directories(root / "img");
    testfiles::writeBytes(root / level::PackListPath, "one.txt\n");
    testfiles::writeBytes(root / "data/textures/editor/one.txt",
                          "img/red.png\nimg/cut.png\nimg/blue.png\nimg/red.png\n");
    testfiles::writeBytes(root / "img/red.png", picture(0xff0000));
    const std::string blue = picture(0x0000ff);
    // The last 20 bytes are the 12 of IEND and 8 before it, so the signature and header stay sound
    // and the fault shows only when the image is decoded.
    testfiles::writeBytes(root / "img/cut.png", blue.substr(0, blue.size() - 20));
    testfiles::writeBytes(root / "img/blue.png", blue);
  }

  static std::string picture(std::uint32_t colour) {
    return level::drawPicture(CAIRO_FORMAT_RGB24, 48, 48, "draw",
                              [colour](cairo_t* cr) {
                                level::setColour(cr, colour);
                                cairo_paint(cr);
                              })
        .png();
  }

  // The callback runs when an image is asked about, after this has returned, so what it captures
  // must outlive the packs. Problems found then go to said, not to packs.problems.
  level::BrickPacks load() {
    return level::loadBrickPacks(root, confined::Resolver::Kernel,
                                 [this](const std::string& problem) { said.push_back(problem); });
  }

  // Renders a single cell of category 1 and reads the centre of its 48 x 48 image. An image that
  // cannot be drawn makes this throw.
  static std::uint32_t drawn(const level::BrickPacks& packs, std::uint32_t subCategory) {
    GridData grid(1, 1);
    grid.changeSquare(0, 0, {1, subCategory});
    return level::LevelRenderer(packs).render(grid).pixel(24, 24);
  }

  testfiles::TempDir dir;
  // Built from dir, so it must be declared after it: members are initialised in the order of their
  // declaration.
  const fs::path root = dir / "tree";
  std::vector<std::string> said;
};

TEST_F(LaterDecoding, AnImageIsDecodedWhenFirstAskedAboutAndItsProblemSaidThenOnce) {
  const level::BrickPacks packs = load();
  EXPECT_EQ(packs.problems, std::vector<std::string>());
  EXPECT_EQ(said, std::vector<std::string>());
  EXPECT_EQ(drawn(packs, 0), 0xff0000u);
  EXPECT_EQ(packs.images[0][3], packs.images[0][0]) << "one decode for both lines";
  EXPECT_EQ(said, std::vector<std::string>());

  EXPECT_TRUE(packs.images[0][1]->picture.empty());
  // Asked a second time on purpose: the list below must still hold one message, so a failure is
  // remembered and not reported again.
  EXPECT_TRUE(packs.images[0][1]->picture.empty());
  const std::string failure = "does not decode whole: the file ends before the image does";
  EXPECT_EQ(said, std::vector<std::string>({"image img/cut.png of category 1 cannot be drawn "
                                            "(brick 1:1): it " +
                                            failure}));
  try {
    drawn(packs, 1);
    // Reached only if drawing returned normally, which would mean the broken image was silently
    // accepted.
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot draw brick 1:1: image img/cut.png of category 1 " + failure);
  }
  EXPECT_EQ(said.size(), 1u);
}

TEST_F(LaterDecoding, AnImageReplacedAfterTheLoadIsNotDecoded) {
  const level::BrickPacks packs = load();
  // Another file at the name, then the same file with another header.
  testfiles::writeBytes(root / "img/other.png", picture(0x00ff00));
  // The name now leads to a different file from the one present at load. The image has not been
  // asked about yet, so no earlier decode can answer for it.
  fs::rename(root / "img/other.png", root / "img/blue.png");
  EXPECT_TRUE(packs.images[0][2]->picture.empty());
  EXPECT_EQ(packs.images[0][2]->failure, "does not decode whole: it changed while it was read");
  EXPECT_EQ(said.size(), 1u);

  // A second load takes the green file, now named blue.png, as its starting point, and has its own
  // images that nobody has asked about.
  const level::BrickPacks again = load();
  const std::string small =
      level::drawPicture(CAIRO_FORMAT_RGB24, 8, 8, "draw", [](cairo_t*) {}).png();
  {
    // Written into the same file.
    std::FILE* file = std::fopen((root / "img/blue.png").c_str(), "r+b");
    // The mode r+b neither replaces nor truncates the file, so it is still the one seen at load;
    // only its contents change, the header now saying 8 x 8 instead of 48 x 48.
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(small.data(), 1, small.size(), file), small.size());
    // Closing flushes the buffered bytes, which must be in the file before the image is asked
    // about below.
    std::fclose(file);
  }
  EXPECT_TRUE(again.images[0][2]->picture.empty());
  EXPECT_EQ(again.images[0][2]->failure, "does not decode whole: it changed while it was read");
}

}  // namespace
