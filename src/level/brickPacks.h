#ifndef QUELLON_LEVEL_BRICKPACKS_H
#define QUELLON_LEVEL_BRICKPACKS_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/brickCatalogue.h"
#include "data/brickData.h"
#include "data/confinedOpen.h"
#include "level/picture.h"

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

// Decoded pixels all the images of the packs may take together, in bytes (32 MiB). A level
// draws at most 300 cells, and 300 different 48 x 48 images take 2.6 MiB; the rest leaves room
// for a few images as large as MaxImageSide allows (4 MiB each), while render, thumbnail and
// diff of any level stay under 64 MiB in all. The load charges each file it decodes, whether
// the decode succeeds or not, so that it bounds the decoding work as well as the memory.
inline constexpr std::size_t MaxDecodedBytes = std::size_t{32} << 20;

// One image file as the load decoded it, shared by every pack line that names that file (the
// same device and inode, whatever the name).
struct BrickImage {
  // The decoded pixels; empty when the file cannot be drawn. Decoded when first read for packs
  // loaded with later problems (loadBrickPacks), `failure` then set with them.
  DeferredPicture picture;
  // The image as messages name it, from the first line naming the file: "image NAME of category
  // K", NAME quoted with displayName.
  std::string name;
  // Why a drawing that needs it must fail, when `picture` is empty, said after `name`: "does not
  // decode whole: REASON", or that it is not decoded as its pixels would pass MaxDecodedBytes.
  std::string failure;
};

struct BrickPacks {
  // The runtime tree.
  std::filesystem::path root;
  // Category k is element k - 1; each holds the image files of its sub-categories in order. A
  // file that exists but draws nothing keeps its place as the empty path: one that is no PNG
  // image, or one whose header declares more than MaxImageSide pixels either way, or an image
  // the tool does not read (outside the tree, not a regular file).
  std::vector<std::vector<std::filesystem::path>> categories;
  // Same shape as `categories`: the decoded image of each sub-category; null for one that
  // draws nothing on purpose (its path is empty, or it is no PNG image).
  std::vector<std::vector<std::shared_ptr<const BrickImage>>> images;
  // One line per problem found, each file name quoted with displayName (at most
  // MaxProblems lines, the last one then saying how many more there were).
  std::vector<std::string> problems;

  // Whether the packs have an image for the brick, so that the editor draws no error marker
  // for it. False for an empty cell.
  bool holds(const BrickData& brick) const { return slot(brick) != nullptr; }
  // The brick's image as `images` holds it, looked up in a flat table (indexImages): null when
  // the packs do not hold the brick, else a pointer to its image, itself null when the image
  // draws nothing on purpose.
  const BrickImage* const* slot(const BrickData& brick) const {
    // Category 0 wraps round to the largest number, past every category.
    const std::size_t category = brick.category - std::size_t{1};
    if (category >= categoryStarts_.size() - 1) return nullptr;
    const std::size_t start = categoryStarts_[category];
    return brick.subCategory < categoryStarts_[category + 1] - start
               ? &slots_[start + brick.subCategory]
               : nullptr;
  }
  // Makes slot()'s table from `images`, to be made again whenever they change (loadBrickPacks
  // makes it).
  void indexImages();

 private:
  // `images` flattened, category by category: category k's sub-categories are
  // slots_[categoryStarts_[k - 1]] to slots_[categoryStarts_[k] - 1].
  std::vector<std::size_t> categoryStarts_ = {0};
  std::vector<const BrickImage*> slots_;
};

inline constexpr std::size_t MaxProblems = 100;

// Where the problem of an image decoded after the load is said, once, when it is found.
using LaterProblems = std::function<void(const std::string& problem)>;

// Reads the pack list and the packs of a runtime tree, and decodes each image file they name
// once, keeping the pixels for drawing: so every command that loads the packs reports an image
// that does not decode whole (or does not fit MaxDecodedBytes) as a problem of the tree, and a
// drawing never decodes. Every file is opened beneath the tree (confined::Tree, with
// `resolver`). Throws std::runtime_error with a one-line message when the root is empty
// ("cannot find the runtime tree") or the pack list cannot be read.
//
// With `laterProblems`, an image is decoded only when its pixels are first read (a drawing, or
// check asking whether a level's bricks can be drawn): the file is opened again beneath the
// tree and decoded only when it is still the file the load looked at, with the same header, and
// an image that does not decode whole is said to `laterProblems`, not listed in `problems`. The
// rest is as above: every other problem is found at the load, and the decoded pixels are
// charged to MaxDecodedBytes at the load, from the headers, so the same images fit.
BrickPacks loadBrickPacks(const std::filesystem::path& root,
                          confined::Resolver resolver = confined::Resolver::Kernel,
                          LaterProblems laterProblems = nullptr);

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
