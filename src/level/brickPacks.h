#ifndef QUELLON_LEVEL_BRICKPACKS_H
#define QUELLON_LEVEL_BRICKPACKS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/brickCatalogue.h"
#include "data/brickData.h"

// The brick art of a runtime tree (the folder the editor runs in), numbered exactly as the
// editor numbers it (data/packList.h), and read as data from outside: nothing is read outside
// the tree, nor anything but regular files of bounded size.
namespace level {

// Relative to the runtime tree, as the editor reads them relative to its working directory.
using catalogue::PackListPath;
using catalogue::PacksFolder;

// The largest image a pack may hold, in pixels each way; a brick is 48 x 48. A larger one keeps
// its sub-category but draws nothing and is never decoded.
inline constexpr std::uint32_t MaxImageSide = 1024;

// Whether an image of that size may be drawn: at most MaxImageSide pixels each way.
inline constexpr bool fitsImageSide(std::uint32_t width, std::uint32_t height) {
  return width <= MaxImageSide && height <= MaxImageSide;
}

struct BrickPacks {
  // The runtime tree.
  std::filesystem::path root;
  // Category k is element k - 1; each holds the image files of its sub-categories in order. A
  // file that exists but draws nothing keeps its place: one that is no PNG image, or one whose
  // header declares more than MaxImageSide pixels either way; an image the tool does not read
  // (outside the tree, not a regular file) keeps it as the empty path.
  std::vector<std::vector<std::filesystem::path>> categories;
  // One line per problem found, each file name quoted with displayName (at most
  // MaxProblems lines, the last one then saying how many more there were).
  std::vector<std::string> problems;

  // Whether the packs have an image for the brick, so that the editor draws no error marker
  // for it. False for an empty cell.
  bool holds(const BrickData& brick) const;
};

inline constexpr std::size_t MaxProblems = 100;

// Reads the pack list and the packs of a runtime tree, and the header of each image, without
// decoding any image. Throws std::runtime_error with a one-line message when the root is empty
// ("cannot find the runtime tree") or the pack list cannot be read.
BrickPacks loadBrickPacks(const std::filesystem::path& root);

// A path as the editor, started in `root`, would open it: relative paths resolve against the
// tree. An empty text stays empty (no file).
std::filesystem::path inRuntimeTree(const std::filesystem::path& root, const std::string& text);

// The runtime tree to use when none is given: `installedTree` (relative to the folder of the
// executable's real file, or absolute) when it holds a pack list, else the build's tree
// `runtime` beside the executable's real file when that holds one, else the empty path: no
// tree (never the working directory).
std::filesystem::path defaultRuntimeTree(const std::filesystem::path& executable,
                                         const std::filesystem::path& installedTree);

}  // namespace level

#endif
