// libFuzzer target for the grid file reader.
//
// Arbitrary bytes become a grid file that is read into a 20 x 15 matrix. The read must either
// succeed or throw std::runtime_error; any other exception, a crash or a sanitizer report is a
// finding. The outcome is also compared with a line-by-line reference reader built on the
// standard stream: the same cells, and on failure the same message naming the same line. The
// fuzz build (-DQUELLON_FUZZ=ON) gives the reader a buffer of a few bytes so that every boundary
// case of the streaming reader is reached by short inputs (lines that run across chunks).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "data/data.h"
#include "data/saveAndReadGrids.h"

namespace {

constexpr std::uint64_t Width = 20;
constexpr std::uint64_t Height = 15;

// The input file, in memory-backed /dev/shm where it exists (many times faster than a disk).
const std::filesystem::path& fuzzFile() {
  static const std::filesystem::path path =
      (::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                       : std::filesystem::temp_directory_path()) /
      ("quellon-gridfuzz-" + std::to_string(::getpid()) + ".grid");
  static const bool cleanup = [] {
    std::atexit([] { std::remove(path.c_str()); });
    return true;
  }();
  (void)cleanup;
  return path;
}

MatrixTemp2D<BrickData> startMatrix() {
  MatrixTemp2D<BrickData> matrix;
  matrix.width = Width;
  matrix.height = Height;
  matrix.data.resize(Width * Height);
  for (std::size_t i = 0; i < matrix.data.size(); ++i) {
    matrix.data[i].set(static_cast<std::uint32_t>(i % 5), static_cast<std::uint32_t>(i));
  }
  return matrix;
}

// Four numbers read as the standard stream reads them, but for a '-' before a number, which the
// stream would turn into a huge number and the reader refuses; the rest of the line is ignored.
bool parseLine(const std::string& line, std::uint64_t& row, std::uint64_t& column,
               std::uint32_t& category, std::uint32_t& subCategory) {
  std::istringstream in(line);
  auto next = [&in](auto& value) {
    in >> std::ws;
    if (in.peek() == '-') return false;
    return static_cast<bool>(in >> value);
  };
  return next(row) && next(column) && next(category) && next(subCategory);
}

// The line number that fails, or 0.
std::uint64_t referenceRead(const std::string& bytes, MatrixTemp2D<BrickData>& matrix) {
  std::size_t start = 0;
  for (std::uint64_t lineNumber = 1; start < bytes.size(); ++lineNumber) {
    const std::size_t lineFeed = bytes.find('\n', start);
    const std::string line =
        bytes.substr(start, lineFeed == std::string::npos ? std::string::npos : lineFeed - start);
    std::uint64_t row = 0, column = 0;
    std::uint32_t category = 0, subCategory = 0;
    if (!parseLine(line, row, column, category, subCategory)) return lineNumber;
    if (row >= Height || column >= Width) return lineNumber;
    matrix.data[column + row * Width].set(category, subCategory);
    if (lineFeed == std::string::npos) break;
    start = lineFeed + 1;
  }
  return 0;
}

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "gridReaderFuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path& path = fuzzFile();
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr, "cannot create the input file");
    check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "short write");
    check(std::fclose(file) == 0, "cannot close the input file");
  }

  MatrixTemp2D<BrickData> matrix = startMatrix();
  std::string message;
  try {
    readStdGridFromFile(path, matrix);
  } catch (const std::runtime_error& error) {
    message = error.what();
  }  // any other exception escapes, and libFuzzer reports it
  check(matrix.width == Width && matrix.height == Height && matrix.data.size() == Width * Height,
        "the matrix changed size");

  MatrixTemp2D<BrickData> expected = startMatrix();
  const std::uint64_t failingLine = referenceRead(bytes, expected);
  const std::string expectedMessage = failingLine == 0 ? std::string()
                                                       : "Error: couldn't read line number " +
                                                             std::to_string(failingLine) + " of '" +
                                                             path.u8string() + "' grid file.\n";
  check(message == expectedMessage, "the outcome differs from the reference reader");
  for (std::size_t i = 0; i < matrix.data.size(); ++i) {
    check(matrix.data[i].category == expected.data[i].category &&
              matrix.data[i].subCategory == expected.data[i].subCategory,
          "a cell differs from the reference reader");
  }
  return 0;
}
