#ifndef QUELLON_DATA_SAVEANDREADGRIDS_H
#define QUELLON_DATA_SAVEANDREADGRIDS_H

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "data/brickData.h"
#include "data/data.h"
#include "data/gridLine.h"

// Grid file: one line "row column category sub-category" per non-empty cell, row-major.
//
// Saving replaces the file through safefile::replace (see data/safeFile.h): by a new file
// renamed over it, or in place where a rename would lose the file's owner, group, mode, links
// or attributes; a failure at any step leaves the previous bytes of the file (and no new file
// where there was none), a file-size limit included. Writing through a symbolic link saves to
// the file it points to and keeps the link.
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

// Each line the save writes for the matrix, in order: one "row column category sub-category\n"
// per cell whose category is not 0, row by row from the top, left to right (only the cells the
// matrix's data holds). visit(line, text) gets the line and its bytes.
void forEachSavedLine(const MatrixTemp2D<BrickData>& matrix,
                      const std::function<void(const GridLine&, std::string_view)>& visit);

// The bytes the save writes for the matrix: every saved line, in order.
std::string savedGridForm(const MatrixTemp2D<BrickData>& matrix);

// Applies the file's lines to the matrix, which is neither cleared nor resized. Lines are read
// as data/gridLine.h describes. A line naming a cell outside the matrix is a line error, and so
// is a minus sign ("-1"), a plus sign not followed directly by a digit ("+ 1"; "+1" reads as 1)
// or a number too large for its field. Throws std::runtime_error; on a failure at line N the lines
// before it have already been applied. Only a regular file is read: a directory, FIFO, socket
// or device at the path (or at the end of its links) is an open failure, found without an open
// that could block. A read error of the system is reported as the line error of the line being
// read. Reads the file in fixed-size pieces and parses each line as it comes: memory stays the
// same for a file or a line of any length.
void readStdGridFromFile(const std::filesystem::path& path, MatrixTemp2D<BrickData>& matrix);

#endif
