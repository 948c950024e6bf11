#ifndef QUELLON_GRIDTOOL_LEVELPATHS_H
#define QUELLON_GRIDTOOL_LEVELPATHS_H

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "level/levelRead.h"

// The level files that the paths of a command name: a file as it is, a folder as every *.grid
// file below it.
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
// levels is warned of.
template <typename Read, typename Visit>
void forEachLevel(const std::vector<std::string>& paths, std::ostream& err, bool& failed,
                  const Read& read, const Visit& visit);

// The level files below the folder as paths that begin with it, reported as forEachLevel says.
std::vector<std::string> folderLevels(const std::string& folder, std::ostream& err, bool& failed);

template <typename Read, typename Visit>
void forEachLevel(const std::vector<std::string>& paths, std::ostream& err, bool& failed,
                  const Read& read, const Visit& visit) {
  for (const std::string& path : paths) {
    const level::Level level = read(path);
    if (!level.isFolder) {
      visit(level);
      continue;
    }
    for (const std::string& file : folderLevels(path, err, failed)) visit(read(file));
  }
}

}  // namespace gridtool

#endif
