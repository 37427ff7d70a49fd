// The sheets module: the readers of zipped spreadsheet XML (.xlsx, .ods).
#include <cstring>

#include "input/sheet_xml_reader.h"
#include "util/module_functions.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_SHEET_FUNCTIONS)
