#include "textures/bricksTextures.h"

#include <algorithm>
#include <stdexcept>

#include "data/packList.h"
#include "textures/pngFile.h"

namespace {

constexpr int ErrorMarkerSize = grid::CellPixels;

// The log window's line for a problem of the pack list's reading; none for the problems the
// editor does not log.
wxString logLine(const packlist::Problem& problem) {
  const wxString text = wxString::FromUTF8(problem.text.data(), problem.text.size()) +
                        (problem.cut ? wxString("...") : wxString());
  switch (problem.issue) {
    case packlist::Issue::PackUnreadable:
    case packlist::Issue::PackNameHasNul:
      return wxString("Error: couldn't open textures enum file with path: '") +
             wxString::FromUTF8(bricks::PacksFolderPrefix) + text + wxString("' .\n");
    case packlist::Issue::ImageMissing:
    case packlist::Issue::ImageNameHasNul:
      return wxString("Error: that texture file doesn't exists.\n");
    case packlist::Issue::ImageUnchecked:
      return wxString("Error: couldn't check texture file '") + text + wxString("' because: ") +
             wxString(problem.reason) + wxString("\n");
    default:
      return wxString();
  }
}

}  // namespace

bool wxImageLoadedWithSuccess(const wxImage& image) {
  return image.IsOk();
}

OnePBricksTextures::OnePBricksTextures(wxTextCtrl* logWindow) : packListRead(true) {
  if (logWindow != nullptr) loadAllTextures(*logWindow);
}

// The log lines (see logLine: "doesn't exists", the space before " .") are kept byte for byte:
// users know them from the log window and the tests check them.
void OnePBricksTextures::loadAllTextures(wxTextCtrl& logWindow) {
  std::vector<packlist::Category> packs;
  try {
    packs = packlist::read({}, [&logWindow](const packlist::Problem& problem) {
      const wxString line = logLine(problem);
      if (!line.empty()) logWindow << line;
    });
  } catch (const std::runtime_error&) {
    logWindow << wxString("Error: couldn't open '") +
                     wxString::FromUTF8(bricks::GridEditorTexturesEnumFilePath) +
                     wxString("' textures enum list file.\n");
    packListRead = false;
    return;
  }
  categories.clear();
  for (const packlist::Category& pack : packs) {
    std::vector<wxImage>& category = categories.emplace_back();
    // A file that fails to decode keeps its place as an invalid image.
    for (const packlist::Image& image : pack.images)
      category.push_back(pngfile::loadImage(wxString::FromUTF8(image.path.u8string())));
  }

  // Converting for the screen at every paint costs far more than the drawing itself, so each
  // image is converted once, when it is first drawn: not on the way to the window, and not at
  // all for a brick that is never drawn.
  screenBitmaps.clear();
  for (const std::vector<wxImage>& category : categories)
    screenBitmaps.emplace_back(category.size());
}

bool OnePBricksTextures::wasLoadingPerfect() const {
  if (!packListRead) return false;
  for (const std::vector<wxImage>& category : categories)
    for (const wxImage& image : category)
      if (!wxImageLoadedWithSuccess(image)) return false;
  return true;
}

std::uint64_t OnePBricksTextures::getSize() const {
  return categories.size();
}

std::uint64_t OnePBricksTextures::getCategorySize(const BrickData& brick) const {
  if (brick.category == 0 || brick.category > categories.size()) return 0;
  return categories[brick.category - 1].size();
}

void OnePBricksTextures::drawSingleBrick(wxDC& dc, const BrickData& brick,
                                         const Offset& position) const {
  if (brick.category == 0) return;
  // The screen bitmaps have the shape of `categories`.
  if (brick.category > screenBitmaps.size()) {
    drawErrorCase(dc, position);
    return;
  }
  std::vector<std::optional<wxBitmap>>& bitmaps = screenBitmaps[brick.category - 1];
  if (brick.subCategory >= bitmaps.size()) {
    drawErrorCase(dc, position);
    return;
  }
  std::optional<wxBitmap>& bitmap = bitmaps[brick.subCategory];
  if (!bitmap) {
    const wxImage& image = categories[brick.category - 1][brick.subCategory];
    bitmap = image.IsOk() ? wxBitmap(image, wxBITMAP_SCREEN_DEPTH) : wxBitmap();
  }
  if (bitmap->IsOk()) dc.DrawBitmap(*bitmap, position.x, position.y, true);
}

void OnePBricksTextures::drawErrorCase(wxDC& dc, const Offset& position) const {
  // The toolkit strokes the outline across the ellipse's edge, one pen width wider than the
  // ellipse: shrink it by the pen so that outline and disc cover exactly the 48 x 48 cell.
  const wxPen& pen = dc.GetPen();
  const int penWidth = pen.IsOk() && pen.GetStyle() != wxPENSTYLE_TRANSPARENT
                           ? std::clamp(pen.GetWidth(), 1, ErrorMarkerSize / 2)
                           : 0;
  dc.DrawEllipse(position.x + penWidth / 2, position.y + penWidth / 2, ErrorMarkerSize - penWidth,
                 ErrorMarkerSize - penWidth);
}
