// The ".wks" format (Lotus 1-2-3 worksheet, release 1A): a BOF record, the RANGE record with the
// active area, one LABEL record per non-empty cell (the titles in row 0) and the EOF record.
// Every record is a 16-bit opcode and a 16-bit length, little-endian, then its body.
//
// Label text is in LMBCS, the character set of Lotus files: ASCII as it is, the characters of
// code page 850 (LMBCS group 1) as their byte there, and every other character (the euro sign,
// the typographic quotes, the control characters but the tab) as the byte 0x14 and its 16-bit
// code point, high byte first.
//
// The worksheet's limits are handled here: a label holds at most 240 characters, so a longer value
// is cut to its first 240; a label is a NUL-terminated single line, so a line break (CR LF, CR or
// LF) is written as one blank and a NUL byte is left out; a cell address holds 65,536 rows and
// 256 columns, so a table with more than 65,535 rows is refused before anything is written.
#include <array>
#include <cstdint>

#include "export/export_writer.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/windows_1252.h"

namespace vexlode {

namespace {

constexpr size_t kMaxLabel = 240;

// Code page 850, 0x80..0xFF.
constexpr char16_t kCodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// The LMBCS bytes of every Windows-1252 byte.
const std::array<std::string, 256>& LmbcsTable() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      const char32_t c = Windows1252ToUnicode(static_cast<unsigned char>(b));
      if ((b >= 0x20 && b < 0x80) || b == '\t') {
        t[b] = std::string(1, static_cast<char>(b));
        continue;
      }
      for (int i = 0; i < 128 && c >= 0x80; ++i) {
        if (kCodePage850[i] == c) t[b] = std::string(1, static_cast<char>(0x80 + i));
      }
      if (t[b].empty()) {
        t[b] = {'\x14', static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
      }
    }
    return t;
  }();
  return table;
}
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
  const auto& lmbcs = LmbcsTable();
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
      label += lmbcs[static_cast<unsigned char>(ch)];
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
