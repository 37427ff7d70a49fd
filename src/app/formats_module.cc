// The formats module: the readers and writers that need a file-format library.
#include <cstring>

#include "export/export_writer.h"
#include "export/office_writers.h"
#include "export/postgresql_output.h"
#include "input/dbf_reader.h"
#include "input/doc_reader.h"
#include "input/mdb_reader.h"
#include "input/sheet_xml_reader.h"
#include "input/xls_reader.h"
#include "util/module_functions.h"

VEXLODE_DEFINE_MODULE_FUNCTIONS(VEXLODE_FORMAT_FUNCTIONS)
