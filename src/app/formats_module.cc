// The formats module: the writers that need a file-format library.
#include <cstring>

#include "export/export_writer.h"
#include "export/office_writers.h"
#include "export/postgresql_output.h"
#include "util/module_functions.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_FORMAT_FUNCTIONS)
