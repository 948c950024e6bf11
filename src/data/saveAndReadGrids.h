#ifndef QUELLON_DATA_SAVEANDREADGRIDS_H
#define QUELLON_DATA_SAVEANDREADGRIDS_H

#include <filesystem>

#include "data/brickData.h"
#include "data/data.h"

// Grid file: one line "row column category sub-category" per non-empty cell, row-major.
//
// Writes atomically: the grid goes to a temporary file in the target's folder, which then
// replaces the target, so on any failure the target keeps its previous bytes. Writing
// through a symbolic link replaces the file it points to; a replaced file keeps its
// permission bits. Throws std::runtime_error with a one-line message.
void saveStdGridToFile(const std::filesystem::path& path, const MatrixTemp2D<BrickData>& matrix);

// Applies the file's lines to the matrix, which is neither cleared nor resized. A line naming
// a cell outside the matrix is a line error. Throws std::runtime_error; on a failure at line
// N the lines before it have already been applied.
void readStdGridFromFile(const std::filesystem::path& path, MatrixTemp2D<BrickData>& matrix);

#endif
