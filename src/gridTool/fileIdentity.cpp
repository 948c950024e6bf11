/*
 * Detects an output that is the same file as one of the command's inputs, by comparing device and
 * inode numbers rather than paths, so two spellings or hard links of one file still match.
 * outputIsAnInput looks each input up by its path, while outputIsARead compares with identities
 * that identityOf took from open descriptors, which stay right if a path is renamed afterwards.
 * Both report the first match on `err` and return true.
 */
#include "gridTool/fileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "data/displayName.h"
#include "data/writePlace.h"
#include "gridTool/output.h"

namespace gridtool {

namespace {

// The file a write to the path would replace, or the one open on standard output for "-".
bool identifyOutput(const std::string& path, struct stat& info) {
  return path == "-" ? ::fstat(STDOUT_FILENO, &info) == 0 : safefile::identify(path, info);
}

// The file a read of the path opens, or the one open on standard input for "-".
bool identifyInput(const std::string& path, struct stat& info) {
  return path == "-" ? ::fstat(STDIN_FILENO, &info) == 0 : safefile::readStatus(path, info);
}

}  // namespace

bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::ostream& err) {
  struct stat target {};
  if (!identifyOutput(output, target)) return false;
  // A terminal can be both standard input and standard output with no level overwritten, so only a
  // regular file counts.
  if (output == "-" && !S_ISREG(target.st_mode)) return false;
  for (const std::string& input : inputs) {
    struct stat source {};
    // An input that cannot be looked up is passed over without a message, and the rest are still
    // compared.
    if (!identifyInput(input, source)) continue;
    if (source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
      err << ProgramName << ": error: the output " << quotedName(output) << " is the level "
          << quotedName(input) << "; give another file\n";
      return true;
    }
  }
  return false;
}

std::optional<FileIdentity> identityOf(int fd, std::string name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    // fstat succeeded here, so errno is set by hand to give this nullopt a reason too.
    errno = EINVAL;
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino), std::move(name)};
}

bool outputIsARead(const std::string& output, const std::vector<FileIdentity>& read,
                   std::ostream& err) {
  struct stat target {};
  if (!identifyOutput(output, target)) return false;
  if (output == "-" && !S_ISREG(target.st_mode)) return false;
  for (const FileIdentity& file : read) {
    if (file.device == static_cast<std::uint64_t>(target.st_dev) &&
        file.inode == static_cast<std::uint64_t>(target.st_ino)) {
      err << ProgramName << ": error: the output " << quotedName(output) << " is "
          << quotedName(file.name) << ", which the command read; give another file\n";
      return true;
    }
  }
  return false;
}
}  // namespace gridtool
