/*
 * Sets up a folder for Tiled, gathering everything that can fail early before anything is written.
 * The extension script is read from the runtime tree, the folders are made, then the script, the
 * tileset's picture and last the project file are written. Each step depends on the one before,
 * and the first failure is reported on `err` and ends the run with ExitTrouble, leaving what was
 * already made in place. A second run can therefore pick up where the first one stopped.
 */
#include "gridTool/commands/tiledSetup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "data/displayName.h"
#include "data/wholeFile.h"
#include "gridTool/output.h"
#include "gridTool/tiledMap.h"

namespace gridtool {

const char* const TiledSetupFooter =
    "Writes DIR/quellon.tiled-project (unless DIR has one), DIR/extensions/quellon.js, "
    "the Tiled extension that opens and saves *.grid files through 'quellon-grid "
    "convert', and DIR/quellon-bricks.png, the tileset's image. Open the project in "
    "Tiled (File > Open File or Project) and .grid files open as maps and save as "
    "levels; quellon-grid must be on the PATH Tiled runs with.\n\n"
    "Exit status: 0 the folder was set up; 2 a file cannot be written, the runtime tree has "
    "no extension, a usage error or no runtime tree.";

using namespace level;

namespace {

// The project Tiled 1.8 writes for a new project, with the folder itself listed and the
// extensions folder beside the file.
const char* const ProjectText = R"({
    "automappingRulesFile": "",
    "commands": [
    ],
    "extensionsPath": "extensions",
    "folders": [
        "."
    ],
    "objectTypesFile": "",
    "propertyTypes": [
    ]
}
)";

// The extension is a short script; anything near this is not it.
constexpr std::size_t MaxExtensionBytes = 256 * 1024;

// Makes one folder, not its parents, so the caller makes the outer folder before the inner one.
// EEXIST is also what a plain file of that name gives, hence the stat after it; stat follows
// links, so a link to a folder is accepted.
bool makeFolder(const std::filesystem::path& folder, std::ostream& err) {
  if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
    err << ProgramName << ": error: cannot make the folder " << quotedName(folder.string())
        << ": it is not a folder\n";
    return false;
  }
  err << ProgramName << ": error: cannot make the folder " << quotedName(folder.string()) << ": "
      << std::strerror(errno) << '\n';
  return false;
}

// Writes the file unless it holds those bytes already.
bool writeIfChanged(const std::filesystem::path& path, const std::string& bytes,
                    const Context& context) {
  std::string present;
  std::string reason;
  // A failed read, as when there is no such file yet, counts as a change: its reason is dropped
  // and the write goes ahead.
  if (wholefile::read(path, bytes.size(), present, reason) && present == bytes) return true;
  return writeOutputFile(path.string(), bytes, context.out, context.err);
}

}  // namespace

int runTiledSetup(const TiledSetupOptions& options, const Context& context) {
  const std::filesystem::path script = context.packs->root / TiledExtensionPath;
  std::string extension;
  std::string reason;
  // Read before any folder is made, so that a runtime tree without the extension leaves nothing
  // behind.
  if (!wholefile::read(script, MaxExtensionBytes, extension, reason)) {
    context.err << ProgramName << ": error: cannot read the Tiled extension "
                << quotedName(script.string()) << " of the runtime tree: " << reason << '\n';
    return ExitTrouble;
  }
  const std::filesystem::path folder(options.folder);
  const std::filesystem::path extensions = folder / TiledExtensionsFolder;
  if (!makeFolder(folder, context.err) || !makeFolder(extensions, context.err)) return ExitTrouble;

  std::optional<LevelRenderer> own;
  const std::string atlas = tiled::atlasPicture(rendererFor(context, own)).png();
  if (!writeIfChanged(extensions / std::filesystem::path(TiledExtensionPath).filename(), extension,
                      context) ||
      !writeIfChanged(folder / tiled::AtlasFile, atlas, context)) {
    return ExitTrouble;
  }
  // A project of the team's own is theirs: its settings stay.
  const std::filesystem::path project = folder / TiledProjectFile;
  struct stat status {};
  // lstat does not follow links, so even a link that leads nowhere counts as a project and is
  // kept.
  if (::lstat(project.c_str(), &status) == 0) return ExitSuccess;
  return writeOutputFile(project.string(), ProjectText, context.out, context.err) ? ExitSuccess
                                                                                  : ExitTrouble;
}

}  // namespace gridtool
