#include "data/writePlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace safefile {

namespace {

// As the kernel counts links followed in one lookup.
constexpr int MaxLinks = 40;

FileRefusal systemError() {
  return FileRefusal::ofError(errno);
}

// Pushes the components of `text` on `pending`, the first one last, so that it is taken first.
// Empty components and "." inside the path are dropped. When `atTheEnd`, the components are the
// last of the whole walk, and a final "." or '/' stays as an empty component: the name of a
// folder's own.
void pushComponents(std::string_view text, bool atTheEnd, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (atTheEnd && !text.empty()) {
    const std::size_t slash = text.rfind('/');
    const std::string_view last = text.substr(slash == std::string_view::npos ? 0 : slash + 1);
    if (last.empty() || last == ".") parts.emplace_back();
  }
  if (atTheEnd && parts.empty()) parts.emplace_back();
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// The text of the link `name` in the folder, or false with errno set.
bool readLink(int folder, const std::string& name, std::string& text) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    if (buffer.size() > PATH_MAX) {
      errno = ENAMETOOLONG;
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

FileDescriptor openStart(bool absolute) {
  return FileDescriptor(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The walk behind locate. With `folderItself`, a path that ends as a folder's own name (".",
// "..", '/') is the folder it names, given as the place whose name is ".".
bool walk(const std::string& path, bool folderItself, Place& place, FileRefusal& refusal) {
  const auto fail = [&refusal](const FileRefusal& why) {
    refusal = why;
    return false;
  };
  const FileRefusal folderName = FileRefusal::of(Refused::Folder);
  if (path.empty()) return fail(FileRefusal::ofError(ENOENT));
  FileDescriptor folder = openStart(path[0] == '/');
  if (!folder.valid()) return fail(systemError());
  std::vector<std::string> pending;
  pushComponents(path, true, pending);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (name.empty()) {  // only ever last: a folder's own name
      if (!folderItself) return fail(folderName);
      place.folder = std::move(folder);
      place.name = ".";
      return true;
    }
    if (name == "..") {
      if (last && !folderItself) return fail(folderName);
      folder = FileDescriptor(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!folder.valid()) return fail(systemError());
      if (last) pending.emplace_back();
      continue;
    }
    struct stat entry {};
    const bool found = ::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    // A missing file, or any file but a link, at the end is the place; a missing folder is none.
    if (last && (!found || !S_ISLNK(entry.st_mode))) {
      place.folder = std::move(folder);
      place.name = name;
      return true;
    }
    // "NAME/" is a folder's name, whatever NAME is, unless a link leads on.
    const bool beforeSlash = pending.size() == 1 && pending.back().empty();
    if (beforeSlash && !folderItself && !(found && S_ISLNK(entry.st_mode))) {
      return fail(folderName);
    }
    if (!found) return fail(systemError());
    if (S_ISLNK(entry.st_mode)) {
      if (++links > MaxLinks) return fail(FileRefusal::ofError(ELOOP));
      struct stat folderInfo {};
      if (::fstat(folder.get(), &folderInfo) != 0) return fail(systemError());
      if (!linkFollowable(folderInfo, entry)) {
        return fail(FileRefusal{Refused::ForeignLink, EACCES, 0});
      }
      std::string text;
      if (!readLink(folder.get(), name, text)) return fail(systemError());
      if (text.empty()) return fail(FileRefusal::ofError(ENOENT));
      if (text[0] == '/') {
        folder = openStart(true);
        if (!folder.valid()) return fail(systemError());
      }
      pushComponents(text, last, pending);
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) return fail(FileRefusal::ofError(ENOTDIR));
    folder = FileDescriptor(
        ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return fail(systemError());
  }
  // Never reached: the last component always ends the walk above.
  return fail(FileRefusal::ofError(ENOENT));
}

}  // namespace

bool linkFollowable(const struct stat& folder, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return folder.st_uid == link.st_uid;
}

bool locate(const std::filesystem::path& path, Place& place, FileRefusal& refusal) {
  return walk(path.native(), false, place, refusal);
}

bool identify(const std::filesystem::path& path, struct stat& info) {
  Place place;
  FileRefusal refusal;
  return locate(path, place, refusal) &&
         ::fstatat(place.folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool readStatus(const std::filesystem::path& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0;
}

FileDescriptor openFolder(const std::filesystem::path& folder, bool create) {
  std::string text = folder.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty()) throw Failure(Stage::Locate, FileRefusal::ofError(ENOENT));
  FileRefusal refusal;
  if (create) {
    // Made as mkdir(2) makes it: a link at the name, even one that leads nowhere, is no place
    // for a new folder.
    const std::size_t slash = text.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : text.substr(0, slash);
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name != "." && name != "..") {
      Place above;
      if (!walk(parent + "/.", true, above, refusal)) throw Failure(Stage::Locate, refusal);
      if (::mkdirat(above.folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        throw Failure(Stage::Open, systemError());
      }
    }
  }
  Place place;
  if (!walk(text + "/.", true, place, refusal)) {
    struct stat entry {};
    if (refusal.kind == Refused::System && refusal.error == ENOTDIR && identify(text, entry) &&
        !S_ISDIR(entry.st_mode)) {
      refusal.kind = Refused::NotAFolder;
    }
    throw Failure(Stage::Locate, refusal);
  }
  FileDescriptor fd(
      ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw Failure(Stage::Open, systemError());
  return fd;
}

}  // namespace safefile
