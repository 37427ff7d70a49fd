// The import module: the readers of compound files (.xls, .doc) and databases (.dbf, .mdb).
#include <cstring>

#include "input/dbf_reader.h"
#include "input/doc_reader.h"
#include "input/mdb_reader.h"
#include "input/xls_reader.h"
#include "util/module_functions.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_IMPORT_FUNCTIONS)
