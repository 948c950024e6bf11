#include "gridTool/commands/tiledSetup.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "data/confinedOpen.h"
#include "data/displayName.h"
#include "data/fileDescriptor.h"
#include "data/safeFile.h"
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
    "Nothing is written through a symbolic link: a link at any of these names or at "
    "DIR/extensions, a FIFO or other special file, or an extension or image with a second hard "
    "link is refused and left as it is; an extension or image of other bytes is replaced by a "
    "new file, with a warning.\n\n"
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

// The runtime tree's extension, read beneath the tree. False, reported on `err`, when it cannot.
bool readExtension(const std::filesystem::path& root, std::string& extension, std::ostream& err) {
  const confined::Tree tree(root);
  std::string reason;
  std::uint64_t size = 0;
  const FileDescriptor fd = wholefile::openRegular(tree, TiledExtensionPath, reason, &size);
  if (fd.valid() && wholefile::read(fd.get(), MaxExtensionBytes, extension, reason, &size)) {
    return true;
  }
  err << ProgramName << ": error: cannot read the Tiled extension "
      << quotedName((root / TiledExtensionPath).string()) << " of the runtime tree: " << reason
      << '\n';
  return false;
}

// The folder, made when missing: the one the user named (a link naming it followed), or one of
// the tool's own beneath it (`parent`), never through a link. False, reported on `err`, when it
// cannot.
bool makeFolder(FileDescriptor& fd, const std::string& shown, std::ostream& err,
                const std::function<FileDescriptor()>& make) {
  try {
    fd = make();
    return true;
  } catch (const std::runtime_error& error) {
    err << ProgramName << ": error: cannot make the folder " << quotedName(shown) << ": "
        << error.what() << '\n';
    return false;
  }
}

}  // namespace

int runTiledSetup(const TiledSetupOptions& options, const Context& context) {
  std::string extension;
  if (!readExtension(context.packs->root, extension, context.err)) return ExitTrouble;
  const std::filesystem::path folder(options.folder);
  const std::filesystem::path extensions = folder / TiledExtensionsFolder;
  FileDescriptor folderFd;
  FileDescriptor extensionsFd;
  if (!makeFolder(folderFd, folder.string(), context.err,
                  [&] { return safefile::openFolder(folder, true); }) ||
      !makeFolder(extensionsFd, extensions.string(), context.err, [&] {
        return safefile::makeFolderBeneath(folderFd.get(), TiledExtensionsFolder);
      })) {
    return ExitTrouble;
  }

  std::optional<LevelRenderer> own;
  const std::string atlas = tiled::atlasPicture(rendererFor(context, own)).png();
  const std::string script = std::filesystem::path(TiledExtensionPath).filename().string();
  // A project of the team's own is theirs: its settings stay.
  const bool written =
      writeChosenFile(extensionsFd.get(), script, (extensions / script).string(), extension, false,
                      context.err) &&
      writeChosenFile(folderFd.get(), tiled::AtlasFile, (folder / tiled::AtlasFile).string(), atlas,
                      false, context.err) &&
      writeChosenFile(folderFd.get(), TiledProjectFile, (folder / TiledProjectFile).string(),
                      ProjectText, true, context.err);
  return written ? ExitSuccess : ExitTrouble;
}

}  // namespace gridtool
