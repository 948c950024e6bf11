/*
 * Gathers the commands' entries into the one list that the parser, the help text and the command
 * line's view walk through.
 */
#include "gridTool/commandTable.h"

#include "gridTool/commands/bricks.h"
#include "gridTool/commands/check.h"
#include "gridTool/commands/convert.h"
#include "gridTool/commands/diff.h"
#include "gridTool/commands/fmt.h"
#include "gridTool/commands/gallery.h"
#include "gridTool/commands/info.h"
#include "gridTool/commands/merge.h"
#include "gridTool/commands/render.h"
#include "gridTool/commands/show.h"
#include "gridTool/commands/thumbnail.h"
#include "gridTool/commands/tiledSetup.h"

namespace gridtool {

const std::vector<const Command*>& commandTable() {
  // Built on the first call and shared afterwards. It stores addresses, so each function must
  // return an object that lasts, as the function-local statics of bricks and check do.
  static const std::vector<const Command*> commands = {
      &checkCommand(),     &renderCommand(),  &infoCommand(),    &fmtCommand(),
      &diffCommand(),      &mergeCommand(),   &showCommand(),    &bricksCommand(),
      &thumbnailCommand(), &galleryCommand(), &convertCommand(), &tiledSetupCommand(),
  };
  return commands;
}

}  // namespace gridtool
