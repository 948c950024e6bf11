#ifndef QUELLON_GRIDTOOL_COMMANDS_TILEDSETUP_H
#define QUELLON_GRIDTOOL_COMMANDS_TILEDSETUP_H

#include <string>

#include "gridTool/command.h"
#include "gridTool/output.h"

namespace gridtool {

// The Tiled extension in a runtime tree, relative to it.
inline constexpr const char* TiledExtensionPath = "tiled/quellon.js";
// What tiled-setup writes in the folder.
inline constexpr const char* TiledProjectFile = "quellon.tiled-project";
inline constexpr const char* TiledExtensionsFolder = "extensions";

struct TiledSetupOptions {
  std::string folder;
};
// Makes the folder a Tiled project that opens and saves level files: a project file (kept when
// there is one), its extensions folder with the runtime tree's extension, the tileset's image,
// and the line that keeps Tiled's session files out of git in the folder's .gitignore (the
// user's own lines kept). Once every file is written, prints on `out` what it made, replaced,
// added and kept, then the next step in Tiled; a file that cannot be written is reported on
// `err`, and `out` gets nothing.
int runTiledSetup(const TiledSetupOptions& options, const Context& context);

// The command's entry in the command table.
const Command& tiledSetupCommand();

}  // namespace gridtool

#endif
