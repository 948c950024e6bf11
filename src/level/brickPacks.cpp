#include "level/brickPacks.h"

#include <stdexcept>
#include <system_error>

#include "data/displayName.h"
#include "data/packList.h"
#include "data/pngHeader.h"
#include "data/wholeFile.h"

namespace level {

namespace fs = std::filesystem;

namespace {

// Beyond this many bytes a line is named by its number only: no file name is that long, and a
// line that long is no name to print.
constexpr std::size_t MaxShownBytes = 255;

bool shownWhole(const std::string& text, bool cut) {
  return !cut && text.size() <= MaxShownBytes;
}

// The pack file of a pack file line's problem as messages name it.
std::string packName(const packlist::Problem& problem) {
  if (shownWhole(problem.pack, problem.packCut))
    return "pack " + displayName(PacksFolder + problem.pack);
  return "the pack of category " + std::to_string(problem.category);
}

class ProblemList {
 public:
  explicit ProblemList(std::vector<std::string>& lines) : lines_(lines) {}
  // Ends the list with the count of the problems left out.
  void finish() {
    if (more_ > 0)
      lines_.push_back("and " + std::to_string(more_) + " more problems with the brick art");
    more_ = 0;
  }

  void add(std::string line) {
    if (lines_.size() < MaxProblems - 1) {
      lines_.push_back(std::move(line));
    } else {
      ++more_;
    }
  }

 private:
  std::vector<std::string>& lines_;
  std::size_t more_ = 0;
};

// The tool's message for a problem the pack list reader found.
std::string message(const packlist::Problem& problem) {
  const std::string category = "category " + std::to_string(problem.category);
  if (problem.line == 0) {
    const std::string line = "pack list line " + std::to_string(problem.category);
    const std::string named = shownWhole(problem.text, problem.cut)
                                  ? line + ", " + displayName(problem.text) + ","
                                  : line;
    switch (problem.issue) {
      case packlist::Issue::PackUnreadable:
        return category + " is empty: cannot read its pack file (" + named +
               " in the packs folder): " + problem.reason;
      case packlist::Issue::PackOutsideTree:
        return category + " is empty: " + named + " names a file outside the runtime tree";
      case packlist::Issue::PackNameHasNul:
        return category + " is empty: " + line + " holds a NUL byte and names no file";
      case packlist::Issue::ControlCharacter:
        return named + " holds a control character";
      case packlist::Issue::TooManyLines:
        return "the pack list lines from line " + std::to_string(problem.category) +
               " on are left out: more than " + std::to_string(packlist::MaxCategories) +
               " categories";
      default:
        return line + ": " + problem.reason;
    }
  }
  const std::string line = "line " + std::to_string(problem.line) + " of " + packName(problem);
  const std::string image = shownWhole(problem.text, problem.cut)
                                ? "image " + displayName(problem.text) + " (" + line + ")"
                                : line;
  const std::string moved = "; the images after it in " + category + " move up one number";
  switch (problem.issue) {
    case packlist::Issue::ImageMissing:
      if (problem.text.empty()) return "the empty " + line + " names no file" + moved;
      return image + " does not exist" + moved;
    case packlist::Issue::ImageUnchecked:
      return "cannot tell whether " + image + " exists (" + problem.reason + ")" + moved;
    case packlist::Issue::ImageNameHasNul:
      return line + " holds a NUL byte and names no file" + moved;
    case packlist::Issue::ImageOutsideTree:
      return image + " is outside the runtime tree: it keeps its number but draws nothing";
    case packlist::Issue::ControlCharacter:
      return image + " holds a control character";
    case packlist::Issue::TooManyLines:
      return "the pack file lines from " + line + " on are left out: more than " +
             std::to_string(packlist::MaxImageLines) + " lines in all";
    default:
      return line + ": " + problem.reason;
  }
}

// Why an image the reader numbered will draw nothing; empty when it may be decoded. Reads the
// header only, from a regular file.
std::string unusableReason(const fs::path& file) {
  std::string reason;
  const FileDescriptor fd = wholefile::openRegular(file, reason);
  if (!fd.valid()) return "it cannot be read: " + reason;
  const std::optional<pngheader::PngSize> size = pngheader::readSize(fd.get());
  if (!size) return "it is no PNG image";
  if (!fitsImageSide(size->width, size->height)) {
    return "it is " + std::to_string(size->width) + " x " + std::to_string(size->height) +
           " pixels, larger than " + std::to_string(MaxImageSide) + " x " +
           std::to_string(MaxImageSide);
  }
  return std::string();
}

}  // namespace

bool BrickPacks::holds(const BrickData& brick) const {
  if (brick.category == 0 || brick.category > categories.size()) return false;
  return brick.subCategory < categories[brick.category - 1].size();
}

fs::path inRuntimeTree(const fs::path& root, const std::string& text) {
  return packlist::resolve(root, text);
}

BrickPacks loadBrickPacks(const fs::path& root) {
  if (root.empty()) throw std::runtime_error("cannot find the runtime tree");
  BrickPacks packs;
  packs.root = root;
  ProblemList problems(packs.problems);
  const std::vector<packlist::Category> read = packlist::read(
      {root, true},
      [&problems](const packlist::Problem& problem) { problems.add(message(problem)); });
  for (std::size_t k = 0; k < read.size(); ++k) {
    std::vector<fs::path>& images = packs.categories.emplace_back();
    for (const packlist::Image& image : read[k].images) {
      if (!image.inTree) {
        images.emplace_back();
        continue;
      }
      const std::string reason = unusableReason(image.path);
      if (!reason.empty()) {
        const std::string text = image.path.lexically_relative(root).string();
        problems.add("image " +
                     (text.size() <= MaxShownBytes ? displayName(text)
                                                   : "on line " + std::to_string(image.line)) +
                     " of category " + std::to_string(k + 1) + " draws nothing (brick " +
                     std::to_string(k + 1) + ":" + std::to_string(images.size()) + "): " + reason);
        images.emplace_back();
        continue;
      }
      images.push_back(image.path);
    }
  }
  problems.finish();
  return packs;
}

fs::path defaultRuntimeTree(const fs::path& executable, const fs::path& installedTree) {
  std::error_code error;
  const fs::path real = fs::canonical(executable, error);
  if (error) return fs::path();
  for (const fs::path& tree :
       {real.parent_path() / installedTree, real.parent_path() / "runtime"}) {
    if (fs::is_regular_file(tree / PackListPath, error)) return tree.lexically_normal();
  }
  return fs::path();
}

}  // namespace level
