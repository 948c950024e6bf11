#ifndef QUELLON_DATA_PACKLIST_H
#define QUELLON_DATA_PACKLIST_H

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/brickCatalogue.h"
#include "data/confinedOpen.h"
#include "data/fileRefusal.h"

// The brick art's pack list and pack files, read and numbered the one way the editor and the
// tools share. The pack list is `PackListPath`; its line k names, by plain concatenation after
// `PacksFolder`, the pack file of brick category k (every line makes a category, an empty one
// too). A pack file lists image paths used exactly as written, relative to the tree's root; the
// lines whose file exists (a folder counts) are sub-categories 0, 1, ... in order, a missing one
// takes no number. A line ends at a line feed, a carriage return at its end is dropped, nothing
// else is trimmed. A line holding a NUL byte names no file: a pack list line so makes an empty
// category and a pack file line takes no number.
namespace packlist {

using catalogue::PackListPath;
using catalogue::PacksFolder;

// Bounds far above any real tree, so that whatever the tree holds, reading it takes bounded
// time and memory. In bytes: the pack list and each pack file, and each image for the readers
// that load images.
inline constexpr std::size_t MaxListBytes = 1 << 20;
inline constexpr std::size_t MaxImageBytes = 16 << 20;
// Pack list lines read; the later ones make no category.
inline constexpr std::size_t MaxCategories = 256;
// Pack file lines looked at, over all packs; the later ones take no number.
inline constexpr std::size_t MaxImageLines = 8192;
// Problem::text keeps at most this many bytes of its line.
inline constexpr std::size_t MaxQuotedBytes = 1024;

enum class Issue {
  // The pack file is missing, not a regular file (a folder excepted: that is an empty pack,
  // nothing reported) or larger than MaxListBytes: the category is empty. `refusal` says why.
  PackUnreadable,
  // Confined reading only: the pack list line leaves the tree (absolute, or a `..` component), or
  // its pack file is a link (or lies past one) that leads out; the category is empty and its
  // pack file is not read.
  PackOutsideTree,
  // The pack list line holds a NUL byte: the category is empty.
  PackNameHasNul,
  // No file of that name: the image takes no number.
  ImageMissing,
  // Whether the file exists cannot be told (`refusal`, e.g. a name too long): it takes no
  // number.
  ImageUnchecked,
  // The line holds a NUL byte: it names no file and takes no number.
  ImageNameHasNul,
  // Confined reading only: the line leaves the tree (absolute, or a `..` component), or names a
  // link (or a path past one) that leads out. It is numbered as any other line but must not be
  // read (Image::inTree is false).
  ImageOutsideTree,
  // The line (the pack list line when `line` is 0) holds a control character other than the
  // dropped carriage return; it is used as written all the same.
  ControlCharacter,
  // Lines beyond MaxCategories (`line` 0) or MaxImageLines were left out; reported once.
  TooManyLines,
};

struct Problem {
  Issue issue;
  // The category, from 1: the pack list line it comes from.
  std::size_t category;
  // The line of the category's pack file, from 1; 0 for the pack list line itself.
  std::size_t line;
  // That line as written (carriage return dropped), its first MaxQuotedBytes bytes only when
  // `cut`. Raw outside text: quote it (displayName) before printing it anywhere but the editor's
  // log window.
  std::string text;
  bool cut = false;
  FileRefusal refusal;
  // For a pack file line: the pack list line of its category, cut alike (`packCut`).
  std::string pack;
  bool packCut = false;
};

struct Image {
  // The line's file against the root (the line as it is when the root is empty).
  std::filesystem::path path;
  // The line as written: the file relative to the tree, for confined reading.
  std::string name;
  // The line of the pack file, from 1.
  std::size_t line;
  // False for a line confined reading refuses: the image keeps its number but draws nothing.
  bool inTree = true;
};

struct Category {
  // The pack file against the root.
  std::filesystem::path pack;
  // Sub-category s is element s.
  std::vector<Image> images;
};

struct Options {
  // The tree the paths are relative to; empty for the working directory.
  std::filesystem::path root;
  // Refuses every pack list line and pack file line that leaves the tree (see Issue), and opens
  // the pack list and the packs beneath the tree only (confined::Tree).
  bool confined = false;
  // Confined reading: the tree opened on `root`, which read opens itself when null.
  const confined::Tree* tree = nullptr;
};

// Called once per problem, in the order of the lines.
using ProblemHandler = std::function<void(const Problem&)>;

// Reads the pack list and its packs, without opening any image; category k is element k - 1.
// Throws std::runtime_error with a one-line message when the pack list cannot be read (missing,
// not a regular file, larger than MaxListBytes, confined reading: leading outside the tree).
// `report` may be empty.
std::vector<Category> read(const Options& options, const ProblemHandler& report);

// A file named in the tree as the editor started in `root` names it: a relative text against
// the root, an absolute one as it is, an empty one as the empty path (no file).
std::filesystem::path resolve(const std::filesystem::path& root, const std::string& text);

// Whether a relative path of the tree stays inside it: not absolute, no `..` component.
bool staysInTree(const std::string& text);

}  // namespace packlist

#endif
