// The ".html" format: one page holding one table, the column titles in its first row.
//
// The page is plain ASCII: "&", "<", ">" and '"' become entities, and every byte above 127 becomes
// a numeric character reference to its Windows-1252 character, so the page reads the same
// whatever encoding a browser assumes. A line break (CR LF, CR or LF) becomes "<br>", which every
// reader takes as one break; HTML cannot hold the other control characters but the tab, not even
// as references, so those are left out. Cells keep their spaces ("white-space: pre-wrap").
#include "export/export_writer.h"
#include "table/data_table.h"
#include "util/windows_1252.h"

namespace vexlode {

namespace {

void AppendHtml(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\t':
        out += ch;
        continue;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<br>";
        continue;
      case '\n':
        out += "<br>";
        continue;
      default:
        break;
    }
    if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else if (b < 0x20) {
      continue;
    } else {
      out += "&#";
      out += std::to_string(static_cast<uint32_t>(Windows1252ToUnicode(b)));
      out += ';';
    }
  }
}

}  // namespace

void WriteHtmlFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  ExportTextFile file(path);
  std::string& out = file.buffer();
  out +=
      "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
      "<title>";
  AppendHtml(out, FileNameOf(path));
  out +=
      "</title>\r\n"
      "<style>table { border-collapse: collapse; } "
      "th, td { border: 1px solid black; padding: 2px 4px; white-space: pre-wrap; "
      "text-align: left; vertical-align: top; }</style>\r\n"
      "</head>\r\n<body>\r\n<table>\r\n";
  const int columns = table.ColumnCount();
  if (columns > 0) {
    out += "<tr>";
    for (int c = 0; c < columns; ++c) {
      out += "<th>";
      AppendHtml(out, table.ColumnName(c));
      out += "</th>";
    }
    out += "</tr>\r\n";
    const size_t rows = table.RowCount();
    for (size_t row = 0; row < rows; ++row) {
      out += "<tr>";
      for (int c = 0; c < columns; ++c) {
        out += "<td>";
        AppendHtml(out, table.Value(row, c));
        out += "</td>";
      }
      out += "</tr>\r\n";
      file.MaybeFlush();
      progress.Record(row + 1);
    }
  }
  out += "</table>\r\n</body>\r\n</html>\r\n";
  file.Commit();
}

}  // namespace vexlode
