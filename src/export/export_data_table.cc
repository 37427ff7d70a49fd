#include "export/export_data_table.h"

#include <algorithm>
#include <cstdint>

#include "export/export_writer.h"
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
  // Copies the runs between quotes whole; most values have no quote at all.
  size_t start = 0;
  for (size_t quote; (quote = value.find('"', start)) != std::string_view::npos;
       start = quote + 1) {
    out.append(value.data() + start, quote + 1 - start);
    out += '"';
  }
  out.append(value.data() + start, value.size() - start);
  out += '"';
}

// Writes the titles and every row into `buffer`, handing it to `flush` whenever it holds more
// than `flush_at` bytes and once at the end; the big exports never exist whole in memory.
template <typename AppendValue, typename Flush>
void WriteDelimited(const DataTable& table, char separator, AppendValue append_value,
                    ExportProgress* progress, std::string& buffer, size_t flush_at, Flush flush) {
  for (int c = 0; c < table.ColumnCount(); ++c) {
    if (c > 0) buffer += separator;
    append_value(buffer, table.ColumnName(c));
  }
  buffer += "\r\n";
  const size_t total = table.RowCount();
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
    if (progress != nullptr) progress->Record(row + 1);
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
                   ExportProgress& progress, const std::string& path) {
  constexpr size_t kChunk = 1 << 20;
  AtomicFileWriter writer(path);
  std::string buffer;
  buffer.reserve(kChunk + 64 * 1024);
  WriteDelimited(table, separator, append_value, &progress, buffer, kChunk,
                 [&writer](std::string& chunk) { writer.Write(chunk); });
  writer.Commit();
}

// The value writers go in as lambdas rather than function pointers, so that each is inlined
// into the loop over the rows instead of being called through a pointer for every value.
void WriteTxtFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  SaveDelimited(
      table, '\t', [](std::string& out, std::string_view v) { AppendTabValue(out, v); },
      progress, path);
}

void WriteCsvFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  SaveDelimited(
      table, ',', [](std::string& out, std::string_view v) { AppendQuotedValue(out, v); },
      progress, path);
}

// The Office writers count their records in the status bar themselves.
void WriteXlsFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  WriteXls(table, progress.ui(), path);
}

void WriteDocFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  WriteDoc(table, progress.ui(), path);
}

void WriteMdbFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  WriteMdb(table, progress.ui(), path);
}

using ExportWriter = void (*)(const DataTable&, const std::string&, ExportProgress&);

struct ExportFormat {
  const char* extension;
  ExportWriter writer;
};

// The extensions and their writers, in the order of the export dialog's filter.
constexpr ExportFormat kFormats[] = {
    {".txt", WriteTxtFile},   {".csv", WriteCsvFile},   {".doc", WriteDocFile},
    {".xls", WriteXlsFile},   {".rtf", WriteRtfFile},   {".html", WriteHtmlFile},
    {".dif", WriteDifFile},   {".dbf", WriteDbfFile},   {".xml", WriteXmlFile},
    {".mdb", WriteMdbFile},   {".pdf", WritePdfFile},   {".slk", WriteSlkFile},
    {".wks", WriteWksFile},   {".xlsx", WriteXlsxFile}, {".sqlite", WriteSqliteFile},
    {".db", WriteSqliteFile},
};

}  // namespace

std::string TabDelimitedText(const DataTable& table) {
  return DelimitedText(table, '\t', AppendTabValue);
}

std::string CommaDelimitedText(const DataTable& table) {
  return DelimitedText(table, ',', AppendQuotedValue);
}

std::string ExportDialogFilter() {
  return "Tab delimited Format (*.txt)|*.txt|Comma-delimited Format (*.csv)|*.csv|"
         "Word Format (*.doc)|*.doc|Excel Format (*.xls)|*.xls|Rich Text Format (*.rtf)|*.rtf|"
         "HyperText Markup Language (*.html)|*.html|Data interchange format (*.dif)|*.dif|"
         "DBase III (*.dbf)|*.dbf|Extended Markup Language (*.xml)|*.xml|"
         "Access database (*.mdb)|*.mdb|Portable Data Format  (*.pdf)|*.pdf|"
         "Symbolic Link Format (*.slk)|*.slk|123 File Format (*.wks)|*.wks|"
         "Excel Workbook (*.xlsx)|*.xlsx|SQLite database (*.sqlite;*.db)|*.sqlite;*.db";
}

std::string ExportSuccessText(const std::string& path) {
  return "File " + path + " exported successfully!";
}

void ExportDataTable(Workspace& workspace, const std::string& path) {
  UserInterface* ui = workspace.ui;
  ui->ShowStatus("Preparing export...");
  try {
    RemoveSummaryRows(workspace);
    const DataTable& table = workspace.table;
    const std::string extension = LowerExtension(path);
    const ExportFormat* format = nullptr;
    for (const ExportFormat& candidate : kFormats) {
      if (extension == candidate.extension) format = &candidate;
    }
    if (format == nullptr) {
      std::string known;
      for (const ExportFormat& candidate : kFormats) {
        known += known.empty() ? "" : ", ";
        known += candidate.extension;
      }
      const std::string reason =
          extension.empty() ? "the file name has no extension"
                            : "the extension \"" + extension + "\" selects no export format";
      throw VexlodeError("Cannot export to " + path + ": " + reason + " (" + known + ")");
    }
    ExportProgress progress(ui, table.ColumnCount() > 0 ? table.RowCount() : 0);
    format->writer(table, path, progress);
  } catch (...) {
    ui->ShowStatus("");
    throw;
  }
  ui->ShowStatus("");
}

}  // namespace vexlode
