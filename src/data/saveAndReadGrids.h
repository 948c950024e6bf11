#ifndef QUELLON_DATA_SAVEANDREADGRIDS_H
#define QUELLON_DATA_SAVEANDREADGRIDS_H

#include <filesystem>

#include "data/brickData.h"
#include "data/data.h"

// Grid file: one line "row column category sub-category" per non-empty cell, row-major.
//
// Saving takes one of two ways, chosen per file, and on a failure at any step leaves the
// previous bytes of the file (and no new file where there was none). Writing through a
// symbolic link saves to the file it points to and keeps the link.
// - Replace by rename: the grid goes to a new file in the target's folder, which is flushed to
//   the disk (fsync) and renamed over the target. Taken for a file that does not exist yet (the
//   new file gets mode 0666 less the umask, or the folder's default ACL), and for an existing
//   regular file with one link, in a folder the user may write (in a sticky folder, a file the
//   user owns), when the new file can be given the old one's owner, group, mode and extended
//   attributes (ACLs included) exactly, which is checked before the grid is written.
// - Otherwise write in place, keeping the file's inode and with it owner, group, mode, links
//   and attributes: the old bytes are read into memory (at most 64 MiB), the grid written over
//   them from the start, the file cut to the new length and flushed (fsync). If a step fails
//   the old bytes are written back, the length restored and flushed again before the error is
//   thrown. A process killed halfway through the writing (rare: a level is one write call)
//   leaves a mix of old and new bytes; a full disk, a size limit or an I/O error does not.
// The new file of the rename way is unnamed (O_TMPFILE) until it is complete, then linked as
// ".NAME.tmp-XXXXXXXX" and renamed at once, or, for a new file, linked under the target's name.
// On file systems without unnamed files it has that temporary name from the start. It is
// locked (flock) while the save runs, and each save first removes the stale temporary files of
// its target: the user's own files named by that pattern that no running save holds locked,
// left by a killed save.
//
// Throws std::runtime_error with a one-line message:
// - the open-failure message when the target cannot be saved: a missing folder, a directory or
//   other non-regular file at the path, a link loop, a file the user may not write, a new file
//   in a folder the user may not write, a file to be written in place that the user may not
//   read (its old bytes could not be kept);
// - the write-failure message naming the cell of the first line that did not reach the file;
// - for a failure that shows only at the final cut, sync or close, the write-failure message
//   naming the last cell written, or the open-failure message when the grid has no brick (no
//   cell was written to name).
void saveStdGridToFile(const std::filesystem::path& path, const MatrixTemp2D<BrickData>& matrix);

// Applies the file's lines to the matrix, which is neither cleared nor resized. A line naming
// a cell outside the matrix is a line error, and so is a sign before a number ("-1", "+1") or a
// number too large for its field. Throws std::runtime_error; on a failure at line N the lines
// before it have already been applied. Only a regular file is read: a directory, FIFO, socket
// or device at the path (or at the end of its links) is an open failure, found without an open
// that could block. A read error of the system is reported as the line error of the line being
// read. Reads the file in fixed-size pieces and parses each line as it comes: memory stays the
// same for a file or a line of any length.
void readStdGridFromFile(const std::filesystem::path& path, MatrixTemp2D<BrickData>& matrix);

#endif
