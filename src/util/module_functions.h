// The functions that the program reaches in its modules, by name. Each module exports one C
// function, `vexlode_module_function`, that gives the address of one of its functions by the
// name listed here; the program's forwarding functions (module_loader.cc) call through it.
#pragma once

// VEXLODE_FORMAT_FUNCTIONS(X) lists the formats module's functions (the writers),
// VEXLODE_IMPORT_FUNCTIONS(X) the import module's (the readers of compound files and databases),
// VEXLODE_SHEET_FUNCTIONS(X) the sheets module's (the .xlsx and .ods readers),
// VEXLODE_WINDOW_FUNCTIONS(X) the window module's, VEXLODE_PDF_FUNCTIONS(X) the PDF module's;
// X(name) for each.
#define VEXLODE_FORMAT_FUNCTIONS(X)                                                           \
  X(WriteXls)                                                                                 \
  X(WriteDoc) X(WriteMdb) X(WriteDbfFile) X(WritePdfFile) X(WriteXlsxFile) X(WriteSqliteFile) \
      X(WritePostgresqlTable)
#define VEXLODE_IMPORT_FUNCTIONS(X) X(ReadXls) X(ReadDbf) X(ReadMdb) X(ListMdbTables) X(ReadDocData)
#define VEXLODE_SHEET_FUNCTIONS(X) X(ReadXlsx) X(ReadOds)
#define VEXLODE_WINDOW_FUNCTIONS(X) X(RunWindow) X(StartBatchPrinting)
#define VEXLODE_PDF_FUNCTIONS(X) X(ReadPdfWords) X(ReadPdfLayoutWords)

// Defines `vexlode_module_function` over a list of the above.
#define VEXLODE_DEFINE_MODULE_FUNCTIONS(LIST)                                      \
  extern "C" __attribute__((visibility("default"))) void* vexlode_module_function( \
      const char* name) {                                                          \
    LIST(VEXLODE_MODULE_FUNCTION_ENTRY)                                            \
    return nullptr;                                                                \
  }
#define VEXLODE_MODULE_FUNCTION_ENTRY(function) \
  if (std::strcmp(name, #function) == 0) return reinterpret_cast<void*>(&vexlode::function);
