#ifndef QUELLON_DATA_FILEATTRIBUTES_H
#define QUELLON_DATA_FILEATTRIBUTES_H

#include <sys/stat.h>

#include <string>

// The identity a replacement by rename keeps: the old file's owner, group, mode and extended
// attributes (ACLs included) given to the new file before it takes the old one's name.
namespace safefile {

// Gives the new file (fd) the owner, group, mode and extended attributes of the file it is to
// replace, and checks that it then has exactly them; the mark of a temporary file stays. False
// when it cannot: the user may not give a file away to another owner, nor to a group the user
// is not in, nor set an attribute of a kind that needs a privilege.
bool takeIdentity(int fd, int folderFd, const std::string& name, const struct stat& previous);

}  // namespace safefile

#endif
