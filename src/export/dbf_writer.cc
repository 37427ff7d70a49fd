// The ".dbf" format: a dBase III table written through shapelib, with the language driver byte
// of Windows-1252 (87), one character field per column and no titles row (the file names its
// fields itself).
//
// The format's limits are handled here. A field name holds at most 10 characters, so a longer
// column name is cut to 10; a name that then equals one taken already (letter case ignored) gets
// "_2", "_3", ... in place of its last characters. A character field holds at most 254
// characters; each field is as wide as its longest value (at least 1), and a longer value is cut
// to 254. dBase pads values with blanks, so readers return values without their trailing blanks.
#include <shapefil.h>

#include <algorithm>
#include <memory>
#include <set>

#include "export/export_writer.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

constexpr size_t kMaxWidth = 254;
constexpr size_t kMaxName = 10;

struct DbfCloser {
  void operator()(DBFInfo* handle) const { DBFClose(handle); }
};

}  // namespace

std::vector<std::string> DbfFieldNames(const DataTable& table) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (int c = 0; c < table.ColumnCount(); ++c) {
    std::string name = table.ColumnName(c).substr(0, kMaxName);
    std::replace(name.begin(), name.end(), '\0', '_');
    for (int n = 2; taken.count(LowerCase(name)) > 0; ++n) {
      const std::string tail = "_" + std::to_string(n);
      name = table.ColumnName(c).substr(0, kMaxName - tail.size()) + tail;
    }
    taken.insert(LowerCase(name));
    names.push_back(name);
  }
  return names;
}

void WriteDbfFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  const std::string failure = "Error writing to " + path;
  const int columns = table.ColumnCount();
  const size_t rows = columns > 0 ? table.RowCount() : 0;
  if (rows > 0x7FFFFFFF) throw VexlodeError(failure + ": too many rows for a dBase table");
  const std::vector<std::string> names = DbfFieldNames(table);

  LibraryOutputFile temporary(path, ".dbf");
  {
    std::unique_ptr<DBFInfo, DbfCloser> dbf(DBFCreateEx(temporary.temporary().c_str(), "LDID/87"));
    if (!dbf) throw VexlodeError(failure);
    for (int c = 0; c < columns; ++c) {
      size_t width = 1;
      for (size_t row = 0; row < rows; ++row) width = std::max(width, table.Value(row, c).size());
      width = std::min(width, kMaxWidth);
      if (DBFAddField(dbf.get(), names[static_cast<size_t>(c)].c_str(), FTString,
                      static_cast<int>(width), 0) < 0) {
        throw VexlodeError(failure);
      }
    }
    std::string value;
    for (size_t row = 0; row < rows; ++row) {
      for (int c = 0; c < columns; ++c) {
        value.assign(table.Value(row, c).substr(0, kMaxWidth));
        if (!DBFWriteStringAttribute(dbf.get(), static_cast<int>(row), c, value.c_str())) {
          throw VexlodeError(failure);
        }
      }
      progress.Record(row + 1);
    }
    // shapelib reports no error from closing; the rename below is checked.
  }
  temporary.Commit();
}

}  // namespace vexlode
