#include "textures/pngFile.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/packList.h"
#include "data/wholeFile.h"

namespace pngfile {

namespace {

// The file named as the toolkit's file stream names it (fn_str), so that the same file is read.
bool readRegularFile(const wxString& path, std::string& bytes) {
  std::string reason;
  return wholefile::read(std::filesystem::path(std::string(path.fn_str())), packlist::MaxImageBytes,
                         bytes, reason);
}

// Holds what the toolkit logs while it decodes, the active log target set aside. A decoding
// that succeeds passes its messages on unchanged (a warning about a damaged ancillary chunk,
// say: the file path would have logged the very same ones); a failed one drops them, since the
// caller then loads the file the usual way, which logs again.
class HeldMessages : public wxLog {
 public:
  HeldMessages() : previous(wxLog::SetActiveTarget(this)) {}
  ~HeldMessages() override { restore(); }
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

  void passOn() {
    restore();
    for (const Record& record : records) wxLog::OnLog(record.level, record.message, record.info);
    records.clear();
  }

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message,
                   const wxLogRecordInfo& info) override {
    records.push_back({level, message, info});
  }

 private:
  struct Record {
    wxLogLevel level;
    wxString message;
    wxLogRecordInfo info;
  };

  void restore() {
    if (restored) return;
    restored = true;
    wxLog::SetActiveTarget(previous);
  }

  wxLog* previous;
  bool restored = false;
  std::vector<Record> records;
};

// The image of the bytes, its messages passed on; nullopt, nothing logged, when they do not
// decode.
std::optional<wxImage> decodeHeld(const std::string& bytes) {
  HeldMessages held;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG, -1)) return std::nullopt;
  held.passOn();
  return image;
}

}  // namespace

std::optional<wxImage> decodeQuietly(const wxString& path) {
  std::string bytes;
  if (path.empty() || !readRegularFile(path, bytes)) return std::nullopt;
  return decodeHeld(bytes);
}

wxImage loadBounded(const wxString& path) {
  std::string bytes;
  if (path.empty() || !readRegularFile(path, bytes)) return wxImage();
  if (std::optional<wxImage> image = decodeHeld(bytes)) return std::move(*image);
  // Decoded again with its messages let through, and closed with the toolkit's own line, as
  // the toolkit's file reader would have logged them; the file is not opened a second time.
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxImage image;
  if (image.LoadFile(stream, wxBITMAP_TYPE_PNG, -1)) return image;
  wxLogError(_("Failed to load image from file \"%s\"."), path);
  return wxImage();
}

}  // namespace pngfile
