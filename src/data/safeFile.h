#ifndef QUELLON_DATA_SAFEFILE_H
#define QUELLON_DATA_SAFEFILE_H

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/fileDescriptor.h"
#include "data/safeFileFailure.h"
#include "data/writePlace.h"

// Replacing a file so that a failure at any step leaves its previous bytes (and no new file
// where there was none), and a killed process leaves at most a temporary file that the next
// replacement of the same file removes. Writing through a symbolic link replaces the file it
// points to and keeps the link. The path is walked as writePlace.h says: each link on the way,
// of a folder's name or of the file's own, is followed only as the kernel's protected_symlinks
// rule allows whatever the system's setting, so a link in a sticky world-writable folder that
// belongs neither to the user nor to the folder's owner is refused (Refused::ForeignLink) and
// nothing is written.
//
// A replacement takes one of two ways, chosen per file:
// - By rename: the new bytes go to a new file in the target's folder, which is flushed to the
//   disk (fsync) and renamed over the target. Taken for a file that does not exist yet (the new
//   file gets mode 0666 less the umask, or the folder's default ACL), and for an existing
//   regular file with one link, in a folder the user may write (in a sticky folder, a file the
//   user owns), when the new file can be given the old one's owner, group, mode and extended
//   attributes (ACLs included) exactly, which is checked before any byte is written.
// - Otherwise in place, keeping the file's inode and with it owner, group, mode, links and
//   attributes: the old bytes are read into memory (at most 64 MiB), the new ones written over
//   them from the start, the file cut to the new length and flushed. If a step fails the old
//   bytes are written back, the length restored and flushed again before the error is thrown.
//   A process killed halfway through the writing leaves a mix of old and new bytes; a full
//   disk, a file-size limit or an I/O error does not.
//
// The new file of the rename way is unnamed (O_TMPFILE) until it is complete, then linked as
// ".NAME.tmp-" followed by four random letters or digits and four that check them against
// NAME, and renamed at once (for a new file it is linked under the target's name directly).
// Where the file system has no unnamed files it has that temporary name from the start. While
// it has a temporary name it carries the extended attribute TemporaryMark, and while it lives
// it is locked (flock). Each replacement first removes the stale temporary files of its
// target, those a killed replacement left: a file is removed only when its name checks, it
// carries the mark, it belongs to the user and no running replacement holds it locked. On a
// file system without user attributes a killed replacement's temporary file is never removed.
//
// For the duration of a replacement SIGXFSZ is ignored, so that a file-size limit
// (RLIMIT_FSIZE) makes a write fail (EFBIG) like a full disk instead of ending the process; the
// previous action is restored before the function returns or throws. The process must not
// run other threads that depend on SIGXFSZ meanwhile.
namespace safefile {

// The extended attribute that marks a temporary file as a replacement's own.
inline constexpr const char* TemporaryMark = "user.quellon.unfinished-save";

// The new content of a replaced file, and the messages its caller reports.
class Content {
 public:
  virtual ~Content() = default;

  // Writes every byte of the content with write(2) calls, starting at the descriptor's offset
  // (the file's start). On a failed write it throws (the caller's error, or a Failure of
  // Stage::Write), having counted in reached() the bytes that did reach the file. May be called
  // a second time, on another descriptor, when a replacement falls back from the rename way to
  // the in-place way.
  virtual void writeTo(int fd) = 0;

  // How many bytes reached the file during the last writeTo, whether it failed or not.
  virtual std::size_t reached() const = 0;

  // The replacement's own failures are thrown as Failure, whose what() is the what() of the
  // error these give: by default the refusal's words, `reason`.
  // For a target that cannot be replaced at all (a missing folder, a directory or other
  // non-regular file, no permission), or whose new file cannot be put in its place.
  virtual std::runtime_error openFailure(const std::string& reason) const {
    return std::runtime_error(reason);
  }
  // For a failure after writeTo returned (the final cut, sync or close).
  virtual std::runtime_error finishFailure(const std::string& reason) const {
    return std::runtime_error(reason);
  }
};

// While one lives, the replacements this thread makes look for stale temporary files once per
// folder rather than once per replacement, for a run that replaces many files of a folder (a
// folder of N files would otherwise be listed N times): the first replacement in a folder lists
// it and keeps the names of the temporary files found there, and each replacement of a file
// removes those of its own, checked as above, that are stale. A temporary file a killed
// replacement leaves after its folder was listed is left for the next run. Replacements made
// without one look each time, as above. Sweeps do not nest.
class StaleTempSweep {
 public:
  StaleTempSweep();
  ~StaleTempSweep();
  StaleTempSweep(const StaleTempSweep&) = delete;
  StaleTempSweep& operator=(const StaleTempSweep&) = delete;

  // The temporary names found in each folder listed.
  struct Folders;

 private:
  std::unique_ptr<Folders> folders_;
};

// Replaces the file at `target` by the content, as described above. Throws Failure, the
// content's own errors from writeTo, or std::bad_alloc; writes nothing when it throws a
// Failure of Stage::Locate or Stage::Open before writeTo ran.
void replace(const std::filesystem::path& target, Content& content);

// Replaces the file at `target` by `bytes`. A FIFO, socket, device or directory at the target
// is refused without being opened. Throws Failure, whose what() is a short reason without the
// path and without a line feed ("No space left on device", "File too large", "it is not a
// regular file", "it is a directory", "Permission denied"); the caller names the path.
void replaceWithBytes(const std::filesystem::path& target, std::string_view bytes);

// Writes `bytes` into the file at `target` itself, for a caller that made the file and reads
// the bytes back through a descriptor it holds (a thumbnail service does), which a file renamed
// over the name would never reach. An existing regular file keeps its inode and with it owner,
// group, mode, links and attributes; its old bytes are gone, as it is cut to nothing before the
// writing. A name that does not exist gets a new file of mode 0666 less the umask (or the
// folder's default ACL). Symbolic links are followed to the file they lead to, as by replace; a
// FIFO, socket, device or directory is refused without being opened. Returns once the bytes are
// on the disk (fsync) and the file is closed.
//
// SIGXFSZ is ignored meanwhile, as in replace. When a write, the flush or the close fails (a
// full disk, a file-size limit) the file never keeps part of the bytes: a file this call made
// is removed again and an existing one is left empty. Throws Failure, as replaceWithBytes
// does.
void writeInPlace(const std::filesystem::path& target, std::string_view bytes);

// --- Names the program chooses ---------------------------------------------------------------
//
// A file or folder whose name the program chose itself, beside a file or inside a folder the
// user named (a tileset image beside a map, a project's files in its folder), lives in a folder
// that may come from outside (a cloned repository) and hold anything at that name. So it is made
// or replaced beneath the folder's descriptor, and nothing at the name is ever followed or
// written into:
// - nothing there: the file is made as a new file of the rename way above (mode 0666 less the
//   umask, or the folder's default ACL), linked under the name only if the name is still free;
// - a regular file with one link that the user may write: left as it is when it holds the same
//   bytes (not even opened for writing); else a new file of the user's (mode 0666 less the
//   umask) holding the bytes is renamed over it, never written in place, so the old file
//   itself never changes (a descriptor held on it still reads the old bytes);
// - anything else is refused before anything is written or removed: a symbolic link
//   (Refused::ChosenLink), a folder or another non-regular file such as a FIFO (never opened,
//   so nothing blocks), a file with more than one hard link (Refused::HardLinks: its other
//   names, which the program does not know of, would no longer name the new bytes), a file the
//   user may not write, or a name whose rename the folder does not allow (another user's file
//   in a sticky folder).
// A refusal is a Failure with a one-line reason; the folder keeps every file it had.

// What writeBeneath did. Kept: a regular file was there and `keepExisting` was asked.
enum class Chosen { Created, Replaced, Unchanged, Kept };

// Writes `bytes` as the file `name` (one component) of the open folder `folder`, as above; with
// `keepExisting`, a regular file at the name, whatever it holds, is the user's own and is kept
// as it is (never opened), while a link or another kind of file is still refused. Throws
// Failure, as replaceWithBytes does, when it refuses the name or a step fails; the name then
// keeps what it had. SIGXFSZ is ignored meanwhile.
Chosen writeBeneath(int folder, const std::string& name, std::string_view bytes,
                    bool keepExisting = false);

// The folder `name` (one component) of the open folder `parent`, opened for reading: made with
// mkdirat when the name is free (mode 0777 less the umask). A symbolic link at the name is
// refused (Refused::ChosenLink), even one that leads to a folder, and so is any other file
// (Refused::NotAFolder). Throws Failure.
FileDescriptor makeFolderBeneath(int parent, const std::string& name);

}  // namespace safefile

#endif
