// The ".xlsx" format: an Office Open XML workbook written through libxlsxwriter in its
// constant-memory mode, which streams every row to disk as it is written, so memory stays flat
// however long the table is. One sheet, the titles in its first row, then the values: those of a
// numeric field's column as number cells, so that the sheet can sum them (a value that is no
// plain number, or one with more digits than a cell's 15, stays a text cell, see ReadTypedValue),
// every other value a text cell (stored as UTF-8). A line break inside a value (CR LF, CR or LF) is
// written as the line feed that is a workbook cell's own line break; a carriage return would be
// stored as the escape
// "_x000D_", which not every reader turns back.
//
// The workbook's limits are handled here: a cell holds at most 32,767 characters, so a longer
// value is cut to its first 32,767; a sheet holds 1,048,576 rows, so a table with more than
// 1,048,575 rows is refused before anything is written.
#include <xlsxwriter.h>

#include "export/export_writer.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {

namespace {

constexpr size_t kMaxCell = 32767;

}  // namespace

void WriteXlsxFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  const int columns = table.ColumnCount();
  const size_t rows = columns > 0 ? table.RowCount() : 0;
  if (rows + 1 > LXW_ROW_MAX) {
    throw VexlodeError("Cannot export to " + path + ": a workbook sheet holds at most " +
                       std::to_string(LXW_ROW_MAX - 1) +
                       " rows below the titles, and the table has " + std::to_string(rows));
  }
  const std::string failure = "Error writing to " + path;
  LibraryOutputFile temporary(path, ".xlsx");
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(temporary.temporary().c_str(), &options);
  if (workbook == nullptr) throw VexlodeError(failure);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  std::string value;
  auto write = [&](size_t row, int column, std::string_view text) {
    if (text.empty()) return LXW_NO_ERROR;
    value.clear();
    AppendUtf8(value, text.substr(0, kMaxCell));
    if (value.find('\r') != std::string::npos) {
      size_t out = 0;
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r') {
          if (i + 1 < value.size() && value[i + 1] == '\n') continue;
          value[out++] = '\n';
        } else {
          value[out++] = value[i];
        }
      }
      value.resize(out);
    }
    return worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                  static_cast<lxw_col_t>(column), value.c_str(), nullptr);
  };
  lxw_error failed = sheet == nullptr ? LXW_ERROR_MEMORY_MALLOC_FAILED : LXW_NO_ERROR;
  for (int c = 0; c < columns && failed == LXW_NO_ERROR; ++c)
    failed = write(0, c, table.ColumnName(c));
  for (size_t row = 0; row < rows && failed == LXW_NO_ERROR; ++row) {
    for (int c = 0; c < columns && failed == LXW_NO_ERROR; ++c) {
      const std::string_view text = table.Value(row, c);
      if (progress.IsNumericColumn(c)) {
        const TypedValue typed = ReadTypedValue(text);
        if (typed.kind == TypedValue::kEmpty) continue;
        if (typed.kind != TypedValue::kText && typed.exact) {
          failed = worksheet_write_number(sheet, static_cast<lxw_row_t>(row + 1),
                                          static_cast<lxw_col_t>(c), typed.real, nullptr);
          continue;
        }
      }
      failed = write(row + 1, c, text);
    }
    progress.Record(row + 1);
  }
  if (failed != LXW_NO_ERROR) {
    workbook_close(workbook);
    throw VexlodeError(failure + ": " + lxw_strerror(failed));
  }
  lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR) throw VexlodeError(failure + ": " + lxw_strerror(error));
  temporary.Commit();
}

}  // namespace vexlode
