/*
 * Holds the small pieces the commands share: read options and a renderer drawn from the Context,
 * and the wording of counts, sizes and closing summaries.
 */
#include "gridTool/output.h"

namespace gridtool {

using namespace level;

ReadOptions readOptions(const Context& context) {
  ReadOptions options;
  options.problemLimit = context.problemLimit;
  return options;
}

const LevelRenderer& rendererFor(const Context& context, std::optional<LevelRenderer>& own) {
  // Without a renderer in the context, its packs must be loaded, as they are dereferenced
  // unchecked. The reference then points into `own`, which has to outlive its use.
  if (context.renderer != nullptr) return *context.renderer;
  return own.emplace(*context.packs);
}

std::string plural(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string sizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string problemSummary(std::uint64_t files, std::uint64_t filesWithProblems,
                           std::uint64_t errors, std::uint64_t warnings) {
  if (errors + warnings == 0) return "no problems in " + plural(files, "file");
  std::string summary;
  if (errors != 0) summary = plural(errors, "error");
  if (errors != 0 && warnings != 0) summary += " and ";
  if (warnings != 0) summary += plural(warnings, "warning");
  // With a single file filesWithProblems is not looked at, since any problem must be in that file.
  return summary +
         (files == 1 ? " in 1 file"
                     : " in " + std::to_string(filesWithProblems) + " of " + plural(files, "file"));
}

bool unopenable(const Level& level) {
  return !level.opened || level.found(Code::CannotOpen);
}

}  // namespace gridtool
