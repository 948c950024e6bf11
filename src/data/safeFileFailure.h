#ifndef QUELLON_DATA_SAFEFILEFAILURE_H
#define QUELLON_DATA_SAFEFILEFAILURE_H

#include <stdexcept>
#include <string>

#include "data/fileRefusal.h"

namespace safefile {

// The step of a write that failed.
enum class Stage {
  // Walking the path to the file's folder.
  Locate,
  // Looking at the file, opening or making it (or a new file beside it, or a folder).
  Open,
  // Reading the file's old bytes, kept to be put back.
  Read,
  // Writing the new bytes.
  Write,
  // Cutting the file to its new length.
  Cut,
  // Waiting for the bytes to reach the disk (fsync).
  Flush,
  // Closing the written file.
  Close,
  // Giving the new file the target's name.
  Rename,
};

// What safefile throws when a write fails: what() is a one-line message (by default the
// refusal's words: "No space left on device", "it is not a regular file"), and the fields say
// where and why, for a caller that acts on the kind.
class Failure : public std::runtime_error {
 public:
  Failure(Stage stage, const FileRefusal& refusal) : Failure(stage, refusal, refusal.words()) {}
  Failure(Stage stage, const FileRefusal& refusal, const std::string& message)
      : std::runtime_error(message), stage_(stage), refusal_(refusal) {}

  Stage stage() const { return stage_; }
  const FileRefusal& refusal() const { return refusal_; }
  // The system's errno for the failed step; 0 for a file refused for what it is.
  int error() const { return refusal_.error; }

 private:
  Stage stage_;
  FileRefusal refusal_;
};

}  // namespace safefile

#endif
