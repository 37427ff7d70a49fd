// The import module: the readers of the spreadsheet, database and word-processor files.
#include <cstring>

#include "input/dbf_reader.h"
#include "input/doc_reader.h"
#include "input/mdb_reader.h"
#include "input/sheet_xml_reader.h"
#include "input/xls_reader.h"
#include "util/module_functions.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_IMPORT_FUNCTIONS)
