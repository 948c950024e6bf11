#ifndef QUELLON_GRIDTOOL_COMPLETION_H
#define QUELLON_GRIDTOOL_COMPLETION_H

namespace gridtool {}

#endif
