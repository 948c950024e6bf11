#ifndef QUELLON_LEVEL_LEVELCHECK_H
#define QUELLON_LEVEL_LEVELCHECK_H

#include <string>

#include "level/brickPacks.h"
#include "level/levelRead.h"

// The problems of a level's bricks, which need the loaded packs.
namespace level {

// Adds the problems of the bricks themselves: unknown-brick, broken-two-cell-brick and
// empty-level; sorts the problems and keeps the first ones. With a sink, hands them on.
void checkBricks(Level& level, const BrickPacks& packs);

// readLevel then checkBricks.
Level checkLevel(const std::string& path, const BrickPacks& packs, const ReadOptions& options = {});

}  // namespace level

#endif
