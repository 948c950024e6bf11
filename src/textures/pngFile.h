#ifndef QUELLON_TEXTURES_PNGFILE_H
#define QUELLON_TEXTURES_PNGFILE_H

#include <wx/image.h>
#include <wx/string.h>

#include <optional>

namespace pngfile {

// The toolkit's PNG reader run on the whole file read into memory: the same image, and the same
// toolkit messages, as wxImage(path, wxBITMAP_TYPE_PNG), without the dozen small reads, seeks
// and checks per file of the toolkit's file stream (close to half the time of a small image).
// nullopt, having logged nothing, for anything but a regular file of at most
// packlist::MaxImageBytes that decodes; the file is opened without anything that could block.
std::optional<wxImage> decodeQuietly(const wxString& path);

// The image as wxImage(path, wxBITMAP_TYPE_PNG) gives it, the toolkit's messages of a failed
// decoding included, for a regular file of at most packlist::MaxImageBytes; an invalid image,
// nothing logged, for anything else (missing, a folder, a pipe, a device, a larger file), which
// is never opened in a way that could block nor read beyond the bound.
wxImage loadBounded(const wxString& path);

}  // namespace pngfile

#endif
