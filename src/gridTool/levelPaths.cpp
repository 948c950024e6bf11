#include "gridTool/levelPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "data/displayName.h"
#include "gridTool/output.h"

namespace gridtool {

namespace fs = std::filesystem;

FolderLevels findLevelFiles(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw std::runtime_error("cannot read the folder " + displayName(folder.string()) + ": " +
                             (error ? error.message() : std::string("it is not a folder")));
  }
  FolderLevels found;
  std::vector<fs::path>& levels = found.files;
  std::vector<fs::path> pending{fs::path()};
  while (!pending.empty()) {
    const fs::path relative = std::move(pending.back());
    pending.pop_back();
    // readdir's entry types, so that no file is looked at twice; a link is never followed.
    const fs::path here = folder / relative;
    DIR* const listing = ::opendir(here.c_str());
    if (listing == nullptr) {
      const std::string reason = std::strerror(errno);
      if (relative.empty()) {
        throw std::runtime_error("cannot read the folder " + displayName(folder.string()) + ": " +
                                 reason);
      }
      found.unreadable.push_back(displayName(relative.generic_string()) + ": " + reason);
      continue;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view file = entry->d_name;
      if (file == "." || file == "..") continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
          type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
      }
      if (type == DT_DIR) {
        pending.push_back(relative / std::string(file));
      } else if (file.size() >= 5 && file.compare(file.size() - 5, 5, ".grid") == 0) {
        levels.push_back(relative / std::string(file));
      }
    }
    ::closedir(listing);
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

void reportUnreadable(const FolderLevels& found, std::ostream& err, bool& failed) {
  for (const std::string& unlisted : found.unreadable) {
    err << ProgramName << ": error: cannot list the folder " << unlisted << '\n';
    failed = true;
  }
}

std::vector<std::string> folderLevels(const std::string& folder, std::ostream& err, bool& failed) {
  std::vector<std::string> files;
  FolderLevels found;
  try {
    found = findLevelFiles(fs::path(folder));
    if (found.files.empty()) {
      err << ProgramName << ": warning: no level file (*.grid) under the folder "
          << quotedName(folder) << '\n';
    }
    for (const fs::path& file : found.files) files.push_back((fs::path(folder) / file).native());
  } catch (const std::exception& listError) {
    // The message names the folder as displayName shows it: one line.
    err << ProgramName << ": error: " << listError.what() << '\n';
    failed = true;
  }
  reportUnreadable(found, err, failed);
  return files;
}

}  // namespace gridtool
