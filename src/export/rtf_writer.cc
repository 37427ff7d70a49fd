// The ".rtf" format: a Rich Text Format document in the Windows-1252 code page holding one table,
// each row a "\trowd" row definition, one "\cell" per value and "\row"; the titles row is marked
// as a header row, which word processors repeat at the top of every page. Each column is as wide
// as its longest value (between 4 and 60 characters of the 10-point Courier New it is set in) and
// every cell has a single border.
//
// "\", "{" and "}" are escaped with a backslash, a tab becomes "\tab", a line break (CR LF, CR or
// LF) becomes "\line", and every byte outside printable ASCII is written as "\'hh", so the file
// itself is plain ASCII.
#include <algorithm>

#include "export/export_writer.h"
#include "table/data_table.h"

namespace vexlode {

namespace {

constexpr int kTwipsPerCharacter = 120;  // 10-point Courier New
constexpr int kGapTwips = 108;

void AppendRtf(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '\\' || ch == '{' || ch == '}') {
      out += '\\';
      out += ch;
    } else if (ch == '\t') {
      out += "\\tab ";
    } else if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\line ";
    } else if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      out += "\\'";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
}

}  // namespace

void WriteRtfFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  const int columns = table.ColumnCount();
  const size_t rows = columns > 0 ? table.RowCount() : 0;

  // One row definition serves every row.
  std::string definition = "\\trowd\\trgaph108\\trleft0";
  std::string header_definition = "\\trowd\\trgaph108\\trleft0\\trhdr";
  std::string cells;
  int right = 0;
  for (int c = 0; c < columns; ++c) {
    size_t longest = table.ColumnName(c).size();
    for (size_t row = 0; row < rows; ++row) longest = std::max(longest, table.Value(row, c).size());
    const int characters = static_cast<int>(std::clamp<size_t>(longest, 4, 60));
    right += characters * kTwipsPerCharacter + 2 * kGapTwips;
    cells +=
        "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
        "\\clbrdrr\\brdrs\\brdrw10\\cellx" +
        std::to_string(right);
  }
  definition += cells + "\r\n";
  header_definition += cells + "\r\n";

  ExportTextFile file(path);
  std::string& out = file.buffer();
  out +=
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}}\r\n"
      "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\\f0\\fs20\r\n";
  if (columns > 0) {
    out += header_definition;
    out += "\\pard\\intbl ";
    for (int c = 0; c < columns; ++c) {
      AppendRtf(out, table.ColumnName(c));
      out += "\\cell ";
    }
    out += "\\row\r\n";
    for (size_t row = 0; row < rows; ++row) {
      out += definition;
      out += "\\pard\\intbl ";
      for (int c = 0; c < columns; ++c) {
        AppendRtf(out, table.Value(row, c));
        out += "\\cell ";
      }
      out += "\\row\r\n";
      file.MaybeFlush();
      progress.Record(row + 1);
    }
  }
  out += "\\pard\\par\r\n}\r\n";
  file.Commit();
}

}  // namespace vexlode
