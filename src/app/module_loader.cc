// The program's side of its modules. The functions below have the names and types of the
// modules' own functions, so the core calls them as if they were linked in; the first call loads
// the module from the folder of the program (a build tree) or from the installed library folder
// and finds the function in it. A module that cannot be loaded is an error that names it and the
// reason, shown like any other error of the step that needed it.
#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>

#include "app/window_entry.h"
#include "export/export_writer.h"
#include "export/office_writers.h"
#include "export/postgresql_output.h"
#include "input/dbf_reader.h"
#include "input/doc_reader.h"
#include "input/mdb_reader.h"
#include "input/pdf_document.h"
#include "input/sheet_xml_reader.h"
#include "input/xls_reader.h"
#include "util/error.h"

namespace vexlode {
namespace {

constexpr const char* kFormatsModule = "libvexlode_formats.so";
constexpr const char* kImportModule = "libvexlode_import.so";
constexpr const char* kSheetsModule = "libvexlode_sheets.so";
constexpr const char* kWindowModule = "libvexlode_window.so";
constexpr const char* kPdfModule = "libvexlode_pdf.so";

std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string_view folder(path, static_cast<size_t>(length));
  return std::string(folder.substr(0, folder.rfind('/')));
}

void* LoadModule(const char* file) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  // Only these two folders are searched, never the library path of the environment.
  const std::string folder = ProgramFolder();
  std::string reason;
  for (const std::string& candidate :
       {folder + "/" + file, folder + "/" VEXLODE_MODULE_FOLDER "/" + file}) {
    if (access(candidate.c_str(), F_OK) != 0) continue;
    // RTLD_NOLOAD first: a module already loaded is not opened again.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (module == nullptr) module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) return module;
    reason = dlerror();
  }
  if (reason.empty()) reason = "it is not installed beside the program";
  throw VexlodeError(std::string("Cannot load the program's module ") + file + ": " + reason);
}

template <typename Function>
Function* ModuleFunction(const char* file, const char* name) {
  void* module = LoadModule(file);
  using Lookup = void* (*)(const char*);
  auto lookup = reinterpret_cast<Lookup>(dlsym(module, "vexlode_module_function"));
  void* function = lookup != nullptr ? lookup(name) : nullptr;
  if (function == nullptr) {
    throw VexlodeError(std::string("The program's module ") + file + " has no function " + name +
                       " (it belongs to another version of the program)");
  }
  return reinterpret_cast<Function*>(function);
}

}  // namespace

// Each forwarding function looks its target up once.
#define VEXLODE_FORWARD(module, function, ...)                                       \
  static auto* const target = ModuleFunction<decltype(function)>(module, #function); \
  return target(__VA_ARGS__)

void ReadXls(const std::string& path, ImportSink& sink) {
  VEXLODE_FORWARD(kImportModule, ReadXls, path, sink);
}
void ReadDbf(const std::string& path, ImportSink& sink) {
  VEXLODE_FORWARD(kImportModule, ReadDbf, path, sink);
}
void ReadMdb(const std::string& path, const std::string& table, ImportSink& sink) {
  VEXLODE_FORWARD(kImportModule, ReadMdb, path, table, sink);
}
std::vector<std::string> ListMdbTables(const std::string& path) {
  VEXLODE_FORWARD(kImportModule, ListMdbTables, path);
}
void ReadDocData(std::string_view data, ImportSink& sink) {
  VEXLODE_FORWARD(kImportModule, ReadDocData, data, sink);
}
void ReadXlsx(const std::string& path, ImportSink& sink) {
  VEXLODE_FORWARD(kSheetsModule, ReadXlsx, path, sink);
}
void ReadOds(const std::string& path, ImportSink& sink) {
  VEXLODE_FORWARD(kSheetsModule, ReadOds, path, sink);
}
void WriteXls(const DataTable& table, UserInterface* ui, const std::string& path) {
  VEXLODE_FORWARD(kFormatsModule, WriteXls, table, ui, path);
}
void WriteDoc(const DataTable& table, UserInterface* ui, const std::string& path) {
  VEXLODE_FORWARD(kFormatsModule, WriteDoc, table, ui, path);
}
void WriteMdb(const DataTable& table, UserInterface* ui, const std::string& path) {
  VEXLODE_FORWARD(kFormatsModule, WriteMdb, table, ui, path);
}
void WriteDbfFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  VEXLODE_FORWARD(kFormatsModule, WriteDbfFile, table, path, progress);
}
void WritePdfFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  VEXLODE_FORWARD(kFormatsModule, WritePdfFile, table, path, progress);
}
void WriteXlsxFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  VEXLODE_FORWARD(kFormatsModule, WriteXlsxFile, table, path, progress);
}
void WriteSqliteFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  VEXLODE_FORWARD(kFormatsModule, WriteSqliteFile, table, path, progress);
}
void WritePostgresqlTable(const DataTable& table, const std::vector<bool>& numeric,
                          const std::string& address) {
  VEXLODE_FORWARD(kFormatsModule, WritePostgresqlTable, table, numeric, address);
}
PdfReadResult ReadPdfWords(const std::string& path, const std::function<void(int)>& page_start,
                           const std::function<void(const PdfWord&)>& take) {
  VEXLODE_FORWARD(kPdfModule, ReadPdfWords, path, page_start, take);
}
PdfReadResult ReadPdfLayoutWords(
    const std::string& path, int threads,
    const std::function<void(int, std::vector<PdfLayoutWord>&)>& take_page) {
  VEXLODE_FORWARD(kPdfModule, ReadPdfLayoutWords, path, threads, take_page);
}
int RunWindow(int argc, char** argv, const std::vector<std::string>& args) {
  VEXLODE_FORWARD(kWindowModule, RunWindow, argc, argv, args);
}
std::shared_ptr<void> StartBatchPrinting(const char* program, bool offscreen,
                                         std::function<void(const Workspace&)>& print) {
  VEXLODE_FORWARD(kWindowModule, StartBatchPrinting, program, offscreen, print);
}

}  // namespace vexlode
