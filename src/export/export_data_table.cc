#include "export/export_data_table.h"

#include <algorithm>
#include <cstdint>

#include "export/office_writers.h"
#include "project/workspace.h"
#include "table/summaries.h"
#include "util/error.h"
#include "util/file_utils.h"

namespace vexlode {

namespace {

// A tab-delimited file has no quoting of its own, so a tab or a line break inside a value would
// shift the record's columns or split the record. Such a value (and only such a value) is put in
// double quotes with its own quotes doubled, which is how tab-delimited readers take it back.
void AppendTabValue(std::string& out, std::string_view value) {
  bool plain = true;
  for (char c : value) {
    if (c == '\t' || c == '\r' || c == '\n') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += value;
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendQuotedValue(std::string& out, std::string_view value) {
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Writes the titles and every row into `buffer`, handing it to `flush` whenever it holds more
// than `flush_at` bytes and once at the end; the big exports never exist whole in memory.
template <typename AppendValue, typename Flush>
void WriteDelimited(const DataTable& table, char separator, AppendValue append_value,
                    UserInterface* ui, std::string& buffer, size_t flush_at, Flush flush) {
  for (int c = 0; c < table.ColumnCount(); ++c) {
    if (c > 0) buffer += separator;
    append_value(buffer, table.ColumnName(c));
  }
  buffer += "\r\n";
  const size_t total = table.RowCount();
  int shown_percent = -1;
  for (size_t row = 0; row < total; ++row) {
    for (int c = 0; c < table.ColumnCount(); ++c) {
      if (c > 0) buffer += separator;
      append_value(buffer, table.Value(row, c));
    }
    buffer += "\r\n";
    if (buffer.size() >= flush_at) {
      flush(buffer);
      buffer.clear();
    }
    if (ui != nullptr) {
      // The status text changes once per percent; a text per record would cost more than the
      // export itself on large tables.
      const size_t current = row + 1;
      const int percent = static_cast<int>(current * 100 / total);
      if (percent != shown_percent || current == total) {
        shown_percent = percent;
        ui->ShowStatus("Exporting record " + std::to_string(current) + " of " +
                       std::to_string(total) + ",  " + std::to_string(percent) + "% done...");
      }
    }
  }
  flush(buffer);
}

template <typename AppendValue>
std::string DelimitedText(const DataTable& table, char separator, AppendValue append_value) {
  std::string text;
  WriteDelimited(table, separator, append_value, nullptr, text, SIZE_MAX, [](std::string&) {});
  return text;
}

template <typename AppendValue>
void SaveDelimited(const DataTable& table, char separator, AppendValue append_value,
                   UserInterface* ui, const std::string& path) {
  constexpr size_t kChunk = 1 << 20;
  AtomicFileWriter writer(path);
  std::string buffer;
  buffer.reserve(kChunk + 64 * 1024);
  WriteDelimited(table, separator, append_value, ui, buffer, kChunk,
                 [&writer](std::string& chunk) { writer.Write(chunk); });
  writer.Commit();
}

bool IsLaterFormat(const std::string& extension) {
  static const char* const kLater[] = {".doc", ".xls", ".html", ".rtf", ".dif", ".dbf",
                                       ".slk", ".mdb", ".xml",  ".wks", ".pdf"};
  return std::find(std::begin(kLater), std::end(kLater), extension) != std::end(kLater);
}

}  // namespace

std::string TabDelimitedText(const DataTable& table) {
  return DelimitedText(table, '\t', AppendTabValue);
}

std::string CommaDelimitedText(const DataTable& table) {
  return DelimitedText(table, ',', AppendQuotedValue);
}

void ExportDataTable(Workspace& workspace, const std::string& path) {
  UserInterface* ui = workspace.ui;
  ui->ShowStatus("Preparing export...");
  try {
    RemoveSummaryRows(workspace);
    const DataTable& table = workspace.table;
    const std::string extension = LowerExtension(path);
    if (extension == ".txt") {
      SaveDelimited(table, '\t', AppendTabValue, ui, path);
    } else if (extension == ".csv") {
      SaveDelimited(table, ',', AppendQuotedValue, ui, path);
    } else if (extension == ".xls") {
      WriteXls(table, ui, path);
    } else if (extension == ".doc") {
      WriteDoc(table, ui, path);
    } else if (extension == ".mdb") {
      WriteMdb(table, ui, path);
    } else if (IsLaterFormat(extension)) {
      throw VexlodeError("Cannot export to " + path + ": writing \"" + extension +
                         "\" files is not available yet");
    } else {
      throw VexlodeError("Cannot export to " + path + ": the extension \"" + extension +
                         "\" selects no export format (.txt, .csv, .doc, .xls, .html, .rtf, "
                         ".dif, .dbf, .slk, .mdb, .xml, .wks, .pdf)");
    }
  } catch (...) {
    ui->ShowStatus("");
    throw;
  }
  ui->ShowStatus("");
}

}  // namespace vexlode
