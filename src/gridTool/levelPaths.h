#ifndef QUELLON_GRIDTOOL_LEVELPATHS_H
#define QUELLON_GRIDTOOL_LEVELPATHS_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "data/fileDescriptor.h"
#include "data/fileRefusal.h"
#include "level/levelRead.h"

// The level files that the paths of a command name: a file as it is, a folder as every *.grid
// file below it. Below a folder nothing is opened by its path: each sub-folder is opened relative
// to its parent's descriptor and each file relative to its folder's, never through a symbolic
// link, so a folder swapped for a link while a command runs leads nowhere outside.
namespace gridtool {

// The level files below a folder and the sub-folders that could not be listed.
struct FolderLevels {
  // Every entry named *.grid that is not a folder, in any sub-folder (symbolic links to folders
  // are not followed), relative to the folder, sorted by their generic form byte by byte.
  std::vector<std::filesystem::path> files;
  // The sub-folders that could not be listed: relative, as displayName shows them, with the
  // reason ("deep/er: Permission denied"), sorted.
  std::vector<std::string> unreadable;
};

// A level a command reads: a path it was given (read by that path), or a file below a folder,
// already opened by the folder's walk.
struct LevelSource {
  // The path as messages name it ("-" for standard input).
  std::string path;
  // Whether it was opened (all but standard input): then `fd` holds it, or `refusal` says why
  // it could not be opened, and whether for being a folder.
  bool opened = false;
  FileDescriptor fd;
  std::uint64_t size = 0;
  FileRefusal refusal;
  bool isFolder = false;

  // The level as readLevel reads it.
  level::Level read(const level::ReadOptions& options) const;
};

// A path given to a command, opened (through links, as named) unless it is "-".
LevelSource openGiven(const std::string& path);

// A folder given to a command: its levels listed, then opened one by one. Descriptors held: the
// folder's and one per folder depth below it.
class FolderWalk {
 public:
  // Opens the folder (through links, as named). Throws std::runtime_error with a one-line
  // message ("cannot read the folder NAME: REASON") when it cannot be read.
  explicit FolderWalk(const std::string& folder);

  // Lists the level files below it.
  FolderLevels list() const;
  // The level file at `relative` (one of those listed) as a path that begins with the folder's,
  // opened relative to its folder. Files opened in the listed order open each folder once.
  LevelSource open(const std::filesystem::path& relative);
  // The path of the level file at `relative`, as messages name it.
  std::string pathOf(const std::filesystem::path& relative) const;

 private:
  std::string folder_;
  FileDescriptor root_;
  // The folders open below the root, from the outermost: their names and descriptors, or the
  // errno for which the innermost could not be opened (0 when it was).
  std::vector<std::string> openNames_;
  std::vector<FileDescriptor> openFolders_;
  int folderError_ = 0;
};

// Lists the level files below `folder`. Throws std::runtime_error with a one-line message
// ("cannot read the folder NAME: REASON") when `folder` itself cannot be read.
FolderLevels findLevelFiles(const std::filesystem::path& folder);

// A sub-folder that cannot be listed may hold levels that the command then cannot vouch for:
// each is reported on `err` as an error, and any sets `failed`.
void reportUnreadable(const FolderLevels& found, std::ostream& err, bool& failed);

// Each level the paths name, read with `read` and handed to `visit` in order: a file as it is, a
// folder as every *.grid below it, its path beginning with the folder's. A folder is told by the
// level's own open, which saves a look at each file beforehand. A folder that cannot be read is
// reported on `err` and sets `failed`, and so are its sub-folders (reportUnreadable); one without
// levels is warned of, all before its levels are read.
// `read` takes a LevelSource (and reads it with LevelSource::read); one that takes the path
// instead opens each file by its path again, which a folder swapped for a link during the run can
// lead outside.
template <typename Read, typename Visit>
void forEachLevel(const std::vector<std::string>& paths, std::ostream& err, bool& failed,
                  const Read& read, const Visit& visit);

// The level files below the folder as paths that begin with it, reported as forEachLevel says.
std::vector<std::string> folderLevels(const std::string& folder, std::ostream& err, bool& failed);

// The folder's walk when it can be read, its levels listed in `files`; reported as forEachLevel
// says. The sub-folders that could not be listed are added to `unlisted` when given, as
// FolderLevels::unreadable names them, for a command that shows them besides reporting them.
std::optional<FolderWalk> walkFolder(const std::string& folder, std::ostream& err, bool& failed,
                                     std::vector<std::filesystem::path>& files,
                                     std::vector<std::string>* unlisted = nullptr);

template <typename Read, typename Visit>
void forEachLevel(const std::vector<std::string>& paths, std::ostream& err, bool& failed,
                  const Read& read, const Visit& visit) {
  constexpr bool bySource = std::is_invocable_v<const Read&, const LevelSource&>;
  const auto readOne = [&read](LevelSource& source) {
    if constexpr (bySource) {
      return read(static_cast<const LevelSource&>(source));
    } else {
      return read(source.path);
    }
  };
  for (const std::string& path : paths) {
    LevelSource given = openGiven(path);
    if (!given.isFolder) {
      visit(readOne(given));
      continue;
    }
    std::vector<std::filesystem::path> files;
    std::optional<FolderWalk> walk = walkFolder(path, err, failed, files);
    if (!walk) continue;
    for (const std::filesystem::path& file : files) {
      LevelSource source;
      if constexpr (bySource) {
        source = walk->open(file);
      } else {
        source.path = walk->pathOf(file);
      }
      visit(readOne(source));
    }
  }
}

}  // namespace gridtool

#endif
