#ifndef QUELLON_TEXTURES_PNGFILE_H
#define QUELLON_TEXTURES_PNGFILE_H

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

// The art files the editor loads by name (brick images, toolbar icons), loaded with the
// toolkit's own PNG file loading. A name that is not a regular file of at most
// packlist::MaxImageBytes (a pipe, a device, a folder, a file larger than any image) is never
// handed to the toolkit, whose open could block and whose read has no bound: it gives an invalid
// image or bitmap and logs nothing; the caller that must say why asks for the Refusal. The check
// is made on the name just before the toolkit opens it; a name with no entry at all goes to the
// toolkit.
namespace pngfile {

// Why a name was kept from the toolkit.
enum class Refusal {
  // Handed to the toolkit, whatever came of it.
  None,
  // A folder, a pipe, a device or any entry other than a regular file, or a name whose entry
  // cannot be looked at.
  NotRegularFile,
  // A regular file of more than packlist::MaxImageBytes.
  TooLarge,
};

// wxImage(path, wxBITMAP_TYPE_PNG, -1), the toolkit's messages of a failed decoding included;
// `refusal` says whether, and why, the name was kept from the toolkit.
wxImage loadImage(const wxString& path, Refusal& refusal);

// wxBitmap(path, wxBITMAP_TYPE_PNG), the toolkit's messages of a failed load included.
wxBitmap loadBitmap(const wxString& path);

}  // namespace pngfile

#endif
