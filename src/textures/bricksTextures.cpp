#include "textures/bricksTextures.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "data/packList.h"
#include "textures/pngFile.h"

namespace {

constexpr int ErrorMarkerSize = grid::CellPixels;
// The size line gives the bound in MiB too.
static_assert(packlist::MaxImageBytes % (1 << 20) == 0);

wxString logText(const std::string& bytes, bool cut) {
  return wxString::FromUTF8(bytes.data(), bytes.size()) + (cut ? wxString("...") : wxString());
}

wxString number(std::size_t value) {
  return wxString::FromUTF8(std::to_string(value));
}

// The log window's line for a problem of the pack list's reading; none for the problems the
// editor does not log.
wxString logLine(const packlist::Problem& problem) {
  const wxString text = logText(problem.text, problem.cut);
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
             wxString(problem.refusal.words()) + wxString("\n");
    case packlist::Issue::TooManyLines:
      if (problem.line == 0)
        return wxString("Error: the textures enum list file '") +
               wxString::FromUTF8(bricks::GridEditorTexturesEnumFilePath) +
               wxString("' has more than ") + number(packlist::MaxCategories) +
               wxString(" lines: from line ") + number(problem.category) +
               wxString(" on, no textures pack was loaded.\n");
      return wxString("Error: the textures enum files hold more than ") +
             number(packlist::MaxImageLines) + wxString(" lines in all: from line ") +
             number(problem.line) + wxString(" of '") +
             wxString::FromUTF8(bricks::PacksFolderPrefix) +
             logText(problem.pack, problem.packCut) +
             wxString("' on, no texture file was loaded.\n");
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

// The log lines (see logLine: "doesn't exists", the space before " .") are the editor's output
// and stay byte for byte as they are: scripts and the tests read the log window by them.
void OnePBricksTextures::loadAllTextures(wxTextCtrl& logWindow) {
  std::vector<packlist::Category> packs;
  try {
    linesLeftOut = false;
    packs = packlist::read({}, [&](const packlist::Problem& problem) {
      if (problem.issue == packlist::Issue::TooManyLines) linesLeftOut = true;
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
    // A file that fails to decode, or is not read at all, keeps its place as an invalid image.
    // The images are loaded once every list is read, so an image's size line follows the lines
    // of the lists' problems, whatever their order in the files.
    for (const packlist::Image& image : pack.images) {
      pngfile::Refusal refusal = pngfile::Refusal::None;
      category.push_back(pngfile::loadImage(wxString::FromUTF8(image.path.u8string()), refusal));
      if (refusal == pngfile::Refusal::TooLarge)
        logWindow << wxString("Error: texture file '") + logText(image.name, false) +
                         wxString("' is larger than ") + number(packlist::MaxImageBytes) +
                         wxString(" bytes (") + number(packlist::MaxImageBytes >> 20) +
                         wxString(" MiB), so it was not loaded.\n");
    }
  }

  // Converting for the screen at every paint costs far more than the drawing itself, so each
  // image is converted once, when it is first drawn: not on the way to the window, and not at
  // all for a brick that is never drawn.
  screenBitmaps.clear();
  for (const std::vector<wxImage>& category : categories)
    screenBitmaps.emplace_back(category.size());
}

bool OnePBricksTextures::wasLoadingPerfect() const {
  if (!packListRead || linesLeftOut) return false;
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
