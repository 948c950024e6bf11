#include "data/fileAttributes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "data/fileDescriptor.h"
#include "data/safeFile.h"
#include "data/tempFiles.h"
#include "data/wholeFile.h"

namespace safefile {

namespace {

// The first buffer a list of names or a value is read into: most files have no attribute, or a
// short ACL, and are then read with one call each instead of a call for the size first.
constexpr std::size_t ProbeBytes = 256;

bool attributesUnsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

// Reads every attribute the process can see through `list` and `get` (the path or descriptor
// forms of listxattr and getxattr), except the mark. False when they cannot be read.
template <typename List, typename Get>
bool readAttributes(List list, Get get, Attributes& attributes) {
  attributes.clear();
  std::string names(ProbeBytes, '\0');
  for (;;) {
    const ssize_t got = list(&names[0], names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return attributesUnsupported(errno);
    // The list is longer (or grew meanwhile): ask for its size.
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return attributesUnsupported(errno);
    names.resize(static_cast<std::size_t>(size) + 1);
  }
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = names.find('\0', start);
    if (end == std::string::npos) break;
    std::string name = names.substr(start, end - start);
    start = end + 1;
    if (name == TemporaryMark) continue;
    std::string value(ProbeBytes, '\0');
    for (;;) {
      const ssize_t got = get(name.c_str(), &value[0], value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        attributes.emplace_back(std::move(name), std::move(value));
        break;
      }
      if (errno == ENODATA) break;  // removed meanwhile
      if (errno != ERANGE) return false;
      const ssize_t size = get(name.c_str(), nullptr, 0);
      if (size < 0 && errno == ENODATA) break;
      if (size < 0) return false;
      value.resize(static_cast<std::size_t>(size) + 1);
    }
  }
  std::sort(attributes.begin(), attributes.end());
  return true;
}

bool readFdAttributes(int fd, Attributes& attributes) {
  return readAttributes(
      [fd](char* names, std::size_t size) { return ::flistxattr(fd, names, size); },
      [fd](const char* name, void* value, std::size_t size) {
        return ::fgetxattr(fd, name, value, size);
      },
      attributes);
}

// The attributes of the regular file `name` of the folder, whose status is `previous`: read
// through a descriptor of that very file, never by a path a link could turn aside. The file is
// located with O_PATH (which needs no permission on it and opens nothing) and read through
// /proc/self/fd; where /proc is missing it is opened for reading.
bool readPlaceAttributes(int folderFd, const std::string& name, const struct stat& previous,
                         Attributes& attributes) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const bool byProc = unnamedFilesUsable();
  struct stat info = previous;
  FileRefusal refusal;
  const FileDescriptor fd = wholefile::openLooked(
      info, [&] { return ::openat(folderFd, name.c_str(), (byProc ? O_PATH : O_RDONLY) | flags); },
      refusal, true);
  if (!fd.valid()) return false;
  if (!byProc) return readFdAttributes(fd.get(), attributes);
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd.get());
  return readAttributes(
      [&procPath](char* names, std::size_t size) { return ::listxattr(procPath, names, size); },
      [&procPath](const char* attribute, void* value, std::size_t size) {
        return ::getxattr(procPath, attribute, value, size);
      },
      attributes);
}

}  // namespace

bool lookAt(int fd, TargetLook& look) {
  return ::fstat(fd, &look.status) == 0 && S_ISREG(look.status.st_mode) &&
         readFdAttributes(fd, look.attributes);
}

bool takeIdentity(int fd, int folderFd, const std::string& name, const struct stat& previous) {
  Attributes wanted;
  return readPlaceAttributes(folderFd, name, previous, wanted) &&
         takeIdentity(fd, previous, wanted);
}

bool takeIdentity(int fd, const struct stat& previous, const Attributes& wanted) {
  struct stat fresh {};
  if (::fstat(fd, &fresh) != 0) return false;
  const bool chowned = fresh.st_uid != previous.st_uid || fresh.st_gid != previous.st_gid;
  if (chowned && ::fchown(fd, previous.st_uid, previous.st_gid) != 0) return false;
  Attributes present;
  if (!readFdAttributes(fd, present)) return false;
  const bool attributesSet = present != wanted;
  if (attributesSet) {
    // Those the new file got from its folder (a default ACL) but the old file lacks go.
    for (const auto& attribute : present) {
      const bool kept = std::any_of(wanted.begin(), wanted.end(),
                                    [&](const auto& w) { return w.first == attribute.first; });
      if (!kept && ::fremovexattr(fd, attribute.first.c_str()) != 0 && errno != ENODATA) {
        return false;
      }
    }
    for (const auto& attribute : wanted) {
      if (::fsetxattr(fd, attribute.first.c_str(), attribute.second.data(), attribute.second.size(),
                      0) != 0) {
        return false;
      }
    }
  }
  // A new file made with the old one's owner, group, mode and attributes already has them all.
  if (!chowned && !attributesSet && (fresh.st_mode & 07777) == (previous.st_mode & 07777)) {
    return true;
  }
  // Last, as a change of owner clears the set-user-ID and set-group-ID bits and an access ACL
  // sets the permission bits; with the ACL in place the mode sets its mask, which the old
  // file's mode and ACL already agree on.
  if (::fchmod(fd, previous.st_mode & 07777) != 0) return false;
  struct stat taken {};
  if (::fstat(fd, &taken) != 0 || taken.st_uid != previous.st_uid ||
      taken.st_gid != previous.st_gid || (taken.st_mode & 07777) != (previous.st_mode & 07777)) {
    return false;
  }
  return (present == wanted && wanted.empty()) ||
         (readFdAttributes(fd, present) && present == wanted);
}

}  // namespace safefile
