#include "input/dbf_reader.h"

#include <shapefil.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "input/dos_code_pages.h"
#include "input/import_sink.h"
#include "util/error.h"

namespace vexlode {

namespace {

// shapelib opens "<name>.dbf", then "<name>.DBF", and looks for a "<name>.cpg" beside it; the
// hooks below open exactly the file asked for (whatever the letter case of its extension) and
// collect shapelib's complaints instead of letting it print them.
thread_local const std::string* g_path = nullptr;
thread_local std::string g_error;

SAFile OpenExactFile(const char* name, const char* access) {
  size_t length = std::strlen(name);
  if (length >= 4 && (std::strcmp(name + length - 4, ".cpg") == 0 ||
                      std::strcmp(name + length - 4, ".CPG") == 0)) {
    return nullptr;
  }
  if (std::strchr(access, 'w') || std::strchr(access, '+') || g_path == nullptr) return nullptr;
  return reinterpret_cast<SAFile>(std::fopen(g_path->c_str(), "rb"));
}

void CollectError(const char* message) {
  if (g_error.empty()) g_error = message;
}

struct DbfCloser {
  void operator()(DBFInfo* handle) const { DBFClose(handle); }
};

std::string Trim(const char* text) {
  std::string_view view(text);
  size_t first = view.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = view.find_last_not_of(' ');
  return std::string(view.substr(first, last - first + 1));
}

}  // namespace

void ReadDbf(const std::string& path, ImportSink& sink) {
  SAHooks hooks;
  SASetupDefaultHooks(&hooks);
  hooks.FOpen = OpenExactFile;
  hooks.Error = CollectError;
  g_path = &path;
  g_error.clear();
  std::unique_ptr<DBFInfo, DbfCloser> dbf(DBFOpenLL(path.c_str(), "rb", &hooks));
  g_path = nullptr;
  if (!dbf) {
    throw VexlodeError("it is not a dBase table" +
                       (g_error.empty() ? std::string() : " (" + g_error + ")"));
  }
  const int field_count = DBFGetFieldCount(dbf.get());
  const int record_count = DBFGetRecordCount(dbf.get());
  if (field_count <= 0) throw VexlodeError("the dBase table has no fields");
  std::vector<std::string> names;
  std::vector<char> types;
  for (int field = 0; field < field_count; ++field) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    DBFGetFieldInfo(dbf.get(), field, name, nullptr, nullptr);
    names.emplace_back(name);
    types.push_back(DBFGetNativeFieldType(dbf.get(), field));
  }
  // Tables marked as written in a DOS code page have their texts turned into the program's.
  const char* code_page = DBFGetCodePage(dbf.get());
  const std::string page = code_page ? code_page : "";
  const bool dos437 = page == "LDID/1", dos850 = page == "LDID/2";
  sink.SetColumns(names);
  std::vector<std::string> values(static_cast<size_t>(field_count));
  for (int record = 0; record < record_count; ++record) {
    if (DBFIsRecordDeleted(dbf.get(), record)) continue;
    for (int field = 0; field < field_count; ++field) {
      g_error.clear();
      const char* raw = DBFReadStringAttribute(dbf.get(), record, field);
      if (raw == nullptr || !g_error.empty()) {
        throw VexlodeError("the dBase table ends before record " + std::to_string(record + 1) +
                           " of " + std::to_string(record_count) + " (the file is truncated)");
      }
      std::string value = Trim(raw);
      if (dos437 || dos850) value = DosToAnsi(value, dos437 ? DosCodePage::k437 : DosCodePage::k850);
      switch (types[static_cast<size_t>(field)]) {
        case 'D':
          if (value.size() == 8) {
            value = value.substr(4, 2) + "/" + value.substr(6, 2) + "/" + value.substr(0, 4);
          }
          break;
        case 'L':
          if (value == "T" || value == "t" || value == "Y" || value == "y") {
            value = "True";
          } else if (value == "F" || value == "f" || value == "N" || value == "n") {
            value = "False";
          } else {
            value.clear();
          }
          break;
        default:
          break;
      }
      values[static_cast<size_t>(field)] = std::move(value);
    }
    sink.AddRow(values);
  }
}

}  // namespace vexlode
