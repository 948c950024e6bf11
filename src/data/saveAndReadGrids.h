#ifndef QUELLON_DATA_SAVEANDREADGRIDS_H
#define QUELLON_DATA_SAVEANDREADGRIDS_H

#include <filesystem>

#include "data/brickData.h"
#include "data/data.h"

// Grid file: one line "row column category sub-category" per non-empty cell, row-major.
//
// Writes atomically: the grid goes to a new hidden temporary file in the target's folder
// (".NAME.tmp-XXXXXXXX", created with O_EXCL and mode 0666 less the umask), is flushed to the
// disk (fsync) and then renamed over the target, so on any failure the target keeps its
// previous bytes and the temporary file is removed. Writing through a symbolic link replaces
// the file it points to and keeps the link; a replaced file keeps its permission bits (and its
// owner where the process may set it). Throws std::runtime_error with a one-line message:
// - the open-failure message when the temporary file cannot be created or the target cannot be
//   replaced (a missing folder, a directory or other non-regular file at the path, a link loop,
//   a file the user may not write);
// - the write-failure message naming the cell of the first line that did not reach the file;
// - for a failure that shows only at the final sync or close, the write-failure message naming
//   the last cell written, or the open-failure message when the grid has no brick (no cell was
//   written to name).
void saveStdGridToFile(const std::filesystem::path& path, const MatrixTemp2D<BrickData>& matrix);

// Applies the file's lines to the matrix, which is neither cleared nor resized. A line naming
// a cell outside the matrix is a line error, and so is a sign before a number ("-1", "+1") or a
// number too large for its field. Throws std::runtime_error; on a failure at line N the lines
// before it have already been applied. A directory at the path is an open failure; a read
// error of the system is reported as the line error of the line being read. Reads the file in
// fixed-size pieces: memory grows with the longest line, not with the file.
void readStdGridFromFile(const std::filesystem::path& path, MatrixTemp2D<BrickData>& matrix);

#endif
