// The ".slk" format (Symbolic Link): an "ID" record, the "B" record with the sheet's size, one
// "C" record per non-empty cell ("C;Y<row>;X<column>;K\"<text>\"", rows and columns counted from
// 1, the titles in row 1) and the "E" record. Lines end with CR LF.
//
// ";" separates the fields of a record, so a ";" inside a value is written as ";;". A record is
// one line, so a line break inside a value (CR LF, CR or LF) is written as one blank. Quotes
// inside a value are written as they are: readers take the text between the first quote and the
// end of the field. Texts are the table's Windows-1252 bytes.
#include "export/export_writer.h"
#include "table/data_table.h"

namespace vexlode {

namespace {

void AppendCell(std::string& out, size_t row, int column, std::string_view text) {
  if (text.empty()) return;
  out += "C;Y";
  out += std::to_string(row);
  out += ";X";
  out += std::to_string(column);
  out += ";K\"";
  ForEachCharOnOneLine(text, [&out](char ch) {
    if (ch == ';') out += ';';
    out += ch;
  });
  out += "\"\r\n";
}

}  // namespace

void WriteSlkFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  ExportTextFile file(path);
  std::string& out = file.buffer();
  const int columns = table.ColumnCount();
  const size_t rows = columns > 0 ? table.RowCount() : 0;
  out += "ID;PVexlode\r\n";
  if (columns > 0) {
    out += "B;Y" + std::to_string(rows + 1) + ";X" + std::to_string(columns) + "\r\n";
    for (int c = 0; c < columns; ++c) AppendCell(out, 1, c + 1, table.ColumnName(c));
    for (size_t row = 0; row < rows; ++row) {
      for (int c = 0; c < columns; ++c) AppendCell(out, row + 2, c + 1, table.Value(row, c));
      file.MaybeFlush();
      progress.Record(row + 1);
    }
  }
  out += "E\r\n";
  file.Commit();
}

}  // namespace vexlode
