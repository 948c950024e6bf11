#include "textures/pngFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "data/packList.h"

namespace pngfile {

namespace {

// The file named as the toolkit's file loading names it (fn_str), so that the file checked is
// the file loaded. A name with no entry goes to the toolkit, which reports it as it always does.
bool loadable(const wxString& path) {
  struct stat info {};
  if (::stat(path.fn_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode) &&
         static_cast<std::uint64_t>(info.st_size) <= packlist::MaxImageBytes;
}

}  // namespace

wxImage loadImage(const wxString& path) {
  if (!loadable(path)) return wxImage();
  return wxImage(path, wxBITMAP_TYPE_PNG, -1);
}

wxBitmap loadBitmap(const wxString& path) {
  if (!loadable(path)) return wxBitmap();
  return wxBitmap(path, wxBITMAP_TYPE_PNG);
}

}  // namespace pngfile
