#include "level/brickPacks.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "data/displayName.h"
#include "data/packList.h"
#include "data/pngHeader.h"
#include "data/wholeFile.h"
#include "level/limitedList.h"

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

// The problems found, the last of MaxProblems lines saying how many more there were.
using ProblemList = LimitedList<std::string>;

std::vector<std::string> problemLines(ProblemList& problems) {
  std::vector<std::string> lines = std::move(problems.items());
  const std::uint64_t more = problems.left();
  if (more > 0)
    lines.push_back("and " + std::to_string(more) +
                    (more == 1 ? " more problem" : " more problems") + " with the brick art");
  return lines;
}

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
               " in the packs folder): " + problem.refusal.words();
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
        return line + ": " + problem.refusal.words();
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
      return "cannot tell whether " + image + " exists (" + problem.refusal.words() + ")" + moved;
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
      return line + ": " + problem.refusal.words();
  }
}

// The pixels of the image file `fd`, whose header gave `size`; empty, with `failure` saying why,
// when it does not decode whole.
PngPixels decodeImage(int fd, pngheader::PngSize size, std::string& failure) {
  std::string reason;
  PngPixels pixels = decodePngFile(fd, packlist::MaxImageBytes, reason);
  // The header read first and the one decoded differ if the file changed in between.
  if (!pixels.empty() && (pixels.width != static_cast<int>(size.width) ||
                          pixels.height != static_cast<int>(size.height))) {
    pixels = PngPixels();
    reason = "it changed while it was read";
  }
  if (pixels.empty()) failure = "does not decode whole: " + reason;
  return pixels;
}

// The image file the load looked at, `id` and `size` being what it found, opened again beneath
// the tree and decoded.
PngPixels decodeAgain(const confined::Tree& tree, const std::string& name,
                      std::pair<dev_t, ino_t> id, pngheader::PngSize size, std::string& failure) {
  FileRefusal refusal;
  const FileDescriptor fd = wholefile::openRegular(tree, name, refusal);
  if (!fd.valid()) {
    failure = "does not decode whole: it cannot be read: " + refusal.words();
    return PngPixels();
  }
  struct stat info {};
  std::optional<pngheader::PngSize> header;
  if (::fstat(fd.get(), &info) == 0 && std::make_pair(info.st_dev, info.st_ino) == id)
    header = pngheader::readSize(fd.get());
  if (!header || header->width != size.width || header->height != size.height) {
    failure = "does not decode whole: it changed while it was read";
    return PngPixels();
  }
  return decodeImage(fd.get(), size, failure);
}

// The image files the packs name, each decoded once: keyed by device and inode, so that every
// name of one file shares its pixels. With `later`, each is decoded when first asked about.
class ImageDecoder {
 public:
  ImageDecoder(const fs::path& root, std::shared_ptr<const confined::Tree> tree,
               ProblemList& problems, LaterProblems later)
      : root_(root), tree_(std::move(tree)), problems_(problems), later_(std::move(later)) {}

  // The image of a numbered line in the tree, `brick` naming its sub-category in messages; null
  // when it draws nothing on purpose, that being reported.
  std::shared_ptr<const BrickImage> decode(const packlist::Image& image, std::size_t category,
                                           const std::string& brick) {
    FileRefusal refusal;
    const FileDescriptor fd = wholefile::openRegular(*tree_, image.name, refusal);
    struct stat info {};
    const bool unread = !fd.valid() || ::fstat(fd.get(), &info) != 0;
    if (fd.valid() && unread) refusal = FileRefusal::ofError(errno);
    if (unread) {
      say(image, category, brick, "draws nothing", "it cannot be read: " + refusal.words());
      return nullptr;
    }
    std::shared_ptr<BrickImage>& known = decoded_[{info.st_dev, info.st_ino}];
    if (known) return known;
    // The header first: an image too large to draw is never read whole nor decoded.
    const std::optional<pngheader::PngSize> size = pngheader::readSize(fd.get());
    if (!size) {
      say(image, category, brick, "draws nothing", "it is no PNG image");
      return nullptr;
    }
    if (!fitsImageSide(size->width, size->height)) {
      say(image, category, brick, "draws nothing",
          "it is " + std::to_string(size->width) + " x " + std::to_string(size->height) +
              " pixels, larger than " + std::to_string(MaxImageSide) + " x " +
              std::to_string(MaxImageSide));
      return nullptr;
    }
    known = std::make_shared<BrickImage>();
    known->name = shownName(image) + " of category " + std::to_string(category);
    const std::size_t pixels = std::size_t{4} * size->width * size->height;
    if (pixels > MaxDecodedBytes - charged_) {
      known->failure = "is not decoded: its " + std::to_string(pixels) +
                       " bytes of pixels would pass the " + std::to_string(MaxDecodedBytes) +
                       " bytes all brick images may take";
    } else if (later_) {
      charged_ += pixels;
      // Owned by the image it decodes, which it may therefore point to.
      BrickImage* const decoded = known.get();
      known->picture = DeferredPicture([tree = tree_, name = image.name,
                                        id = std::make_pair(info.st_dev, info.st_ino), size = *size,
                                        decoded, later = later_, brick] {
        PngPixels pixels = decodeAgain(*tree, name, id, size, decoded->failure);
        // As the load says it, `name` being the start of its message.
        if (pixels.empty())
          later(decoded->name + " cannot be drawn (brick " + brick + "): it " + decoded->failure);
        return pixels;
      });
      return known;
    } else {
      charged_ += pixels;
      known->picture = decodeImage(fd.get(), *size, known->failure);
    }
    if (!known->failure.empty())
      say(image, category, brick, "cannot be drawn", "it " + known->failure);
    return known;
  }

 private:
  // "image NAME", or "image on line N" for a name too long to print.
  std::string shownName(const packlist::Image& image) const {
    const std::string text = image.path.lexically_relative(root_).string();
    return "image " + (text.size() <= MaxShownBytes ? displayName(text)
                                                    : "on line " + std::to_string(image.line));
  }

  void say(const packlist::Image& image, std::size_t category, const std::string& brick,
           const char* what, const std::string& reason) {
    problems_.add(shownName(image) + " of category " + std::to_string(category) + " " + what +
                  " (brick " + brick + "): " + reason);
  }

  const fs::path& root_;
  const std::shared_ptr<const confined::Tree> tree_;
  ProblemList& problems_;
  const LaterProblems later_;
  std::map<std::pair<dev_t, ino_t>, std::shared_ptr<BrickImage>> decoded_;
  std::size_t charged_ = 0;
};

}  // namespace

void BrickPacks::indexImages() {
  categoryStarts_.assign(1, 0);
  slots_.clear();
  for (const std::vector<std::shared_ptr<const BrickImage>>& category : images) {
    for (const std::shared_ptr<const BrickImage>& image : category) slots_.push_back(image.get());
    categoryStarts_.push_back(slots_.size());
  }
}

fs::path inRuntimeTree(const fs::path& root, const std::string& text) {
  return packlist::resolve(root, text);
}

BrickPacks loadBrickPacks(const fs::path& root, confined::Resolver resolver,
                          LaterProblems laterProblems) {
  if (root.empty()) throw std::runtime_error("cannot find the runtime tree");
  // Shared with the images decoded after the load.
  const auto tree = std::make_shared<const confined::Tree>(root, resolver);
  BrickPacks packs;
  packs.root = root;
  ProblemList problems(MaxProblems - 1);
  packlist::Options options{root, true, tree.get()};
  const std::vector<packlist::Category> read = packlist::read(
      options, [&problems](const packlist::Problem& problem) { problems.add(message(problem)); });
  ImageDecoder decoder(root, tree, problems, std::move(laterProblems));
  for (std::size_t k = 0; k < read.size(); ++k) {
    std::vector<fs::path>& paths = packs.categories.emplace_back();
    std::vector<std::shared_ptr<const BrickImage>>& images = packs.images.emplace_back();
    for (const packlist::Image& image : read[k].images) {
      const std::string brick = std::to_string(k + 1) + ":" + std::to_string(paths.size());
      std::shared_ptr<const BrickImage> decoded =
          image.inTree ? decoder.decode(image, k + 1, brick) : nullptr;
      paths.push_back(decoded ? image.path : fs::path());
      images.push_back(std::move(decoded));
    }
  }
  packs.problems = problemLines(problems);
  packs.indexImages();
  return packs;
}

// Links are resolved first, so an executable started through a symbolic link finds the tree beside
// its real file. A path that cannot be resolved gives no tree.
fs::path defaultRuntimeTree(const fs::path& executable, const fs::path& installedTree) {
  std::error_code error;
  const fs::path real = fs::canonical(executable, error);
  if (error) return fs::path();
  // Joining with an absolute `installedTree` drops the folder on the left, so both forms work in
  // one expression. The installed tree comes first and wins when both hold a pack list.
  for (const fs::path& tree :
       {real.parent_path() / installedTree, real.parent_path() / "runtime"}) {
    if (fs::is_regular_file(tree / PackListPath, error)) return tree.lexically_normal();
  }
  return fs::path();
}

}  // namespace level
