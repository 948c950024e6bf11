#include "gridTool/levelPaths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "data/displayName.h"
#include "data/wholeFile.h"
#include "gridTool/output.h"

namespace gridtool {

namespace fs = std::filesystem;

namespace {

using Entry = wholefile::FolderEntry;
using wholefile::openFolderAt;

// Whether no other program could open a file by this path: its levels could not be named. The
// walk needs no path, so such a folder is reported as one that cannot be listed, and such a file
// as one that cannot be read, as an open by the path would fail.
bool tooLong(const std::string& path) {
  return path.size() >= PATH_MAX;
}

bool isLevelName(std::string_view name) {
  return name.size() >= 5 && name.compare(name.size() - 5, 5, ".grid") == 0;
}

// The level file `name` of the open folder `folder`: a regular file, never a link.
void openLevelAt(int folder, const std::string& name, LevelSource& source) {
  source.fd = wholefile::openRegularAt(folder, name, source.refusal, &source.size);
}

}  // namespace

level::Level LevelSource::read(const level::ReadOptions& options) const {
  if (!opened) return level::readLevel(path, options);
  if (!fd.valid()) return level::unopenedLevel(path, refusal, options);
  return level::readLevel(fd, path, size, options);
}

LevelSource openGiven(const std::string& path) {
  LevelSource source;
  source.path = path;
  if (path == "-") return source;
  source.opened = true;
  source.fd = wholefile::openRegular(path, source.refusal, &source.size);
  source.isFolder = !source.fd.valid() && source.refusal.kind == Refused::Folder;
  return source;
}

FolderWalk::FolderWalk(const std::string& folder) : folder_(folder) {
  FileRefusal refusal;
  root_ = wholefile::openFolder(folder, refusal);
  if (!root_.valid()) {
    throw std::runtime_error("cannot read the folder " + displayName(folder) + ": " +
                             refusal.words());
  }
}

FolderLevels FolderWalk::list() const {
  FolderLevels found;
  std::vector<fs::path>& levels = found.files;
  // The folders being listed, from the root down: one descriptor per depth, and the entries of
  // each still to look at.
  struct Frame {
    FileDescriptor fd;
    fs::path relative;
    std::vector<Entry> entries;
    std::size_t next = 0;
  };
  std::vector<Frame> frames;
  {
    Frame root;
    if (!wholefile::listFolder(root_.get(), root.entries)) {
      throw std::runtime_error("cannot read the folder " + displayName(folder_) + ": " +
                               std::strerror(errno));
    }
    frames.push_back(std::move(root));
  }
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next == top.entries.size()) {
      frames.pop_back();
      continue;
    }
    const Entry& entry = top.entries[top.next++];
    const fs::path relative = top.relative / entry.name;
    if (!entry.folder) {
      if (isLevelName(entry.name)) levels.push_back(relative);
      continue;
    }
    const int parent = frames.size() == 1 ? root_.get() : top.fd.get();
    Frame below;
    if (tooLong(pathOf(relative))) {
      errno = ENAMETOOLONG;
    } else {
      below.fd = openFolderAt(parent, entry.name.c_str());
    }
    if (!below.fd.valid() || !wholefile::listFolder(below.fd.get(), below.entries)) {
      found.unreadable.push_back(displayName(relative.generic_string()) + ": " +
                                 std::strerror(errno));
      continue;
    }
    below.relative = relative;
    frames.push_back(std::move(below));
  }
  // Sorted by their generic form, each made once.
  std::vector<std::pair<std::string, fs::path>> keyed;
  keyed.reserve(levels.size());
  for (fs::path& level : levels) keyed.emplace_back(level.generic_string(), std::move(level));
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) levels[i] = std::move(keyed[i].second);
  std::sort(found.unreadable.begin(), found.unreadable.end());
  return found;
}

std::string FolderWalk::pathOf(const fs::path& relative) const {
  return (fs::path(folder_) / relative).native();
}

LevelSource FolderWalk::open(const fs::path& relative) {
  LevelSource source;
  source.path = pathOf(relative);
  source.opened = true;
  if (tooLong(source.path)) {
    source.refusal = FileRefusal::ofError(ENAMETOOLONG);
    return source;
  }
  // The folders of `relative`: those already open that lead to it are kept, the others closed.
  std::vector<std::string> folders;
  for (const fs::path& part : relative.parent_path()) folders.push_back(part.native());
  std::size_t same = 0;
  while (same < folders.size() && same < openNames_.size() && folders[same] == openNames_[same])
    ++same;
  if (same < openNames_.size()) {
    openNames_.resize(same);
    openFolders_.resize(same);
    folderError_ = 0;
  }
  while (openNames_.size() < folders.size()) {
    if (folderError_ != 0) {
      source.refusal = FileRefusal::ofError(folderError_);
      return source;
    }
    const int parent = openFolders_.empty() ? root_.get() : openFolders_.back().get();
    FileDescriptor fd = openFolderAt(parent, folders[openNames_.size()].c_str());
    if (!fd.valid()) {
      // Remembered for the other files of that folder, which come next.
      folderError_ = errno;
      source.refusal = FileRefusal::ofError(folderError_);
      return source;
    }
    openNames_.push_back(folders[openNames_.size()]);
    openFolders_.push_back(std::move(fd));
  }
  openLevelAt(openFolders_.empty() ? root_.get() : openFolders_.back().get(),
              relative.filename().native(), source);
  return source;
}

FolderLevels findLevelFiles(const fs::path& folder) {
  return FolderWalk(folder.native()).list();
}

void reportUnreadable(const FolderLevels& found, std::ostream& err, bool& failed) {
  for (const std::string& unlisted : found.unreadable) {
    err << ProgramName << ": error: cannot list the folder " << unlisted << '\n';
    failed = true;
  }
}

std::optional<FolderWalk> walkFolder(const std::string& folder, std::ostream& err, bool& failed,
                                     std::vector<fs::path>& files,
                                     std::vector<std::string>* unlisted) {
  std::optional<FolderWalk> walk;
  FolderLevels found;
  try {
    walk.emplace(folder);
    found = walk->list();
    if (found.files.empty()) {
      err << ProgramName << ": warning: no level file (*.grid) under the folder "
          << quotedName(folder) << '\n';
    }
  } catch (const std::exception& listError) {
    // The message names the folder as displayName shows it: one line.
    err << ProgramName << ": error: " << listError.what() << '\n';
    failed = true;
    walk.reset();
  }
  reportUnreadable(found, err, failed);
  if (unlisted != nullptr)
    unlisted->insert(unlisted->end(), found.unreadable.begin(), found.unreadable.end());
  files = std::move(found.files);
  return walk;
}

std::vector<std::string> folderLevels(const std::string& folder, std::ostream& err, bool& failed) {
  std::vector<fs::path> files;
  std::optional<FolderWalk> walk = walkFolder(folder, err, failed, files);
  std::vector<std::string> paths;
  if (walk)
    for (const fs::path& file : files) paths.push_back(walk->pathOf(file));
  return paths;
}

}  // namespace gridtool
