#include "export/export_data_table.h"

#include <algorithm>

#include "project/workspace.h"
#include "util/error.h"
#include "util/file_utils.h"

namespace vexlode {

namespace {

// A tab-delimited file has no quoting of its own, so a tab or a line break inside a value would
// shift the record's columns or split the record. Such a value (and only such a value) is put in
// double quotes with its own quotes doubled, which is how tab-delimited readers take it back.
void AppendTabValue(std::string& out, std::string_view value) {
  if (value.find_first_of("\t\r\n") == std::string_view::npos) {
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

template <typename AppendValue>
std::string DelimitedText(const DataTable& table, char separator, AppendValue append_value,
                          UserInterface* ui) {
  std::string text;
  size_t estimate = 0;
  for (int c = 0; c < table.ColumnCount(); ++c) estimate += table.ColumnName(c).size() + 3;
  if (table.RowCount() > 0) {
    // Sizing the text from the first rows avoids copying it over and over while it grows.
    const size_t sample = std::min<size_t>(table.RowCount(), 100);
    size_t sample_bytes = 0;
    for (size_t row = 0; row < sample; ++row) {
      for (int c = 0; c < table.ColumnCount(); ++c) sample_bytes += table.Value(row, c).size() + 3;
    }
    estimate += sample_bytes / sample * table.RowCount() + sample_bytes / sample * 2;
  }
  text.reserve(estimate);
  for (int c = 0; c < table.ColumnCount(); ++c) {
    if (c > 0) text += separator;
    append_value(text, table.ColumnName(c));
  }
  text += "\r\n";
  const size_t total = table.RowCount();
  int shown_percent = -1;
  for (size_t row = 0; row < total; ++row) {
    for (int c = 0; c < table.ColumnCount(); ++c) {
      if (c > 0) text += separator;
      append_value(text, table.Value(row, c));
    }
    text += "\r\n";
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
  return text;
}

bool IsLaterFormat(const std::string& extension) {
  static const char* const kLater[] = {".doc", ".xls", ".html", ".rtf", ".dif", ".dbf",
                                       ".slk", ".mdb", ".xml",  ".wks", ".pdf"};
  return std::find(std::begin(kLater), std::end(kLater), extension) != std::end(kLater);
}

}  // namespace

std::string TabDelimitedText(const DataTable& table) {
  return DelimitedText(table, '\t', AppendTabValue, nullptr);
}

std::string CommaDelimitedText(const DataTable& table) {
  return DelimitedText(table, ',', AppendQuotedValue, nullptr);
}

void ExportDataTable(Workspace& workspace, const std::string& path) {
  UserInterface* ui = workspace.ui;
  ui->ShowStatus("Preparing export...");
  try {
    DataTable& table = workspace.table;
    if (workspace.summary_rows) {
      // The two summary rows are the table's last two rows.
      for (int i = 0; i < 2 && table.RowCount() > 0; ++i) table.DeleteRow(table.RowCount() - 1);
      workspace.summary_rows = false;
    }
    const std::string extension = LowerExtension(path);
    if (extension == ".txt") {
      SaveTextFile(DelimitedText(table, '\t', AppendTabValue, ui), path);
    } else if (extension == ".csv") {
      SaveTextFile(DelimitedText(table, ',', AppendQuotedValue, ui), path);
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
