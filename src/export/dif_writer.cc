// The ".dif" format (Data Interchange Format): a header of TABLE, VECTORS (columns), TUPLES (rows
// including the titles) and DATA, then each row as "-1,0" / "BOT" and each value as a string
// item "1,0" / "\"value\"", and "-1,0" / "EOD" at the end. Lines end with CR LF.
//
// A string item is one line of the file, so a line break inside a value (CR LF, CR or LF) is
// written as one blank. Quotes inside a value are written as they are: readers take the text
// between the first and the last quote of the line.
#include "export/export_writer.h"
#include "table/data_table.h"

namespace vexlode {

namespace {

void AppendString(std::string& out, std::string_view text) {
  out += "1,0\r\n\"";
  ForEachCharOnOneLine(text, [&out](char ch) { out += ch; });
  out += "\"\r\n";
}

}  // namespace

void WriteDifFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  ExportTextFile file(path);
  std::string& out = file.buffer();
  const int columns = table.ColumnCount();
  const size_t rows = columns > 0 ? table.RowCount() : 0;
  out += "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0," + std::to_string(columns) +
         "\r\n\"\"\r\nTUPLES\r\n0," + std::to_string(columns > 0 ? rows + 1 : 0) +
         "\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
  if (columns > 0) {
    out += "-1,0\r\nBOT\r\n";
    for (int c = 0; c < columns; ++c) AppendString(out, table.ColumnName(c));
    for (size_t row = 0; row < rows; ++row) {
      out += "-1,0\r\nBOT\r\n";
      for (int c = 0; c < columns; ++c) AppendString(out, table.Value(row, c));
      file.MaybeFlush();
      progress.Record(row + 1);
    }
  }
  out += "-1,0\r\nEOD\r\n";
  file.Commit();
}

}  // namespace vexlode
