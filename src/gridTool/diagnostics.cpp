#include "gridTool/diagnostics.h"
