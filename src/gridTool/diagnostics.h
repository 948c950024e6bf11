#ifndef QUELLON_GRIDTOOL_DIAGNOSTICS_H
#define QUELLON_GRIDTOOL_DIAGNOSTICS_H

namespace gridtool {}

#endif
