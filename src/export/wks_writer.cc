// The ".wks" format (Lotus 1-2-3 worksheet, release 1A): a BOF record, the RANGE record with the
// active area, one LABEL record per non-empty cell (the titles in row 0) and the EOF record.
// Every record is a 16-bit opcode and a 16-bit length, little-endian, then its body.
//
// The worksheet's limits are handled here: a label holds at most 240 characters, so a longer value
// is cut to its first 240; a label is a NUL-terminated single line, so a line break (CR LF, CR or
// LF) is written as one blank and a NUL byte is left out; a cell address holds 65,536 rows and
// 256 columns, so a table with more than 65,535 rows is refused before anything is written.
#include <cstdint>

#include "export/export_writer.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {

namespace {

constexpr size_t kMaxLabel = 240;
constexpr size_t kMaxRows = 65536;  // titles included

void AppendWord(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void AppendRecord(std::string& out, uint32_t opcode, std::string_view body) {
  AppendWord(out, opcode);
  AppendWord(out, static_cast<uint32_t>(body.size()));
  out += body;
}

void AppendLabel(std::string& out, std::string& label, size_t row, int column,
                 std::string_view text) {
  if (text.empty()) return;
  label.clear();
  label += '\'';  // left-aligned label
  size_t characters = 0;
  for (size_t i = 0; i < text.size() && characters < kMaxLabel; ++i) {
    const char ch = text[i];
    if (ch == '\0') continue;
    if (ch == '\r') {
      label += ' ';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (ch == '\n') {
      label += ' ';
    } else {
      label += ch;
    }
    ++characters;
  }
  label += '\0';
  AppendWord(out, 0x0F);
  AppendWord(out, static_cast<uint32_t>(5 + label.size()));
  out += static_cast<char>(0xFF);  // the worksheet's default format, unprotected
  AppendWord(out, static_cast<uint32_t>(column));
  AppendWord(out, static_cast<uint32_t>(row));
  out += label;
}

}  // namespace

void WriteWksFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  const int columns = table.ColumnCount();
  const size_t rows = columns > 0 ? table.RowCount() : 0;
  if (rows + 1 > kMaxRows) {
    throw VexlodeError("Cannot export to " + path + ": a Lotus 1-2-3 worksheet holds at most " +
                       std::to_string(kMaxRows - 1) + " rows below the titles, and the table has " +
                       std::to_string(rows));
  }
  ExportTextFile file(path);
  std::string& out = file.buffer();
  AppendRecord(out, 0x00, std::string_view("\x04\x04", 2));  // BOF, release 1A
  std::string range;
  AppendWord(range, 0);
  AppendWord(range, 0);
  AppendWord(range, columns > 0 ? static_cast<uint32_t>(columns - 1) : 0);
  AppendWord(range, static_cast<uint32_t>(rows));
  AppendRecord(out, 0x06, range);
  std::string label;
  for (int c = 0; c < columns; ++c) AppendLabel(out, label, 0, c, table.ColumnName(c));
  for (size_t row = 0; row < rows; ++row) {
    for (int c = 0; c < columns; ++c) AppendLabel(out, label, row + 1, c, table.Value(row, c));
    file.MaybeFlush();
    progress.Record(row + 1);
  }
  AppendRecord(out, 0x01, std::string_view());
  file.Commit();
}

}  // namespace vexlode
