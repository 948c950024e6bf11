/*
 * Turns the pack list into numbered lists of image paths: loadBrickPacks reads the list, then each
 * pack it names, and holds answers lookups from the result. A pack that cannot be opened or an
 * image that is missing becomes a line in problems and the reading goes on; only a pack list that
 * cannot be opened throws. Paths go through inRuntimeTree, which takes an empty root as it is, so
 * the result of defaultRuntimeTree can serve as the root even when it found no tree.
 */
#include "gridTool/brickPacks.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace gridtool {

namespace fs = std::filesystem;

namespace {

// The editor's line reading: a line ends at a line feed; a carriage return before it goes.
bool readLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string shown(const fs::path& path) {
  return path.u8string();
}

}  // namespace

bool BrickPacks::holds(const BrickData& brick) const {
  // Category 0 has no element and must be refused before the subtraction below. With 3 categories,
  // 1 to 3 pass and use elements 0 to 2.
  if (brick.category == 0 || brick.category > categories.size()) return false;
  return brick.subCategory < categories[brick.category - 1].size();
}

fs::path inRuntimeTree(const fs::path& root, const std::string& text) {
  if (text.empty()) return fs::path();
  const fs::path path = fs::u8path(text);
  if (root.empty() || path.is_absolute()) return path;
  return root / path;
}

BrickPacks loadBrickPacks(const fs::path& root) {
  BrickPacks packs;
  packs.root = root;
  const fs::path listPath = inRuntimeTree(root, PackListPath);
  std::ifstream list(listPath);
  if (!list.is_open()) {
    throw std::runtime_error("cannot open the pack list '" + shown(listPath) + "'");
  }
  std::string packName;
  while (readLine(list, packName)) {
    // The element is added before the pack is opened, so a pack that fails keeps its number and
    // later categories do not shift. It also makes categories.size() this category's own number in
    // the message below.
    std::vector<fs::path>& images = packs.categories.emplace_back();
    // Plain concatenation, as the editor forms it: the pack list names files below the folder.
    const fs::path packPath = inRuntimeTree(root, PacksFolder + packName);
    std::ifstream pack(packPath);
    if (!pack.is_open()) {
      packs.problems.push_back("category " + std::to_string(packs.categories.size()) +
                               " is empty: cannot open its pack file '" + shown(packPath) + "'");
      continue;
    }
    std::string imageText;
    while (readLine(pack, imageText)) {
      const fs::path image = inRuntimeTree(root, imageText);
      std::error_code error;
      // The overload with an error code reports failure as file_type::none instead of throwing, so
      // one unreadable image cannot end the whole load.
      const fs::file_type type = fs::status(image, error).type();
      // A missing file, or one whose existence cannot be told, takes no sub-category number.
      if (type == fs::file_type::not_found || type == fs::file_type::none) {
        packs.problems.push_back("image '" + shown(image) + "' of pack '" + shown(packPath) +
                                 "' does not exist; the images after it move up one number");
        continue;
      }
      images.push_back(image);
    }
  }
  return packs;
}

fs::path defaultRuntimeTree(const fs::path& executable, const fs::path& installedTree) {
  std::error_code error;
  const fs::path real = fs::canonical(executable, error);
  if (!error) {
    const fs::path tree = real.parent_path() / installedTree;
    if (fs::is_regular_file(tree / PackListPath, error)) return tree.lexically_normal();
  }
  return fs::path();
}

}  // namespace gridtool
