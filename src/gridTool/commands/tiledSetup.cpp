#include "gridTool/commands/tiledSetup.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/confinedOpen.h"
#include "data/displayName.h"
#include "data/fileDescriptor.h"
#include "data/safeFile.h"
#include "data/wholeFile.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/output.h"
#include "gridTool/tiledMap.h"

namespace gridtool {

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

// The folder's ignore list, and the line in it that keeps Tiled's session files (one user's
// open files, view and this machine's paths, which Tiled writes beside the project) out of git.
constexpr const char* GitIgnoreFile = ".gitignore";
constexpr const char* SessionPattern = "*.tiled-session";
// A .gitignore is a short list; a larger file is refused rather than held.
constexpr std::size_t MaxIgnoreBytes = 1024 * 1024;

// The runtime tree's extension, read beneath the tree. False, reported on `err`, when it cannot.
bool readExtension(const std::filesystem::path& root, std::string& extension, std::ostream& err) {
  const confined::Tree tree(root);
  FileRefusal refusal;
  std::uint64_t size = 0;
  const FileDescriptor fd = wholefile::openRegular(tree, TiledExtensionPath, refusal, &size);
  if (fd.valid() && wholefile::read(fd.get(), MaxExtensionBytes, extension, refusal, &size)) {
    return true;
  }
  err << ProgramName << ": error: cannot read the Tiled extension "
      << quotedName((root / TiledExtensionPath).string())
      << " of the runtime tree: " << refusal.words() << '\n';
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

// "quellon-grid: error: cannot write 'DIR/NAME': REASON" on `err`; false.
bool cannot(const char* what, const std::string& shown, const std::string& reason,
            std::ostream& err) {
  err << ProgramName << ": error: cannot " << what << ' ' << quotedName(shown) << ": " << reason
      << '\n';
  return false;
}

// What tiled-setup did with each file, as its lines name them.
struct Done {
  std::vector<std::string> made;
  std::vector<std::string> replaced;
  // The .gitignore that got the session files' line.
  std::vector<std::string> extended;
  std::vector<std::string> kept;
};

// Writes a file of the tool's as writeChosenFile does, recording in `done` what became of it.
bool writeTiledFile(int folder, const std::string& name, const std::string& shown,
                    std::string_view bytes, bool keepExisting, Done& done, std::ostream& err) {
  try {
    switch (safefile::writeBeneath(folder, name, bytes, keepExisting)) {
      case safefile::Chosen::Created:
        done.made.push_back(shown);
        break;
      case safefile::Chosen::Replaced:
        err << ProgramName << ": warning: replaced " << quotedName(shown)
            << ", which held other bytes\n";
        done.replaced.push_back(shown);
        break;
      case safefile::Chosen::Unchanged:
      case safefile::Chosen::Kept:
        done.kept.push_back(shown);
        break;
    }
    return true;
  } catch (const std::runtime_error& error) {
    return cannot("write", shown, error.what(), err);
  }
}

// Whether a .gitignore line is the pattern, git ignoring trailing blanks and a CR.
bool ignoresSessions(std::string_view line) {
  const std::size_t end = line.find_last_not_of(" \t\r");
  return end != std::string_view::npos && line.substr(0, end + 1) == SessionPattern;
}

// The folder's .gitignore with SessionPattern among its lines: made when missing, the line added
// at its end when it has none, the user's own lines kept as they are, through no link either
// way. False, reported on `err`, when it cannot be read or written.
bool ignoreSessions(int folder, const std::string& shown, Done& done, std::ostream& err) {
  FileRefusal refusal;
  std::uint64_t size = 0;
  const FileDescriptor fd = wholefile::openRegularAt(folder, GitIgnoreFile, refusal, &size);
  const std::string line = std::string(SessionPattern) + '\n';
  if (!fd.valid()) {
    // Only a missing file is made: a file there that cannot be read is kept, and anything else
    // at the name refused, as it is.
    try {
      if (safefile::writeBeneath(folder, GitIgnoreFile, line, true) == safefile::Chosen::Created) {
        done.made.push_back(shown);
        return true;
      }
    } catch (const std::runtime_error& error) {
      return cannot("write", shown, error.what(), err);
    }
    return cannot("read", shown, refusal.words(), err);
  }
  std::string text;
  if (!wholefile::read(fd.get(), MaxIgnoreBytes, text, refusal, &size)) {
    return cannot("read", shown, refusal.words(), err);
  }
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (ignoresSessions(std::string_view(text).substr(start, end - start))) {
      done.kept.push_back(shown);
      return true;
    }
    start = end + 1;
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line;
  try {
    safefile::writeBeneath(folder, GitIgnoreFile, text, false);
  } catch (const std::runtime_error& error) {
    return cannot("write", shown, error.what(), err);
  }
  done.extended.push_back(shown);
  return true;
}

// "made A, B" on its own line; nothing when there is no name.
void printLine(std::ostream& out, const std::string& what, const std::vector<std::string>& names) {
  if (names.empty()) return;
  out << what;
  for (std::size_t i = 0; i < names.size(); ++i)
    out << (i == 0 ? "" : ", ") << displayName(names[i]);
  out << '\n';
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
  Done done;
  // A project of the team's own is theirs: its settings stay.
  const bool written =
      writeTiledFile(extensionsFd.get(), script, (extensions / script).string(), extension, false,
                     done, context.err) &&
      writeTiledFile(folderFd.get(), tiled::AtlasFile, (folder / tiled::AtlasFile).string(), atlas,
                     false, done, context.err) &&
      writeTiledFile(folderFd.get(), TiledProjectFile, (folder / TiledProjectFile).string(),
                     ProjectText, true, done, context.err) &&
      ignoreSessions(folderFd.get(), (folder / GitIgnoreFile).string(), done, context.err);
  if (!written) return ExitTrouble;
  printLine(context.out, "made ", done.made);
  printLine(context.out, "replaced ", done.replaced);
  printLine(context.out, std::string("added ") + SessionPattern + " to ", done.extended);
  printLine(context.out, "kept ", done.kept);
  context.out << "next: open " << displayName((folder / TiledProjectFile).string())
              << " in Tiled (File > Open File or Project) and click Enable Extensions once; its "
                 ".grid files then open as maps and save as levels\n";
  return ExitSuccess;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  auto options = std::make_shared<TiledSetupOptions>();
  kinds.folder(command.add_option("DIR", options->folder, "Level folder"))->required();
  return [options](const Context& context) { return runTiledSetup(*options, context); };
}

}  // namespace

const Command& tiledSetupCommand() {
  static const Command command{
      "tiled-setup",
      "Make a level folder a Tiled project whose extension opens and saves *.grid files.",
      "makes a level folder a Tiled project that opens and saves levels",
      "Writes DIR/quellon.tiled-project (unless DIR has one), "
      "DIR/extensions/quellon.js, the Tiled extension that opens and saves *.grid "
      "files through 'quellon-grid convert', and DIR/quellon-bricks.png, the tileset's "
      "image, and adds the line *.tiled-session to DIR/.gitignore (made when missing, "
      "its other lines kept), so that the session file Tiled writes into the folder, "
      "one user's open files and paths, stays out of git. It prints what it made and "
      "what to do next: open the project in Tiled (File > Open File or Project) and "
      "click Enable Extensions in the banner \"The current project contains scripted "
      "extensions\" once; Tiled then runs the project's extension, and .grid files "
      "open from the Project view as maps and save as levels. quellon-grid must be on "
      "the PATH Tiled runs with. Tiled's command line (tiled --export-map) loads no "
      "project: there the extension runs only from "
      "~/.config/tiled/extensions/.\n\nNothing is written through a symbolic link: a "
      "link at any of these names or at DIR/extensions, a FIFO or other special file, "
      "or an extension, image or .gitignore with a second hard link is refused and "
      "left as it is; an extension or image of other bytes is replaced by a new file, "
      "with a warning.",
      {{ExitSuccess, "the folder was set up"},
       {ExitTrouble,
        "a file cannot be read or written, the runtime tree has no extension, a usage "
        "error or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
