#include "textures/pngFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <string>
#include <vector>

namespace pngfile {

namespace {

// The file named as the toolkit's file stream names it (fn_str), so that the same file is read.
bool readRegularFile(const wxString& path, std::string& bytes) {
  const int fd = open(path.fn_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (ok) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t size = 0;
    for (;;) {
      if (size == bytes.size()) bytes.resize(size + 4096);
      const ssize_t got = read(fd, &bytes[size], bytes.size() - size);
      if (got < 0) ok = false;
      if (got <= 0) break;
      size += static_cast<std::size_t>(got);
    }
    bytes.resize(size);
  }
  close(fd);
  return ok;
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

}  // namespace

std::optional<wxImage> decodeQuietly(const wxString& path) {
  std::string bytes;
  if (path.empty() || !readRegularFile(path, bytes)) return std::nullopt;
  HeldMessages held;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG, -1)) return std::nullopt;
  held.passOn();
  return image;
}

}  // namespace pngfile
