#ifndef QUELLON_GRIDTOOL_BRICKPACKS_H
#define QUELLON_GRIDTOOL_BRICKPACKS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/brickCatalogue.h"
#include "data/brickData.h"

// The brick art of a runtime tree (the folder the editor runs in), numbered exactly as the
// editor numbers it: line k of the pack list is category k, and within a pack the lines whose
// file exists are sub-categories 0, 1, ... in order.
namespace gridtool {

// Relative to the runtime tree, as the editor reads them relative to its working directory.
using catalogue::PackListPath;
using catalogue::PacksFolder;

struct BrickPacks {
  // The runtime tree; empty for the working directory.
  std::filesystem::path root;
  // Category k is element k - 1; each holds the image files of its sub-categories in order. A
  // file that exists but is no PNG image keeps its place (the editor then draws nothing).
  std::vector<std::vector<std::filesystem::path>> categories;
  // One line per pack file that cannot be opened and per image file that is missing.
  std::vector<std::string> problems;

  // Whether the packs have an image for the brick, so that the editor draws no error marker
  // for it. False for an empty cell.
  bool holds(const BrickData& brick) const;
};

// Reads the pack list and the packs of a runtime tree without decoding any image. A carriage
// return before a line feed is dropped, as the editor does. Throws std::runtime_error with a
// one-line message when the pack list cannot be opened.
BrickPacks loadBrickPacks(const std::filesystem::path& root);

// A path as the editor, started in `root`, would open it: relative paths resolve against the
// tree. An empty text stays empty (no file).
std::filesystem::path inRuntimeTree(const std::filesystem::path& root, const std::string& text);

// The runtime tree to use when none is given: `installedTree` (relative to the folder of the
// executable's real file, or absolute) when it holds a pack list, else the working directory
// (an empty path).
std::filesystem::path defaultRuntimeTree(const std::filesystem::path& executable,
                                         const std::filesystem::path& installedTree);

}  // namespace gridtool

#endif
