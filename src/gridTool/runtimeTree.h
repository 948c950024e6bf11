#ifndef QUELLON_GRIDTOOL_RUNTIMETREE_H
#define QUELLON_GRIDTOOL_RUNTIMETREE_H

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "level/brickPacks.h"

// The runtime tree a command draws with: the one --data names, else the installed tree or the
// build's beside the program.
namespace gridtool {

struct Installation {
  // The running executable (its real file is found from it).
  std::filesystem::path executable;
  // The installed runtime tree, relative to the folder of the executable's real file, or
  // absolute.
  std::filesystem::path runtimeTree;
};

// Loads the tree `given` (when not empty) or the default one, its problems reported on `err` as
// warnings; nothing, with one error line on `err`, when there is no tree or it cannot be loaded.
// An image is decoded when it is first drawn, a warning then said on `err` when it does not
// decode whole: `err` must outlive the packs.
std::optional<level::BrickPacks> loadRuntimeTree(const std::string& given,
                                                 const Installation& installation,
                                                 std::ostream& err);

}  // namespace gridtool

#endif
