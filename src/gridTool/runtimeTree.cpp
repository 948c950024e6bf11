/*
 * Chooses the folder of the runtime tree and loads the brick packs from it, reporting on the
 * stream what goes wrong on the way.
 */
#include "gridTool/runtimeTree.h"

#include <stdexcept>

#include "gridTool/output.h"

namespace gridtool {

using namespace level;

std::optional<BrickPacks> loadRuntimeTree(const std::string& given,
                                          const Installation& installation, std::ostream& err) {
  // A given path is taken as it stands: when it fails to load, the default tree is not tried
  // instead.
  const std::filesystem::path root =
      !given.empty() ? std::filesystem::path(given)
                     : defaultRuntimeTree(installation.executable, installation.runtimeTree);
  if (root.empty()) {
    err << ProgramName
        << ": error: cannot find the runtime tree: neither the installed tree nor the build's "
           "runtime tree is beside the program (give the tree with --data DIR)\n";
    return std::nullopt;
  }
  try {
    // Only the images a command draws are decoded (check's status needs those of its levels).
    BrickPacks packs =
        loadBrickPacks(root, confined::Resolver::Kernel, [&err](const std::string& problem) {
          err << ProgramName << ": warning: " << problem << '\n';
        });
    for (const std::string& problem : packs.problems)
      err << ProgramName << ": warning: " << problem << '\n';
    return packs;
  } catch (const std::runtime_error& error) {
    // Other exceptions than std::runtime_error, such as std::bad_alloc, pass through to the
    // caller. A std::filesystem::filesystem_error is a runtime_error, so it ends here as a
    // message.
    err << ProgramName << ": error: cannot load the runtime tree: " << error.what()
        << " (give the tree with --data DIR)\n";
    return std::nullopt;
  }
}

}  // namespace gridtool
