#ifndef QUELLON_TEXTURES_BRICKSTEXTURES_H
#define QUELLON_TEXTURES_BRICKSTEXTURES_H

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/brickCatalogue.h"
#include "data/brickData.h"
#include "data/positionTypes.h"

namespace bricks {
// Relative to the working directory, like every pack file and image path.
inline constexpr const char* GridEditorTexturesEnumFilePath = catalogue::PackListPath;
inline constexpr const char* PacksFolderPrefix = catalogue::PacksFolder;
}  // namespace bricks

bool wxImageLoadedWithSuccess(const wxImage& image);

// The brick images by category (from 1) and sub-category (from 0). Filled once by the
// constructor and read-only afterwards; loading never throws for a missing or bad file, it
// appends one line per problem to the log window and goes on.
class OnePBricksTextures {
 public:
  // With a null log window the store stays empty and no file is read.
  explicit OnePBricksTextures(wxTextCtrl* logWindow);

  // Reads the pack list and packs of the working directory (see data/packList.h) and decodes
  // their images; a pack list or pack file that is not a regular file of at most
  // packlist::MaxListBytes is reported as one that cannot be opened, an image that is not a
  // regular file of at most packlist::MaxImageBytes is kept as an invalid image (one over the
  // bound with a log line of its own). Pack list lines past packlist::MaxCategories and pack
  // file lines past packlist::MaxImageLines (over all packs) are left out with one log line
  // each.
  void loadAllTextures(wxTextCtrl& logWindow);
  // True when the pack list was read, no line was left out for the bounds and every stored image
  // is valid; so also true when the pack list was read but yielded no image at all. A pack file
  // or an image file that cannot be opened or does not exist leaves no trace here: it shows
  // through its own log line only.
  bool wasLoadingPerfect() const;

  std::uint64_t getSize() const;
  // Number of images of the brick's category; 0 for category 0 or beyond the store.
  std::uint64_t getCategorySize(const BrickData& brick) const;
  // Draws the brick's image unscaled with its top-left corner at the pixel position, the
  // error marker for a brick the store does not hold, nothing for an empty cell or an
  // invalid image. Changes none of the DC's settings.
  void drawSingleBrick(wxDC& dc, const BrickData& brick, const Offset& position) const;
  // A 48 x 48 ellipse in the DC's current pen and brush.
  void drawErrorCase(wxDC& dc, const Offset& position) const;

 private:
  std::vector<std::vector<wxImage>> categories;
  bool packListRead;
  // Lines of the pack list or of the packs were left out for the bounds: the store holds less
  // than the files name, with nothing in `categories` to show it.
  bool linesLeftOut = false;
  // Screen bitmaps made from `categories`, same shape, each on its first drawing (drawing is
  // const, the store read-only); an invalid image has an invalid bitmap.
  mutable std::vector<std::vector<std::optional<wxBitmap>>> screenBitmaps;
};

#endif
