#include "gridTool/commands/render.h"

#include <optional>

#include "data/displayName.h"
#include "gridTool/output.h"
#include "level/levelCheck.h"

namespace gridtool {

using namespace level;

int runRender(const RenderOptions& options, const Context& context) {
  if (outputIsAnInput(options.output, {options.file}, context.err)) return ExitTrouble;
  Level level = readLevel(options.file, readOptions(context));
  if (unopenable(level)) {
    printProblems(level, context.err);
    return ExitTrouble;
  }
  if (!level.editorOpensIt()) {
    printProblems(level, context.err, Severity::Error);
    context.err << ProgramName << ": error: the editor cannot open " << quotedName(level.file)
                << "; no picture written\n";
    return ExitFound;
  }
  checkBricks(level, *context.packs);
  std::optional<LevelRenderer> own;
  const LevelRenderer& renderer = rendererFor(context, own);
  if (!writePicture(options.output, renderer.render(level.grid), context.out, context.err)) {
    return ExitTrouble;
  }
  if (!level.hasErrors()) return ExitSuccess;
  printProblems(level, context.err, Severity::Error);
  return ExitFound;
}

}  // namespace gridtool
