#include "textures/bricksTextures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "textures/pngFile.h"

namespace {

constexpr int ErrorMarkerSize = grid::CellPixels;

// Pack files written on another platform end their lines with CR LF.
bool readLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

bool wxImageLoadedWithSuccess(const wxImage& image) {
  return image.IsOk();
}

OnePBricksTextures::OnePBricksTextures(wxTextCtrl* logWindow) : packListRead(true) {
  if (logWindow != nullptr) loadAllTextures(*logWindow);
}

// The log lines below ("doesn't exists", the space before " .") are kept byte for byte: users
// know them from the log window and the tests check them.
void OnePBricksTextures::loadAllTextures(wxTextCtrl& logWindow) {
  std::ifstream packList(std::filesystem::u8path(bricks::GridEditorTexturesEnumFilePath));
  if (!packList.is_open()) {
    logWindow << wxString("Error: couldn't open '") +
                     wxString::FromUTF8(bricks::GridEditorTexturesEnumFilePath) +
                     wxString("' textures enum list file.\n");
    packListRead = false;
    return;
  }
  std::string packName;
  while (readLine(packList, packName)) {
    categories.emplace_back();
    loadTexturesPack(bricks::PacksFolderPrefix + packName, categories.back(), logWindow);
  }

  // Converting for the screen at every paint costs far more than the drawing itself, so each
  // image is converted once, when it is first drawn: not on the way to the window, and not at
  // all for a brick that is never drawn.
  screenBitmaps.clear();
  for (const std::vector<wxImage>& category : categories)
    screenBitmaps.emplace_back(category.size());
}

void OnePBricksTextures::loadTexturesPack(const std::string& packPath,
                                          std::vector<wxImage>& category, wxTextCtrl& logWindow) {
  std::ifstream pack(std::filesystem::u8path(packPath));
  if (!pack.is_open()) {
    logWindow << wxString("Error: couldn't open textures enum file with path: '") +
                     wxString::FromUTF8(packPath) + wxString("' .\n");
    return;
  }
  std::string imagePath;
  while (readLine(pack, imagePath)) {
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(std::filesystem::u8path(imagePath), error);
    if (status.type() == std::filesystem::file_type::not_found) {
      logWindow << wxString("Error: that texture file doesn't exists.\n");
      continue;
    }
    if (status.type() == std::filesystem::file_type::none) {
      logWindow << wxString("Error: couldn't check texture file '") +
                       wxString::FromUTF8(imagePath) + wxString("' because: ") +
                       wxString(error.message()) + wxString("\n");
      continue;
    }
    // A file that fails to decode keeps its place as an invalid image.
    const wxString path = wxString::FromUTF8(imagePath);
    std::optional<wxImage> image = pngfile::decodeQuietly(path);
    category.push_back(image ? std::move(*image) : wxImage(path, wxBITMAP_TYPE_PNG, -1));
  }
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
