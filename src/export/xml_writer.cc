// The ".xml" format: the record set "RECORDS" holds one "RECORD" per line of the table, the
// column titles first, and each record one "ROW" per column with the value as its text:
//
//   <?xml version="1.0" encoding="windows-1252"?>
//   <RECORDS>
//   <RECORD><ROW>Name</ROW><ROW>Amount</ROW></RECORD>
//   <RECORD><ROW>Lamp</ROW><ROW>12.50</ROW></RECORD>
//   </RECORDS>
//
// Values are the table's Windows-1252 bytes as they are, with "&", "<" and ">" as entities.
// A carriage return is written as "&#13;" (a parser folds a bare one into the line feed), and the
// five bytes Windows-1252 leaves undefined as references to the C1 controls of the same number,
// which is what they stand for everywhere else in the program. XML 1.0 cannot hold the other
// control characters at all (not even as references), so those are left out of the file.
#include "export/export_writer.h"
#include "table/data_table.h"

namespace vexlode {

namespace {

void AppendXml(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case 0x81:
      case 0x8D:
      case 0x8F:
      case 0x90:
      case 0x9D:
        out += "&#";
        out += std::to_string(b);
        out += ';';
        break;
      default:
        if (b >= 0x20 || b == '\t' || b == '\n') out += ch;
        break;
    }
  }
}

void AppendRecord(std::string& out, const DataTable& table, size_t row, bool titles) {
  out += "<RECORD>";
  for (int c = 0; c < table.ColumnCount(); ++c) {
    out += "<ROW>";
    AppendXml(out, titles ? std::string_view(table.ColumnName(c)) : table.Value(row, c));
    out += "</ROW>";
  }
  out += "</RECORD>\r\n";
}

}  // namespace

void WriteXmlFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  ExportTextFile file(path);
  std::string& out = file.buffer();
  out += "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<RECORDS>\r\n";
  if (table.ColumnCount() > 0) {
    AppendRecord(out, table, 0, true);
    const size_t rows = table.RowCount();
    for (size_t row = 0; row < rows; ++row) {
      AppendRecord(out, table, row, false);
      file.MaybeFlush();
      progress.Record(row + 1);
    }
  }
  out += "</RECORDS>\r\n";
  file.Commit();
}

}  // namespace vexlode
