// The window module: the window run and batch printing.
#include <cstring>

#include "app/module_functions.h"
#include "app/window_entry.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_WINDOW_FUNCTIONS)
