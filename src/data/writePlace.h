#ifndef QUELLON_DATA_WRITEPLACE_H
#define QUELLON_DATA_WRITEPLACE_H

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "data/fileDescriptor.h"
#include "data/fileRefusal.h"
#include "data/safeFileFailure.h"

// Where a write to a path the user named goes, found by walking the path one component at a time
// beneath the descriptor of the folder reached so far, never by the kernel's own lookup of the
// whole path. Every symbolic link on the way, of a folder's name or of the file's, is followed
// (its text read with readlinkat and walked in its turn, at most 40 of them) only as the
// kernel's protected_symlinks rule allows, whatever the system's setting: a link that lies in a
// sticky world-writable folder is followed only when it belongs to the effective user or to the
// folder's owner. Any other stops the walk, refused as Refused::ForeignLink (EACCES), so a link
// another user planted in /tmp never leads a write, nor a privileged one, to the file it names.
namespace safefile {

// The folder a file is (to be) in, open with O_PATH, and the file's name in it: never empty,
// ".", ".." nor a symbolic link when locate found it (the name may not exist yet).
struct Place {
  FileDescriptor folder;
  std::string name;
};

// Whether a link whose lstat is `link`, lying in the folder whose stat is `folder`, may be
// followed by the effective user under the rule above.
bool linkFollowable(const struct stat& folder, const struct stat& link);

// Finds the place a write to `path` reaches. False with `refusal` when the path names no place
// for a file: an empty path (Missing), a name that is a folder's own (".", "..", a trailing '/':
// Folder), a missing or unreachable folder on the way (the system's error), more than 40 links
// (ELOOP) or a link the rule refuses (ForeignLink).
bool locate(const std::filesystem::path& path, Place& place, FileRefusal& refusal);

// The status (lstat) of the file a write to `path` would replace, when there is one there.
bool identify(const std::filesystem::path& path, struct stat& info);

// The status of the file a read of `path` opens, the kernel following its links (stat(2)), for
// telling whether an output is that file.
bool readStatus(const std::filesystem::path& path, struct stat& info);

// The folder the user named, opened for reading and for use as the folder of the openat family:
// links on the way and a link naming the folder itself are followed under the rule above (the
// folder is the user's choice). With `create`, a missing folder is made (mode 0777 less the
// umask) with mkdirat beneath its parent's descriptor; its parent must exist. Throws Failure:
// the refusals of locate, NotAFolder, or the system's error.
FileDescriptor openFolder(const std::filesystem::path& folder, bool create);

}  // namespace safefile

#endif
