#ifndef QUELLON_TEXTURES_PNGFILE_H
#define QUELLON_TEXTURES_PNGFILE_H

#include <wx/image.h>
#include <wx/string.h>

#include <optional>

namespace pngfile {

// The toolkit's PNG reader run on the whole file read into memory: the same image, and the same
// toolkit messages, as wxImage(path, wxBITMAP_TYPE_PNG), without the dozen small reads, seeks
// and checks per file of the toolkit's file stream (close to half the time of a small image).
// nullopt, having logged nothing, for anything but a regular file that decodes: the caller then
// loads the file the toolkit's usual way, which reports the failure as it always did.
std::optional<wxImage> decodeQuietly(const wxString& path);

}  // namespace pngfile

#endif
