/*
 * Converts one level between the grid format and two map formats, holding everything in memory
 * until the input has been accepted. The formats are settled first, from an option, a file
 * extension or the first byte of standard input. One of two readers then gives either a grid or an
 * exit status with its reasons already printed. Only a grid goes on to be serialised and written,
 * with the tileset image going out before a map that is written to a file.
 */
#include "gridTool/commands/convert.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "data/displayName.h"
#include "data/gridLine.h"
#include "data/saveAndReadGrids.h"
#include "data/wholeFile.h"
#include "gridTool/diagnostics.h"
#include "gridTool/output.h"
#include "gridTool/tiledMap.h"
#include "level/brickNames.h"

namespace gridtool {

const char* const ConvertFooter =
    "A map is an orthogonal 20 x 15 map of 48 px tiles, one tile layer named Bricks over "
    "the editor's background colour, and the tileset quellon-bricks: one tile per brick "
    "image (each half of a two-cell brick), its tile properties category, subCategory and "
    "name (the catalogue name) saying which brick it is. A map written to a file gets the "
    "tileset's image quellon-bricks.png beside it. A map is read by those properties "
    "only, never by tile numbers. Standard input's format is told by its first "
    "character: '{' a .tmj map, '<' a .tmx map, else a grid file. A map of other "
    "dimensions or tile size, a tile without those properties, a flipped or rotated "
    "tile, an object, image or group layer, more than one tile layer, a compressed layer, "
    "a map over 1 MiB, XML with a document type declaration or nesting deeper than 32 is "
    "refused, each reason naming its layer and cell; so is a level with a line the "
    "editor refuses or a brick the catalogue does not list. External tilesets are read "
    "only from regular files named relative to the map. The level written is in the "
    "form the editor saves.\n\n"
    "Exit status: 0 the level was converted; 1 the input was refused and nothing was written; "
    "2 the input cannot be opened, the output cannot be written, its format cannot be told, "
    "a usage error or no runtime tree.";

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

// The input's bytes; for standard input, its format is told by its first byte that is not
// white space: '{' a JSON map, '<' an XML map, anything else a grid file.
struct Input {
  std::string bytes;
  // True only for standard input that begins like a map and exceeds the map limit; bytes then
  // holds just its beginning.
  bool tooLarge = false;
};

// Searching backwards from position 0 can match only at position 0, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// Standard input may be a pipe, which cannot be read twice, so it is read in two stages: up to the
// map limit, then on to the grid limit if the beginning is not a map's. Running over a limit is
// told from a real read failure by the opening words of the reason, so those words must match the
// ones wholefile::read gives.
std::optional<Input> readStandardInput(std::ostream& err) {
  Input input;
  std::string reason;
  if (wholefile::read(STDIN_FILENO, tiled::MaxMapBytes, input.bytes, reason)) return input;
  if (!startsWith(reason, "it is larger than")) {
    err << StandardInputName << ": error: cannot read it: " << reason << '\n';
    return std::nullopt;
  }
  // Provisional: it stands if the first byte shows a map and is cleared below once the input
  // proves to be a grid file.
  input.tooLarge = true;
  const std::size_t first = input.bytes.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (input.bytes[first] == '{' || input.bytes[first] == '<'))
    return input;
  // A grid file: the rest, up to the grid files' own limit, which the level reader reports.
  std::string rest;
  // The second read may take only what the first left of the grid limit. The subtraction is
  // unsigned, so that limit must not be below the number of bytes already held.
  const bool whole =
      wholefile::read(STDIN_FILENO, GridFileSizeLimit - input.bytes.size(), rest, reason);
  if (!whole && !startsWith(reason, "it is larger than")) {
    err << StandardInputName << ": error: cannot read it: " << reason << '\n';
    return std::nullopt;
  }
  input.bytes += rest;
  input.tooLarge = false;
  return input;
}

// Empty or blank input counts as a grid file. The white space skipped here must stay the same as
// in readStandardInput: otherwise an input cut short as a map could be sent to readGrid, which
// does not look at tooLarge.
LevelFormat sniff(const std::string& bytes) {
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && bytes[first] == '{') return LevelFormat::TiledJson;
  if (first != std::string::npos && bytes[first] == '<') return LevelFormat::TiledXml;
  return LevelFormat::Grid;
}

// Prints at most problemLimit reasons and then one line counting the others; a limit of 0 means no
// limit. With five reasons and a limit of 2, two are printed and the last line counts three.
void printLimited(const std::string& file, const std::vector<std::string>& reasons,
                  const Context& context) {
  std::size_t shown = 0;
  for (const std::string& reason : reasons) {
    if (context.problemLimit != 0 && shown == context.problemLimit) break;
    context.err << displayName(file) << ": error: " << reason << '\n';
    ++shown;
  }
  if (shown < reasons.size()) context.err << omittedLine(file, reasons.size() - shown) << '\n';
}

// Reads from the bytes when input is given, else from the path. The refusals go from the input to
// its contents: a level that cannot be opened ends with ExitTrouble, one the editor would refuse
// or with a brick outside the catalogue ends with ExitFound.
Read readGrid(const std::string& path, const Input* input, const Context& context) {
  const Level level = input != nullptr
                          ? readLevelBytes(StandardInputName, input->bytes, readOptions(context))
                          : readLevel(path, readOptions(context));
  if (unopenable(level)) {
    printProblems(level, context.err, Severity::Error, context.colourErr);
    return {std::nullopt, ExitTrouble};
  }
  if (!level.editorOpensIt()) {
    printProblems(level, context.err, Severity::Error, context.colourErr);
    context.err << displayName(level.file) << ": error: not converted: the editor cannot open it\n";
    return {std::nullopt, ExitFound};
  }
  std::vector<std::string> unlisted;
  std::size_t printed = 0;
  for (std::uint64_t row = 0; row < GridRows; ++row) {
    for (std::uint64_t column = 0; column < GridColumns; ++column) {
      const BrickData& cell = level.grid.getData(column, row);
      // Cells of category 0 need no tile, so they are passed over without a catalogue lookup.
      if (cell.category == 0 || kindOf(cell).brick != nullptr) continue;
      unlisted.push_back(pairText(cell));
      // The loop goes on past the limit instead of stopping, because the closing message gives the
      // number of all unlisted bricks.
      if (context.problemLimit != 0 && printed == context.problemLimit) continue;
      ++printed;
      // The line numbers are stored row by row: with 20 columns, row 2 and column 3 are at index
      // 43.
      const Problem problem{level.cellLines[row * GridColumns + column], Severity::Error,
                            Code::UnknownBrick,
                            "brick " + pairText(cell) + " at " + placeText(row, column) +
                                " is no brick of the catalogue; a map has no tile for it"};
      context.err << problemLine(level.file, problem) << '\n';
    }
  }
  if (!unlisted.empty()) {
    if (printed < unlisted.size())
      context.err << omittedLine(level.file, unlisted.size() - printed) << '\n';
    context.err << displayName(level.file)
                << ": error: not converted: " << plural(unlisted.size(), "brick")
                << " not in the catalogue\n";
    return {std::nullopt, ExitFound};
  }
  return {level.grid, ExitSuccess};
}

// The format must be one of the two map formats, since whatever is not TiledJson is parsed as XML.
// A map that is too large is a refused input and ends with ExitFound, whether it came from
// standard input or a file; failing to open or read one ends with ExitTrouble.
Read readMap(const std::string& path, const Input* input, LevelFormat format,
             const Context& context) {
  const std::string file = input != nullptr ? StandardInputName : path;
  std::string bytes;
  if (input != nullptr) {
    if (input->tooLarge) {
      printLimited(file,
                   {"the map is larger than " + std::to_string(tiled::MaxMapBytes) +
                    " bytes, more than any level's map"},
                   context);
      return {std::nullopt, ExitFound};
    }
    bytes = input->bytes;
  } else {
    std::string reason;
    const FileDescriptor fd = wholefile::openRegular(path, reason);
    if (!fd.valid()) {
      context.err << displayName(file) << ": error: cannot open it: " << reason << '\n';
      return {std::nullopt, ExitTrouble};
    }
    if (!wholefile::read(fd.get(), tiled::MaxMapBytes, bytes, reason)) {
      if (!startsWith(reason, "it is larger than")) {
        context.err << displayName(file) << ": error: cannot read it: " << reason << '\n';
        return {std::nullopt, ExitTrouble};
      }
      printLimited(file,
                   {"the map is larger than " + std::to_string(tiled::MaxMapBytes) +
                    " bytes, more than any level's map"},
                   context);
      return {std::nullopt, ExitFound};
    }
  }
  // External tilesets are found beside the map, or in the working folder for standard input.
  const std::filesystem::path folder =
      input != nullptr ? std::filesystem::path(".") : std::filesystem::path(path).parent_path();
  // Filled in two ways: levelOf can add several reasons in one pass, while an exception ends the
  // work with a single one. The grid is returned only if there are none, so the blank grid left by
  // an exception never gets out.
  std::vector<std::string> reasons;
  GridData grid(GridColumns, GridRows);
  try {
    // A bare name such as "map.tmx" has an empty parent path, so "." is put in its place.
    const tiled::Map map = format == LevelFormat::TiledJson
                               ? tiled::readJsonMap(bytes, folder.empty() ? "." : folder)
                               : tiled::readXmlMap(bytes, folder.empty() ? "." : folder);
    grid = tiled::levelOf(map, reasons);
  } catch (const std::runtime_error& error) {
    reasons.push_back(error.what());
  }
  if (!reasons.empty()) {
    printLimited(file, reasons, context);
    context.err << displayName(file) << ": error: not converted: it is no level's map\n";
    return {std::nullopt, ExitFound};
  }
  return {grid, ExitSuccess};
}

// Writes the tileset's image beside the map unless the same bytes are there already.
bool writeAtlas(const std::string& mapPath, const Context& context) {
  std::optional<LevelRenderer> own;
  const std::string bytes = tiled::atlasPicture(rendererFor(context, own)).png();
  const std::filesystem::path atlas =
      std::filesystem::path(mapPath).parent_path() / tiled::AtlasFile;
  std::string present;
  std::string reason;
  // The new image's size serves as the read limit, so a longer file fails to read and a shorter
  // one fails the comparison. Both lead to a rewrite, as does a file that cannot be read.
  if (wholefile::read(atlas, bytes.size(), present, reason) && present == bytes) return true;
  return writeOutputFile(atlas.string(), bytes, context.out, context.err);
}

}  // namespace

int runConvert(const ConvertOptions& options, const Context& context) {
  std::optional<LevelFormat> to;
  // A format given by option wins over the output's extension, and an unknown one ends in the same
  // error as an unknown extension.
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
  // Stays empty when the input is a path; the null pointer made from it below tells the readers to
  // open that path themselves.
  std::optional<Input> input;
  std::optional<LevelFormat> from;
  if (options.input == "-") {
    input = readStandardInput(context.err);
    if (!input) return ExitTrouble;
    from = sniff(input->bytes);
  } else {
    from = formatOfPath(options.input);
    if (!from) {
      context.err << ProgramName << ": error: cannot tell the format of "
                  << quotedName(options.input)
                  << " from its name: .grid, .tmj or .tmx (see 'quellon-grid convert --help')\n";
      return ExitTrouble;
    }
  }
  // This has to come before anything is written, so that the output cannot replace the level being
  // converted.
  if (outputIsAnInput(options.output, {options.input}, context.err)) return ExitTrouble;

  const Input* given = input ? &*input : nullptr;
  const Read read = *from == LevelFormat::Grid ? readGrid(options.input, given, context)
                                               : readMap(options.input, given, *from, context);
  if (!read.grid) return read.status;

  std::string bytes;
  // The whole output is built in memory before a file is touched.
  switch (*to) {
    case LevelFormat::Grid:
      bytes = savedGridForm(read.grid->getMatrix());
      break;
    case LevelFormat::TiledJson:
      bytes = tiled::jsonMapOf(*read.grid);
      break;
    case LevelFormat::TiledXml:
      bytes = tiled::xmlMapOf(*read.grid);
      break;
  }
  // The image goes first: if it cannot be written, the map that needs it is not written either.
  // Standard output has no folder to put an image in, so none is made.
  if (*to != LevelFormat::Grid && options.output != "-" && !writeAtlas(options.output, context))
    return ExitTrouble;
  return writeOutputFile(options.output, bytes, context.out, context.err) ? ExitSuccess
                                                                          : ExitTrouble;
}

}  // namespace gridtool
