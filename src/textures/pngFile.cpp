#include "textures/pngFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "data/packList.h"

namespace pngfile {

namespace {

// The file named as the toolkit's file loading names it (fn_str), so that the file checked is
// the file loaded. A name with no entry goes to the toolkit, which reports it as it always does.
Refusal refusalOf(const wxString& path) {
  struct stat info {};
  if (::stat(path.fn_str(), &info) != 0)
    return errno == ENOENT ? Refusal::None : Refusal::NotRegularFile;
  if (!S_ISREG(info.st_mode)) return Refusal::NotRegularFile;
  if (static_cast<std::uint64_t>(info.st_size) > packlist::MaxImageBytes) return Refusal::TooLarge;
  return Refusal::None;
}

}  // namespace

wxImage loadImage(const wxString& path, Refusal& refusal) {
  refusal = refusalOf(path);
  if (refusal != Refusal::None) return wxImage();
  return wxImage(path, wxBITMAP_TYPE_PNG, -1);
}

wxBitmap loadBitmap(const wxString& path) {
  if (refusalOf(path) != Refusal::None) return wxBitmap();
  return wxBitmap(path, wxBITMAP_TYPE_PNG);
}

}  // namespace pngfile
