// The window module: the window run and batch printing.
#include <cstring>

#include "app/window_entry.h"
#include "util/module_functions.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_WINDOW_FUNCTIONS)
