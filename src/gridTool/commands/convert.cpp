#include "gridTool/commands/convert.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "data/confinedOpen.h"
#include "data/displayName.h"
#include "data/fileDescriptor.h"
#include "data/gridGeometry.h"
#include "data/gridLine.h"
#include "data/pngHeader.h"
#include "data/saveAndReadGrids.h"
#include "data/wholeFile.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/output.h"
#include "gridTool/tiledMap.h"
#include "level/brickNames.h"
#include "level/levelCheck.h"

namespace gridtool {

using namespace level;

namespace {

enum class LevelFormat { Grid, TiledJson, TiledXml };

// The match is exact and case-sensitive, so "TMX" gives no format.
std::optional<LevelFormat> formatNamed(const std::string& name) {
  if (name == "grid") return LevelFormat::Grid;
  if (name == "tmj") return LevelFormat::TiledJson;
  if (name == "tmx") return LevelFormat::TiledXml;
  return std::nullopt;
}

// The extension keeps its dot: "a.tmj" gives ".tmj", looked up as "tmj". A name without an
// extension, or one ending in a dot, gives no format. The ".json" spelling is accepted here only,
// not as a format name.
std::optional<LevelFormat> formatOfPath(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension == ".json") return LevelFormat::TiledJson;
  return extension.size() > 1 ? formatNamed(extension.substr(1)) : std::nullopt;
}

// What a read gives: the grid, or the status to end with (its reasons printed).
struct Read {
  // When this is empty the status is the program's result; when it is set the caller ignores the
  // status.
  std::optional<GridData> grid;
  int status = ExitSuccess;
};

// The pieces standard input is read in.
constexpr std::size_t PieceBytes = 65536;

// The first bytes of standard input: all of a map, at most, and a piece more.
struct StandardInput {
  std::string head;
  // Whether that is all of standard input.
  bool whole = false;
};

bool readHead(StandardInput& input, std::ostream& err) {
  std::vector<char> piece(PieceBytes);
  const int error =
      readAll(STDIN_FILENO, piece.data(), piece.size(), [&input](const char* bytes, std::size_t n) {
        input.head.append(bytes, n);
        return input.head.size() <= tiled::MaxMapBytes;
      });
  if (error != 0) {
    err << StandardInputName << ": error: cannot read it: " << std::strerror(error) << '\n';
    return false;
  }
  input.whole = input.head.size() <= tiled::MaxMapBytes;
  return true;
}

// Standard input's format, told by its first byte that is not white space: '{' a JSON map, '<'
// an XML map, anything else a grid file.
LevelFormat sniff(const std::string& bytes) {
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && bytes[first] == '{') return LevelFormat::TiledJson;
  if (first != std::string::npos && bytes[first] == '<') return LevelFormat::TiledXml;
  return LevelFormat::Grid;
}

// The open file's identity, named `name`, added to `read` when it is a regular file.
void recordRead(int fd, const std::string& name, std::vector<FileIdentity>& read) {
  if (std::optional<FileIdentity> identity = identityOf(fd, name))
    read.push_back(std::move(*identity));
}

Read readGrid(const std::string& path, StandardInput* input, const Context& context,
              std::vector<FileIdentity>& read) {
  // Problems are printed as they are found, so that none is kept: a level may have millions.
  // They are gathered in pieces, as standard error writes each one it is given at once.
  PiecedStream errors(context.err);
  ReadOptions options = readOptions(context);
  options.sink = [&errors, &context](const Level& level, const Problem& problem) {
    if (problem.severity != Severity::Error) return;
    errors.add(problemText(level.file, problem, context.colourErr));
  };
  Level level;
  if (input != nullptr) {
    // The rest of a long standard input is read as it comes, as a file is.
    level = input->whole ? readLevelBytes(StandardInputName, input->head, options)
                         : readStandardInput(input->head, options);
  } else {
    FileRefusal refusal;
    std::uint64_t size = 0;
    const FileDescriptor fd = wholefile::openRegular(path, refusal, &size);
    if (fd.valid()) {
      recordRead(fd.get(), path, read);
      level = readLevel(fd, path, size, options);
    } else {
      level = unopenedLevel(path, refusal, options);
    }
  }
  const auto printOmitted = [&] {
    errors.flush();
    if (level.omitted() != 0)
      context.err << omittedText(level.file, level.omitted(), context.colourErr);
  };
  if (unopenable(level)) {
    deliverProblems(level);
    printOmitted();
    return {std::nullopt, ExitTrouble};
  }
  if (!level.editorOpensIt()) {
    deliverProblems(level);
    printOmitted();
    context.err << displayName(level.file) << ": error: not converted: the editor cannot open it\n";
    return {std::nullopt, ExitFound};
  }
  // A brick the catalogue does not list has no tile: a problem of its line, printed as the
  // read's are, among them and within the same limit.
  std::vector<Problem> unlisted;
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const BrickData& cell = level.grid.getData(column, row);
      if (cell.category == 0 || kindOf(cell).brick != nullptr) continue;
      Problem& problem = unlisted.emplace_back(
          problemOf(0, Code::UnknownBrick,
                    "brick " + pairText(cell) + " at " + placeText(row, column) +
                        " is no brick of the catalogue; a map has no tile for it"));
      placeOnCell(level, row, column, problem);
    }
  }
  const std::size_t unlistedCount = unlisted.size();
  addProblems(level, std::move(unlisted));
  errors.flush();
  // The warnings, which convert does not print, are counted only along with its errors.
  if (unlistedCount != 0) {
    printOmitted();
    context.err << displayName(level.file)
                << ": error: not converted: " << plural(unlistedCount, "brick")
                << " not in the catalogue\n";
    return {std::nullopt, ExitFound};
  }
  return {level.grid, ExitSuccess};
}

std::string tooLargeMap() {
  return "the map is larger than " + std::to_string(tiled::MaxMapBytes) +
         " bytes, more than any level's map";
}

Read readMap(const std::string& path, StandardInput* input, LevelFormat format,
             const Context& context, std::vector<FileIdentity>& read) {
  const std::string file = input != nullptr ? StandardInputName : path;
  std::string bytes;
  if (input != nullptr) {
    if (!input->whole) {
      context.err << file << ": error: " << tooLargeMap()
                  << "; standard input was read no further and nothing was converted\n";
      return {std::nullopt, ExitTrouble};
    }
    bytes = std::move(input->head);
  } else {
    FileRefusal refusal;
    std::uint64_t size = 0;
    const FileDescriptor fd = wholefile::openRegular(path, refusal, &size);
    if (!fd.valid()) {
      context.err << displayName(file) << ": error: cannot open it: " << refusal.words() << '\n';
      return {std::nullopt, ExitTrouble};
    }
    recordRead(fd.get(), path, read);
    if (!wholefile::read(fd.get(), tiled::MaxMapBytes, bytes, refusal, &size)) {
      if (refusal.kind != Refused::TooLarge) {
        context.err << displayName(file) << ": error: cannot read it: " << refusal.words() << '\n';
        return {std::nullopt, ExitTrouble};
      }
      context.err << displayName(file) << ": error: " << tooLargeMap() << '\n';
      return {std::nullopt, ExitFound};
    }
  }
  // External tilesets are read beneath the map's folder as its path names it, or beneath the
  // working folder for standard input.
  std::filesystem::path folder =
      input != nullptr ? std::filesystem::path(".") : std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const confined::Tree tree(folder);
  tiled::Reasons reasons(context.problemLimit, [&](const std::string& reason) {
    context.err << displayName(file) << ": error: " << reason << '\n';
  });
  GridData grid(GridColumns, GridRows);
  try {
    const tiled::MapFiles files{tree, read};
    const tiled::Map map = format == LevelFormat::TiledJson ? tiled::readJsonMap(bytes, files)
                                                            : tiled::readXmlMap(bytes, files);
    grid = tiled::levelOf(map, reasons);
  } catch (const std::runtime_error& error) {
    reasons.add(error.what());
  }
  if (reasons.count() != 0) {
    if (reasons.shown() < reasons.count())
      context.err << omittedLine(file, reasons.count() - reasons.shown()) << '\n';
    context.err << displayName(file) << ": error: not converted: it is no level's map\n";
    return {std::nullopt, ExitFound};
  }
  return {grid, ExitSuccess};
}

// Whether the picture holds the atlas's pixels: its size, each pixel's colour, and no pixel
// less than opaque.
bool holdsPixels(const Picture& picture, const Picture& atlas) {
  if (picture.width() != atlas.width() || picture.height() != atlas.height()) return false;
  const bool rgb = cairo_image_surface_get_format(picture.surface()) == CAIRO_FORMAT_RGB24;
  cairo_surface_flush(picture.surface());
  cairo_surface_flush(atlas.surface());
  const unsigned char* const ours = cairo_image_surface_get_data(atlas.surface());
  const unsigned char* const theirs = cairo_image_surface_get_data(picture.surface());
  const std::ptrdiff_t ourStride = cairo_image_surface_get_stride(atlas.surface());
  const std::ptrdiff_t theirStride = cairo_image_surface_get_stride(picture.surface());
  for (int y = 0; y < atlas.height(); ++y) {
    for (int x = 0; x < atlas.width(); ++x) {
      std::uint32_t our = 0;
      std::uint32_t their = 0;
      std::memcpy(&our, ours + y * ourStride + 4 * x, sizeof our);
      std::memcpy(&their, theirs + y * theirStride + 4 * x, sizeof their);
      // RGB24 leaves its fourth byte undefined.
      if ((our | 0xff000000u) != (rgb ? their | 0xff000000u : their)) return false;
    }
  }
  return true;
}

// The bytes of the tileset image beside the output when the file there already holds the
// atlas's pixels, however it was encoded (Tiled, an image optimiser): written back as they are,
// the writer finds them in place and leaves the file alone, and the atlas is never encoded.
// Nothing when the file is not there, is no regular file of its own (a link, a folder: the
// writer refuses it), cannot be read, is no PNG image of the atlas's size or holds other pixels;
// the atlas is then written as always. A file larger than a PNG of those pixels needs to be is
// not read.
std::optional<std::string> atlasBeside(const std::string& output, const Picture& atlas) {
  std::filesystem::path folder = std::filesystem::path(output).parent_path();
  if (folder.empty()) folder = ".";
  FileRefusal refusal;
  const FileDescriptor folderFd = wholefile::openFolder(folder, refusal);
  if (!folderFd.valid()) return std::nullopt;
  std::uint64_t size = 0;
  const FileDescriptor fd =
      wholefile::openRegularAt(folderFd.get(), tiled::AtlasFile, refusal, &size);
  // Four bytes a pixel, uncompressed, and room for the chunks beside.
  const std::size_t limit =
      std::size_t{4} * static_cast<std::size_t>(atlas.width()) * atlas.height() + 65536;
  std::string bytes;
  if (!fd.valid() || size > limit || !wholefile::read(fd.get(), limit, bytes, refusal, &size))
    return std::nullopt;
  // The header first: an image of another size is never decoded.
  const std::optional<pngheader::PngSize> header = pngheader::readSize(bytes);
  if (!header || header->width != static_cast<std::uint32_t>(atlas.width()) ||
      header->height != static_cast<std::uint32_t>(atlas.height())) {
    return std::nullopt;
  }
  const Picture existing = decodePng(bytes);
  if (existing.empty() || !holdsPixels(existing, atlas)) return std::nullopt;
  return bytes;
}

}  // namespace

int runConvert(const ConvertOptions& options, const Context& context) {
  std::optional<LevelFormat> to;
  if (!options.to.empty()) {
    to = formatNamed(options.to);
  } else if (options.output == "-") {
    context.err << ProgramName
                << ": error: give the output's format with --to grid|tmj|tmx when it is "
                   "standard output (see 'quellon-grid convert --help')\n";
    return ExitTrouble;
  } else {
    to = formatOfPath(options.output);
  }
  if (!to) {
    context.err << ProgramName << ": error: cannot tell the format of "
                << quotedName(options.output)
                << " from its name: .grid, .tmj or .tmx, or give --to (see 'quellon-grid "
                   "convert --help')\n";
    return ExitTrouble;
  }
  std::optional<StandardInput> input;
  std::optional<LevelFormat> from;
  std::vector<FileIdentity> read;
  if (options.input == "-") {
    input.emplace();
    if (!readHead(*input, context.err)) return ExitTrouble;
    recordRead(STDIN_FILENO, StandardInputName, read);
    from = sniff(input->head);
  } else {
    from = formatOfPath(options.input);
    if (!from) {
      context.err << ProgramName << ": error: cannot tell the format of "
                  << quotedName(options.input)
                  << " from its name: .grid, .tmj or .tmx (see 'quellon-grid convert --help')\n";
      return ExitTrouble;
    }
  }
  if (outputIsAnInput(options.output, {options.input}, context.err)) return ExitTrouble;

  StandardInput* given = input ? &*input : nullptr;
  const Read result = *from == LevelFormat::Grid
                          ? readGrid(options.input, given, context, read)
                          : readMap(options.input, given, *from, context, read);
  if (!result.grid) return result.status;

  // Nothing the command read is written over: not the output, nor the tileset's image beside it.
  if (outputIsARead(options.output, read, context.err)) return ExitTrouble;
  const bool atlas = *to != LevelFormat::Grid && options.output != "-";
  if (atlas &&
      outputIsARead(
          (std::filesystem::path(options.output).parent_path() / tiled::AtlasFile).string(), read,
          context.err)) {
    return ExitTrouble;
  }

  std::string bytes;
  switch (*to) {
    case LevelFormat::Grid:
      bytes = savedGridForm(result.grid->getMatrix());
      break;
    case LevelFormat::TiledJson:
      bytes = tiled::jsonMapOf(*result.grid);
      break;
    case LevelFormat::TiledXml:
      bytes = tiled::xmlMapOf(*result.grid);
      break;
  }
  if (atlas) {
    std::optional<LevelRenderer> own;
    const Picture picture = tiled::atlasPicture(rendererFor(context, own));
    const std::optional<std::string> there = atlasBeside(options.output, picture);
    if (!writeBesideOutput(options.output, tiled::AtlasFile, there ? *there : picture.png(),
                           context.out, context.err)) {
      return ExitTrouble;
    }
  }
  return writeOutputFile(options.output, bytes, context.out, context.err) ? ExitSuccess
                                                                          : ExitTrouble;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  auto options = std::make_shared<ConvertOptions>();
  ConvertOptions& convert = *options;
  const std::vector<std::string> maps = {"grid", "tmj", "tmx", "json"};
  kinds.files(command.add_option("INPUT", convert.input, "Level, Tiled map or -"), maps)
      ->required();
  kinds
      .files(command.add_option("OUTPUT", convert.output, "File (format by extension) or -"), maps)
      ->required();
  kinds.choice(command.add_option("--to", convert.to, "The output's format, needed when it is -"),
               {"grid", "tmj", "tmx"});
  return [options](const Context& context) { return runConvert(*options, context); };
}

}  // namespace

const Command& convertCommand() {
  static const Command command{
      "convert",
      "Convert a level to or from a map of the Tiled map editor (.grid, .tmj JSON, .tmx XML).",
      "converts levels to and from maps of the Tiled map editor",
      "A map is an orthogonal " + sizeText(grid::Columns, grid::Rows) + " map of " +
          std::to_string(grid::CellPixels) +
          " px tiles, one tile layer named Bricks "
          "over the editor's background colour, and the tileset quellon-bricks: one tile "
          "per brick image (each half of a two-cell brick), its tile properties category, "
          "subCategory and name (the catalogue name) saying which brick it is. A map "
          "written to a file gets the tileset's image quellon-bricks.png beside it. A map "
          "is read by those properties only, never by tile numbers. Standard input's "
          "format is told by its first character: '{' a .tmj map, '<' a .tmx map, else a "
          "grid file. A map of other dimensions or tile size, a tile without those "
          "properties, a flipped or rotated tile, an object, image or group layer, more "
          "than one tile layer, a compressed layer, a map over 1 MiB, XML with a document "
          "type declaration or nesting deeper than 32 is refused, each reason naming its "
          "layer and cell; so is a level with a line the editor refuses or a brick the "
          "catalogue does not list. External tilesets are read only from regular files "
          "beneath the map's folder (the working folder for standard input), named by a "
          "relative path, through no symbolic link that leads out of it. The level written "
          "is in the form the editor saves.",
      {{ExitSuccess, "the level was converted"},
       {ExitFound, "the input was refused and nothing was written"},
       {ExitTrouble,
        "the input cannot be opened, the output cannot be written, its format cannot be "
        "told, a usage error or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
