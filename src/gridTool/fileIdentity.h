#ifndef QUELLON_GRIDTOOL_FILEIDENTITY_H
#define QUELLON_GRIDTOOL_FILEIDENTITY_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Whether a command's output is a file it reads, by any name, which writing it would destroy.
namespace gridtool {

// Whether the output (a path, or "-" for standard output) is the same file as one of `inputs`
// (paths, or "-" for standard input) by any name: a link, another path, /dev/stdin. Files are
// told apart by device and inode, of the descriptor for "-" (standard output only when it is a
// regular file, as a terminal or pipe may be standard input too). Reported on `err`.
bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::ostream& err);

// A file a command read, told apart from every other by device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // The file as messages name it.
  std::string name;
};
// The identity of the regular file open on `fd`, named `name`; none, errno set, when it cannot
// be asked or the file is no regular file.
std::optional<FileIdentity> identityOf(int fd, std::string name);
// Whether the output (a path, or "-") is one of the files the command read besides the paths it
// was given (a map's external tilesets), by any name. Reported on `err`, naming the file.
bool outputIsARead(const std::string& output, const std::vector<FileIdentity>& read,
                   std::ostream& err);

}  // namespace gridtool

#endif
