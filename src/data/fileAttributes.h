#ifndef QUELLON_DATA_FILEATTRIBUTES_H
#define QUELLON_DATA_FILEATTRIBUTES_H

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

// The identity a replacement by rename keeps: the old file's owner, group, mode and extended
// attributes (ACLs included) given to the new file before it takes the old one's name.
namespace safefile {

// A file's extended attributes (ACLs included) by name, sorted, the mark of a temporary file
// left out.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// What a replacement takes from the file it replaces, looked at through a descriptor of that
// very file.
struct TargetLook {
  struct stat status {};
  Attributes attributes;
};

// Looks at the regular file open on `fd` (opened for reading or writing; O_PATH is not enough).
// False when it is no regular file or its status or attributes cannot be read.
bool lookAt(int fd, TargetLook& look);

// Gives the new file (fd) the owner, group, mode and extended attributes of the file it is to
// replace, and checks that it then has exactly them; the mark of a temporary file stays. False
// when it cannot: the user may not give a file away to another owner, nor to a group the user
// is not in, nor set an attribute of a kind that needs a privilege.
// The old file is the regular file `name` of the folder, whose status is `previous`; its
// attributes are read through a descriptor of that very file, never by a path.
bool takeIdentity(int fd, int folderFd, const std::string& name, const struct stat& previous);
// The same with the old file's status and attributes at hand.
bool takeIdentity(int fd, const struct stat& previous, const Attributes& wanted);

}  // namespace safefile

#endif
