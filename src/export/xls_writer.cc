// The ".xls" export: an Excel 97-2003 (BIFF8) workbook in a compound file.
//
// Every value is a shared string: the workbook's string table (SST) holds each distinct text
// once and the cells (LABELSST) refer to it. Texts are Windows-1252 bytes; BIFF8 keeps strings
// as UTF-16, in the one-byte "compressed" form when every character is below U+0100.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/compound_file.h"
#include "export/office_writers.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/windows_1252.h"

namespace vexlode {

namespace {

constexpr size_t kMaxCellCharacters = 32767;
constexpr size_t kMaxSheetRows = 65536;  // the titles included
constexpr size_t kMaxRecordData = 8224;  // longer data goes on in CONTINUE records
constexpr uint32_t kEmptyCell = UINT32_MAX;
constexpr unsigned kCellXf = 15;  // the first cell format after the 15 style formats

enum : unsigned {
  kBof = 0x0809,
  kEof = 0x000A,
  kCodePage = 0x0042,
  kWindow1 = 0x003D,
  kFont = 0x0031,
  kXf = 0x00E0,
  kStyle = 0x0293,
  kBoundSheet = 0x0085,
  kSst = 0x00FC,
  kExtSst = 0x00FF,
  kContinue = 0x003C,
  kDimensions = 0x0200,
  kWindow2 = 0x023E,
  kLabelSst = 0x00FD,
};

void Record(std::string& out, unsigned type, std::string_view data) {
  Put16(out, type);
  Put16(out, static_cast<unsigned>(data.size()));
  out += data;
}

std::string Bof(unsigned kind) {
  std::string data;
  Put16(data, 0x0600);  // BIFF8
  Put16(data, kind);    // 0x0005 workbook globals, 0x0010 worksheet
  Put16(data, 0x0DBB);  // build
  Put16(data, 0x07CC);  // year
  Put32(data, 0x00000000);
  Put32(data, 0x00000006);  // lowest version that can read the file: BIFF8
  return data;
}

// A Windows-1252 text as BIFF8 characters: one byte each when all fit below U+0100, else
// UTF-16LE. Returns whether the wide form was needed.
bool Characters(std::string_view text, std::string& out) {
  out.clear();
  bool wide = false;
  for (unsigned char c : text) {
    if (c >= 0x80 && c < 0xA0 && Windows1252ToUnicode(c) >= 0x100) {
      wide = true;
      break;
    }
  }
  for (unsigned char c : text) {
    char32_t code = Windows1252ToUnicode(c);
    if (wide) {
      Put16(out, static_cast<unsigned>(code));
    } else {
      out += static_cast<char>(code);
    }
  }
  return wide;
}

// Distinct cell texts in first-use order, found through an open-addressing table of indexes so
// that a table of millions of values costs a few bytes per distinct text.
class StringTable {
 public:
  uint32_t Intern(std::string_view text) {
    if ((strings_.size() + 1) * 2 > slots_.size()) Grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = std::hash<std::string_view>()(text) & mask;; i = (i + 1) & mask) {
      uint32_t slot = slots_[i];
      if (slot == kEmptyCell) {
        slots_[i] = static_cast<uint32_t>(strings_.size());
        strings_.push_back(text);
        return slots_[i];
      }
      if (strings_[slot] == text) return slot;
    }
  }
  const std::vector<std::string_view>& strings() const { return strings_; }

 private:
  void Grow() {
    std::vector<uint32_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, kEmptyCell);
    size_t mask = slots_.size() - 1;
    for (uint32_t slot : old) {
      if (slot == kEmptyCell) continue;
      size_t i = std::hash<std::string_view>()(strings_[slot]) & mask;
      while (slots_[i] != kEmptyCell) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<std::string_view> strings_;
  std::vector<uint32_t> slots_;
};

// Writes the SST and its CONTINUE records into `out`, which ends at stream offset `out.size()`,
// and the EXTSST index that lets a reader find every eighth-or-so string without reading all.
void WriteSharedStrings(const StringTable& strings, uint32_t references, std::string& out) {
  const auto& texts = strings.strings();
  const size_t per_bucket = std::max<size_t>(8, (texts.size() + 127) / 128);
  std::string extsst;
  Put16(extsst, static_cast<unsigned>(per_bucket));

  size_t record_start = out.size();
  Put16(out, kSst);
  Put16(out, 0);  // length, set when the record ends
  Put32(out, references);
  Put32(out, static_cast<uint32_t>(texts.size()));
  auto end_record = [&]() {
    Set16(out, record_start + 2, static_cast<unsigned>(out.size() - record_start - 4));
  };
  auto next_record = [&]() {
    end_record();
    record_start = out.size();
    Put16(out, kContinue);
    Put16(out, 0);
  };
  auto room = [&]() { return kMaxRecordData - (out.size() - record_start - 4); };

  std::string chars;
  for (size_t i = 0; i < texts.size(); ++i) {
    const bool wide = Characters(texts[i], chars);
    const size_t width = wide ? 2 : 1;
    // The string's header and its first character stay in one record.
    if (room() < 3 + width) next_record();
    if (i % per_bucket == 0) {
      Put32(extsst, static_cast<uint32_t>(out.size()));
      Put16(extsst, static_cast<unsigned>(out.size() - record_start));
      Put16(extsst, 0);
    }
    Put16(out, static_cast<unsigned>(chars.size() / width));
    Put8(out, wide ? 1 : 0);
    size_t done = 0;
    while (done < chars.size()) {
      size_t take = std::min(chars.size() - done, room() / width * width);
      if (take == 0) {
        next_record();
        Put8(out, wide ? 1 : 0);  // a continued string says its form again
        continue;
      }
      out.append(chars, done, take);
      done += take;
    }
  }
  end_record();
  Record(out, kExtSst, extsst);
}

void WriteGlobals(std::string& out, const std::vector<std::string>& sheet_names,
                  std::vector<size_t>& sheet_offset_at) {
  Record(out, kBof, Bof(0x0005));
  {
    std::string data;
    Put16(data, 1200);  // UTF-16: how BIFF8 stores its strings
    Record(out, kCodePage, data);
  }
  {
    std::string data;
    for (unsigned v : {0u, 0u, 0x3000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u}) Put16(data, v);
    Record(out, kWindow1, data);
  }
  // Fonts 0 to 3 (font index 4 does not exist in BIFF8), all "Arial" 10 point.
  for (int i = 0; i < 4; ++i) {
    std::string data;
    for (unsigned v : {200u, 0u, 0x7FFFu, 400u, 0u}) Put16(data, v);
    Put32(data, 0);  // underline, family, character set, reserved
    data += std::string(
        "\x05\x00"
        "Arial",
        7);
    Record(out, kFont, data);
  }
  // The fifteen style formats and the one cell format every cell uses.
  for (int i = 0; i <= 15; ++i) {
    std::string data;
    Put16(data, 0);                         // font
    Put16(data, 0);                         // number format: General
    Put16(data, i < 15 ? 0xFFF5 : 0x0001);  // style (parent none) or cell (parent 0), locked
    Put8(data, 0x20);                       // bottom aligned
    Put8(data, 0);
    Put8(data, 0);
    Put8(data, i < 15 ? 0xF4 : 0x00);
    Put32(data, 0);  // no borders: plain style
    Put32(data, 0);
    Put16(data, 0x20C0);  // default pattern colours
    Record(out, kXf, data);
  }
  {
    std::string data;
    Put16(data, 0x8000);  // built-in style on format 0
    Put8(data, 0);        // "Normal"
    Put8(data, 0xFF);
    Record(out, kStyle, data);
  }
  for (const std::string& name : sheet_names) {
    std::string data;
    Put32(data, 0);  // stream offset of the sheet, set once known
    Put16(data, 0);  // visible worksheet
    Put8(data, static_cast<unsigned>(name.size()));
    Put8(data, 0);
    data += name;
    sheet_offset_at.push_back(out.size() + 4);
    Record(out, kBoundSheet, data);
  }
}

}  // namespace

void WriteXls(const DataTable& table, UserInterface* ui, const std::string& path) {
  const int columns = table.ColumnCount();
  const size_t rows = table.RowCount();
  const size_t rows_per_sheet = kMaxSheetRows - 1;
  const size_t sheets = rows == 0 ? 1 : (rows + rows_per_sheet - 1) / rows_per_sheet;

  // Every text goes into the string table first; the cells then only name their string.
  auto cut = [](std::string_view value) { return value.substr(0, kMaxCellCharacters); };
  StringTable strings;
  std::vector<uint32_t> title_index;
  for (int c = 0; c < columns; ++c) {
    std::string_view name = cut(table.ColumnName(c));
    title_index.push_back(name.empty() ? kEmptyCell : strings.Intern(name));
  }
  std::vector<uint32_t> cell_index(rows * static_cast<size_t>(columns));
  uint32_t references = 0;
  size_t titled_columns = 0;
  for (uint32_t index : title_index) titled_columns += index != kEmptyCell;
  for (size_t row = 0; row < rows; ++row) {
    for (int c = 0; c < columns; ++c) {
      std::string_view value = cut(table.Value(row, c));
      uint32_t index = value.empty() ? kEmptyCell : strings.Intern(value);
      cell_index[row * columns + c] = index;
      references += index != kEmptyCell;
    }
  }
  references += static_cast<uint32_t>(titled_columns * sheets);

  std::vector<std::string> sheet_names;
  for (size_t s = 0; s < sheets; ++s) {
    sheet_names.push_back(s == 0 ? "Table" : "Table (" + std::to_string(s + 1) + ")");
  }
  std::string globals;
  std::vector<size_t> sheet_offset_at;
  WriteGlobals(globals, sheet_names, sheet_offset_at);
  WriteSharedStrings(strings, references, globals);
  Record(globals, kEof, "");

  // Each sheet's size is known before it is written, so the sheet offsets go in first.
  size_t offset = globals.size();
  for (size_t s = 0; s < sheets; ++s) {
    Set32(globals, sheet_offset_at[s], static_cast<uint32_t>(offset));
    const size_t first = s * rows_per_sheet;
    const size_t last = std::min(rows, first + rows_per_sheet);
    size_t cells = titled_columns;
    for (size_t i = first * columns; i < last * columns; ++i) cells += cell_index[i] != kEmptyCell;
    offset += (4 + 16) + (4 + 14) + (4 + 18) + cells * (4 + 10) + 4;
  }
  // Sheets are found by 32-bit stream offsets.
  if (offset > UINT32_MAX) {
    throw VexlodeError("Cannot export to " + path +
                       ": the table is too large for an Excel 97-2003 workbook (4 GB)");
  }

  CompoundFile file(path);
  file.OpenStream("Workbook");
  file.Write(globals);
  globals = std::string();

  OfficeProgress progress(ui, rows);
  std::string out;
  auto cell = [&out](size_t row, int column, uint32_t index) {
    Put16(out, kLabelSst);
    Put16(out, 10);
    Put16(out, static_cast<unsigned>(row));
    Put16(out, static_cast<unsigned>(column));
    Put16(out, kCellXf);
    Put32(out, index);
  };
  for (size_t s = 0; s < sheets; ++s) {
    const size_t first = s * rows_per_sheet;
    const size_t last = std::min(rows, first + rows_per_sheet);
    Record(out, kBof, Bof(0x0010));
    std::string data;
    Put32(data, 0);
    Put32(data, static_cast<uint32_t>(columns == 0 ? 0 : last - first + 1));
    Put16(data, 0);
    Put16(data, static_cast<unsigned>(columns));
    Put16(data, 0);
    Record(out, kDimensions, data);
    data.clear();
    Put16(data, s == 0 ? 0x06B6 : 0x00B6);  // grid lines shown; the first sheet selected
    for (int i = 0; i < 6; ++i) Put16(data, i == 2 ? 0x40 : 0);
    Put32(data, 0);
    Record(out, kWindow2, data);
    for (int c = 0; c < columns; ++c) {
      if (title_index[c] != kEmptyCell) cell(0, c, title_index[c]);
    }
    for (size_t row = first; row < last; ++row) {
      for (int c = 0; c < columns; ++c) {
        uint32_t index = cell_index[row * columns + c];
        if (index != kEmptyCell) cell(row - first + 1, c, index);
      }
      if (out.size() >= (1 << 20)) {
        file.Write(out);
        out.clear();
      }
      progress.Record(row + 1);
    }
    Record(out, kEof, "");
  }
  file.Write(out);
  file.Commit();
}

}  // namespace vexlode
