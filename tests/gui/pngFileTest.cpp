// Art loaded by name: what the toolkit's file loading is given, and what it is spared.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/log.h>

#include <filesystem>
#include <string>
#include <vector>

#include "guiSupport.h"
#include "textures/pngFile.h"

namespace {

namespace fs = std::filesystem;

// The toolkit's messages while the object lives.
class CapturedLog : public wxLog {
 public:
  CapturedLog() : previous(wxLog::SetActiveTarget(this)) {}
  ~CapturedLog() override { wxLog::SetActiveTarget(previous); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  bool empty() const { return lines.empty(); }

 protected:
  void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
    lines.push_back(guitest::text(message));
  }

 private:
  wxLog* previous;
  std::vector<std::string> lines;
};

void writePicture(const fs::path& path) {
  wxImage image(20, 10);
  image.InitAlpha();
  ASSERT_TRUE(image.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
}

// A brick image and a toolbar icon are loaded alike. A pipe, a device, a folder or a file larger
// than any image is never opened (a pipe would block the start, a device would be read without
// end) and leaves nothing logged; a file, or a name with no entry, goes to the toolkit, which
// reports what it cannot load. The refusal says which of the two kept a name from the toolkit.
TEST(PngFile, OnlyRegularFilesWithinTheBoundReachTheToolkit) {
  using pngfile::Refusal;
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    bool valid;
    bool toolkitMessages;
    Refusal refusal;
  } const cases[] = {
      {"picture", writePicture, true, false, Refusal::None},
      {"broken picture",
       [](const fs::path& p) { testfiles::writeBytes(p, "\x89PNG\r\n\x1a\nbroken"); }, false, true,
       Refusal::None},
      {"missing file", [](const fs::path&) {}, false, true, Refusal::None},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, false, false,
       Refusal::NotRegularFile},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, false,
       Refusal::NotRegularFile},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false,
       false, Refusal::NotRegularFile},
      {"picture grown to the bound",
       [](const fs::path& p) {
         writePicture(p);
         fs::resize_file(p, 16u << 20);
       },
       true, false, Refusal::None},
      {"file larger than any image",
       [](const fs::path& p) {
         writePicture(p);
         fs::resize_file(p, (16u << 20) + 1);
       },
       false, false, Refusal::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::TempDir dir;
    const fs::path path = dir.path() / "picture.png";
    c.make(path);
    const wxString name = wxString::FromUTF8(path.string());

    CapturedLog imageLog;
    Refusal refusal = Refusal::None;
    const wxImage image = pngfile::loadImage(name, refusal);
    EXPECT_EQ(image.IsOk(), c.valid);
    EXPECT_EQ(!imageLog.empty(), c.toolkitMessages);
    EXPECT_EQ(refusal, c.refusal);

    CapturedLog bitmapLog;
    const wxBitmap bitmap = pngfile::loadBitmap(name);
    EXPECT_EQ(bitmap.IsOk(), c.valid);
    if (c.valid) {
      EXPECT_EQ(bitmap.GetSize(), wxSize(20, 10));
    }
    if (!c.toolkitMessages) {
      EXPECT_TRUE(bitmapLog.empty());
    }
  }
}

}  // namespace
