#include "gridTool/completion.h"
