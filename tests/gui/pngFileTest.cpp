// The in-memory PNG reader against the toolkit's own file reader: the same image and the same
// toolkit messages for a file it takes, nothing at all for one it leaves to the toolkit.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "guiSupport.h"
#include "textures/pngFile.h"

namespace {

namespace fs = std::filesystem;

// The toolkit's messages, level and text, while the object lives.
class CapturedLog : public wxLog {
 public:
  CapturedLog() : previous(wxLog::SetActiveTarget(this)) {}
  ~CapturedLog() override { wxLog::SetActiveTarget(previous); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  const std::vector<std::string>& messages() const { return lines; }

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
    lines.push_back(std::to_string(level) + " " + guitest::text(message));
  }

 private:
  wxLog* previous;
  std::vector<std::string> lines;
};

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A 20 x 10 picture, with a gradient alpha channel or without one.
void writePicture(const fs::path& path, bool alpha) {
  wxImage image(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) image.SetRGB(x, y, 12 * x, 25 * y, 200);
  if (alpha) {
    image.InitAlpha();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) image.SetAlpha(x, y, 10 * x + y);
  }
  ASSERT_TRUE(image.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
}

// Breaks the checksum of the first chunk that is neither IHDR, IDAT nor IEND: the picture still
// decodes, with a toolkit warning.
void damageAncillaryChunk(const fs::path& path) {
  std::string bytes = readBytes(path);
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::size_t length = (static_cast<unsigned char>(bytes[at]) << 24) |
                               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                               static_cast<unsigned char>(bytes[at + 3]);
    const std::string type = bytes.substr(at + 4, 4);
    if (type != "IHDR" && type != "IDAT" && type != "IEND") {
      bytes[at + 8 + length] = static_cast<char>(bytes[at + 8 + length] ^ 0x5a);
      writeBytes(path, bytes);
      return;
    }
    at += 12 + length;
  }
  FAIL() << "no ancillary chunk in " << path;
}

bool sameImage(const wxImage& a, const wxImage& b) {
  if (a.GetSize() != b.GetSize() || a.HasAlpha() != b.HasAlpha() || a.HasMask() != b.HasMask())
    return false;
  const std::size_t pixels = static_cast<std::size_t>(a.GetWidth()) * a.GetHeight();
  return std::memcmp(a.GetData(), b.GetData(), 3 * pixels) == 0 &&
         (!a.HasAlpha() || std::memcmp(a.GetAlpha(), b.GetAlpha(), pixels) == 0);
}

TEST(PngFile, SameImageAndMessagesAsTheToolkitsFileReader) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    bool decodedInMemory;
  } const cases[] = {
      {"picture with alpha", [](const fs::path& p) { writePicture(p, true); }, true},
      {"picture without alpha", [](const fs::path& p) { writePicture(p, false); }, true},
      {"damaged ancillary chunk",
       [](const fs::path& p) {
         writePicture(p, true);
         damageAncillaryChunk(p);
       },
       true},
      {"broken picture data", [](const fs::path& p) { writeBytes(p, "\x89PNG\r\n\x1a\nbroken"); },
       false},
      {"text file", [](const fs::path& p) { writeBytes(p, "not an image\n"); }, false},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, false},
      {"missing file", [](const fs::path&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::TempDir dir;
    const fs::path path = dir.path() / "picture.png";
    c.make(path);
    const wxString name = wxString::FromUTF8(path.string());

    CapturedLog fileLog;
    const wxImage expected(name, wxBITMAP_TYPE_PNG, -1);
    const std::vector<std::string> expectedMessages = fileLog.messages();
    std::optional<wxImage> decoded;
    std::vector<std::string> messages;
    {
      CapturedLog memoryLog;
      decoded = pngfile::decodeQuietly(name);
      messages = memoryLog.messages();
    }

    ASSERT_EQ(decoded.has_value(), c.decodedInMemory);
    if (decoded) {
      EXPECT_TRUE(sameImage(*decoded, expected));
      EXPECT_EQ(messages, expectedMessages);
    } else {
      EXPECT_FALSE(expected.IsOk());
      EXPECT_TRUE(messages.empty());
    }
  }
}

}  // namespace
