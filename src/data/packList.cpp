#include "data/packList.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "data/displayName.h"
#include "data/wholeFile.h"

namespace packlist {

namespace fs = std::filesystem;

namespace {

// Calls `line(text, number)` for each line, numbered from 1, until it returns false. A line
// ends at a line feed; the last one needs none; a carriage return at a line's end is dropped.
template <typename LineFunction>
void forEachLine(std::string_view bytes, LineFunction line) {
  std::size_t number = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!line(text, ++number)) return;
  }
}

bool holdsControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

Problem problem(Issue issue, std::size_t category, std::size_t line, std::string_view text,
                const FileRefusal& refusal = FileRefusal()) {
  Problem made{issue,
               category,
               line,
               std::string(text.substr(0, MaxQuotedBytes)),
               text.size() > MaxQuotedBytes,
               refusal,
               std::string(),
               false};
  return made;
}

class Reader {
 public:
  Reader(const Options& options, const ProblemHandler& report)
      : options_(options), report_(report) {
    if (options_.confined && options_.tree == nullptr) tree_ = &ownTree_.emplace(options_.root);
    if (options_.confined && options_.tree != nullptr) tree_ = options_.tree;
  }

  std::vector<Category> read() {
    const fs::path listPath = resolve(options_.root, PackListPath);
    std::string list;
    FileRefusal refusal;
    if (!readFile(PackListPath, listPath, list, refusal)) {
      throw std::runtime_error("cannot read the pack list " + displayName(listPath.string()) +
                               ": " + refusal.words());
    }
    std::vector<Category> categories;
    forEachLine(list, [&](std::string_view text, std::size_t number) {
      if (number > MaxCategories) {
        say(problem(Issue::TooManyLines, number, 0, std::string_view()));
        return false;
      }
      readCategory(categories.emplace_back(), number, text);
      return true;
    });
    return categories;
  }

 private:
  void say(Problem problem) const {
    if (!report_) return;
    if (problem.line != 0) {
      problem.pack = std::string(packLine_.substr(0, MaxQuotedBytes));
      problem.packCut = packLine_.size() > MaxQuotedBytes;
    }
    report_(problem);
  }

  void readCategory(Category& category, std::size_t number, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
      say(problem(Issue::PackNameHasNul, number, 0, text));
      return;
    }
    if (holdsControlCharacter(text)) say(problem(Issue::ControlCharacter, number, 0, text));
    packLine_ = text;
    const std::string name = PacksFolder + std::string(text);
    category.pack = resolve(options_.root, name);
    if (options_.confined && ((!text.empty() && text.front() == '/') || !staysInTree(name))) {
      say(problem(Issue::PackOutsideTree, number, 0, text));
      return;
    }
    std::string pack;
    FileRefusal refusal;
    if (!readFile(name, category.pack, pack, refusal)) {
      if (refusal.kind == Refused::OutsideTree) {
        say(problem(Issue::PackOutsideTree, number, 0, text));
        return;
      }
      // A folder reads as an empty pack, as a stream opened on a folder reads nothing.
      if (refusal.kind != Refused::Folder) {
        say(problem(Issue::PackUnreadable, number, 0, text, refusal));
      }
      return;
    }
    forEachLine(pack, [&](std::string_view line, std::size_t lineNumber) {
      if (imageLines_ == MaxImageLines) {
        if (!toldTooMany_)
          say(problem(Issue::TooManyLines, number, lineNumber, std::string_view()));
        toldTooMany_ = true;
        return false;
      }
      ++imageLines_;
      readImage(category, number, line, lineNumber);
      return true;
    });
  }

  void readImage(Category& category, std::size_t number, std::string_view text, std::size_t line) {
    // The file system would test the name only as far as the NUL: a truncated name.
    if (text.find('\0') != std::string_view::npos) {
      say(problem(Issue::ImageNameHasNul, number, line, text));
      return;
    }
    if (holdsControlCharacter(text)) say(problem(Issue::ControlCharacter, number, line, text));
    const std::string name(text);
    fs::path path = resolve(options_.root, name);
    std::error_code error;
    const fs::file_type type = fs::status(path, error).type();
    if (type == fs::file_type::not_found) {
      say(problem(Issue::ImageMissing, number, line, text));
      return;
    }
    if (type == fs::file_type::none) {
      say(problem(Issue::ImageUnchecked, number, line, text, FileRefusal::ofError(error.value())));
      return;
    }
    // Numbered as the editor numbers it, whether it may be read or not: only the existence of a
    // file outside the tree is looked at, never its content.
    const bool inTree = !options_.confined || (staysInTree(name) && !leadsOut(name));
    if (!inTree) say(problem(Issue::ImageOutsideTree, number, line, text));
    category.images.push_back(Image{std::move(path), name, line, inTree});
  }

  // A list file's bytes: beneath the tree in confined reading, else by its path.
  bool readFile(const std::string& name, const fs::path& path, std::string& bytes,
                FileRefusal& refusal) const {
    if (tree_ == nullptr) return wholefile::read(path, MaxListBytes, bytes, refusal);
    std::uint64_t size = 0;
    const FileDescriptor fd = wholefile::openRegular(*tree_, name, refusal, &size);
    return fd.valid() && wholefile::read(fd.get(), MaxListBytes, bytes, refusal, &size);
  }

  // Whether the file, found to exist, is reached through a link that leads out of the tree.
  bool leadsOut(const std::string& name) const {
    int error = 0;
    return !tree_->open(name, O_PATH, error).valid() && error == EXDEV;
  }

  const Options& options_;
  const ProblemHandler& report_;
  std::optional<confined::Tree> ownTree_;
  // The tree confined reading opens beneath; null otherwise.
  const confined::Tree* tree_ = nullptr;
  // The pack list line whose pack is being read.
  std::string_view packLine_;
  std::size_t imageLines_ = 0;
  bool toldTooMany_ = false;
};

}  // namespace

fs::path resolve(const fs::path& root, const std::string& text) {
  if (text.empty()) return fs::path();
  fs::path path = fs::u8path(text);
  if (root.empty() || path.is_absolute()) return path;
  return root / path;
}

bool staysInTree(const std::string& text) {
  const fs::path path = fs::u8path(text);
  if (path.is_absolute() || path.has_root_path()) return false;
  for (const fs::path& part : path)
    if (part == "..") return false;
  return true;
}

std::vector<Category> read(const Options& options, const ProblemHandler& report) {
  return Reader(options, report).read();
}

}  // namespace packlist
