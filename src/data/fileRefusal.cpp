/*
 * Turns an errno or a file mode into a refusal, and a refusal into the text printed for it;
 * words() reads error, limit or tree only for the kinds that need them.
 */
#include "data/fileRefusal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

FileRefusal FileRefusal::ofError(int error) {
  return FileRefusal{error == ENOENT ? Refused::Missing : Refused::System, error, 0};
}

FileRefusal FileRefusal::ofMode(mode_t mode) {
  // Expects a mode already known not to be regular: S_IFREG would come out as NotRegular too.
  return of(S_ISDIR(mode) ? Refused::Folder : Refused::NotRegular);
}

std::string FileRefusal::words(std::string_view tree) const {
  switch (kind) {
    case Refused::Missing:
      // The constant, not `error`, so a Missing made by of(), whose error is 0, reads the same.
      return std::strerror(ENOENT);
    case Refused::Folder:
      return "it is a directory";
    case Refused::NotRegular:
      return "it is not a regular file";
    case Refused::NotAFolder:
      return "it is not a folder";
    case Refused::TooLarge:
      return "it is larger than " + std::to_string(limit) + " bytes";
    case Refused::OutsideTree:
      return "it leads outside " + std::string(tree);
    case Refused::LinkBelowFolder:
      return "it is a symbolic link, which is not followed below a folder";
    case Refused::ForeignLink:
      return "it leads through another user's symbolic link in a sticky world-writable folder "
             "(Permission denied)";
    case Refused::ChosenLink:
      return "it is a symbolic link, which is not followed for a name the program chose";
    case Refused::HardLinks:
      return "it has more than one hard link, which replacing it would part";
    case Refused::Replaced:
      return "it was replaced while it was being saved";
    case Refused::System:
      break;
  }
  // A default-made refusal is System with error 0, which strerror would word as success; EIO words
  // it as a failure.
  return std::strerror(error != 0 ? error : EIO);
}
