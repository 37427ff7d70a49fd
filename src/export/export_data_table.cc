#include "export/export_data_table.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "export/export_writer.h"
#include "export/office_writers.h"
#include "project/workspace.h"
#include "table/summaries.h"
#include "table/table_structure.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// Whether a value goes into a tab-delimited file as it is. Every byte is looked at, without a
// branch per byte: the compiler then tests 16 or 32 bytes a step, and almost every value is plain.
bool PlainTabValue(std::string_view value) {
  unsigned special = 0;
  for (char c : value) {
    special |= static_cast<unsigned>((c == '\t') | (c == '\r') | (c == '\n') | (c == '"'));
  }
  return special == 0;
}

// A tab-delimited file has no quoting of its own, so a tab or a line break inside a value would
// shift the record's columns or split the record. Such a value, and one holding a quote (which
// readers would take as the start of a quoted value), is put in double quotes with its own quotes
// doubled, which is how tab-delimited readers take it back.
void AppendTabValue(std::string& out, std::string_view value) {
  if (PlainTabValue(value)) {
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

// The tab-delimited value writer as a type of its own, so that whole rows of it can be written
// by the faster AppendWholeRows below: a plain value goes in as it is.
struct TabValue {
  static constexpr bool kQuoted = false;
  static bool Plain(std::string_view value) { return PlainTabValue(value); }
  void operator()(std::string& out, std::string_view value) const { AppendTabValue(out, value); }
};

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

// The comma-delimited value writer as a type of its own, for the faster AppendWholeRows below: a
// value without a quote goes in between two quotes.
struct QuotedValue {
  static constexpr bool kQuoted = true;
  static bool Plain(std::string_view value) {
    return value.empty() || std::memchr(value.data(), '"', value.size()) == nullptr;
  }
  void operator()(std::string& out, std::string_view value) const { AppendQuotedValue(out, value); }
};

// Appends the column titles as the first line.
template <typename AppendValue>
void AppendTitles(const DataTable& table, char separator, AppendValue append_value,
                  std::string& out) {
  for (int c = 0; c < table.ColumnCount(); ++c) {
    if (c > 0) out += separator;
    append_value(out, table.ColumnName(c));
  }
  out += "\r\n";
}

// A walk through the rows asks for the characters of the row this far ahead.
constexpr size_t kRowsAhead = 16;

// Room for one row's values, left unset: RowValues fills as many as the table has columns, and
// clearing room for all 256 at every call (one call a row, for a small table) would cost more
// than reading a short row.
struct RowRoom {
  RowRoom() {}
  union {
    std::string_view values[DataTable::kMaxColumns];
  };
};

// Appends rows [begin, end) of `table` to `out`.
template <typename AppendValue>
void AppendRows(const DataTable& table, char separator, AppendValue append_value, size_t begin,
                size_t end, std::string& out) {
  const int columns = table.ColumnCount();
  RowRoom room;
  std::string_view* const values = room.values;
  for (size_t row = begin; row < end; ++row) {
    if (row + kRowsAhead < end) table.PrefetchRow(row + kRowsAhead);
    table.RowValues(row, values);
    for (int c = 0; c < columns; ++c) {
      if (c > 0) out += separator;
      append_value(out, values[c]);
    }
    out += "\r\n";
  }
}

// The data file's two everyday forms, tab- and comma-delimited: a row's bytes are made room for
// at once and copied in, since appending value by value costs more than the copying. A row with
// a value that is not plain (one that needs quotes in a tab-delimited file, one holding a quote,
// which is doubled, in a comma-delimited one) goes the way of every other format.
template <typename Value>
void AppendWholeRows(const DataTable& table, char separator, Value append_value, size_t begin,
                     size_t end, std::string& out) {
  const int columns = table.ColumnCount();
  const size_t quotes = Value::kQuoted ? 2 : 0;
  RowRoom room;
  std::string_view* const values = room.values;
  for (size_t row = begin; row < end; ++row) {
    if (row + kRowsAhead < end) table.PrefetchRow(row + kRowsAhead);
    table.RowValues(row, values);
    // separators, CR LF, the quotes around each value
    size_t length = (columns > 0 ? static_cast<size_t>(columns) - 1 : 0) + 2 +
                    quotes * static_cast<size_t>(columns);
    bool plain = true;
    for (int c = 0; c < columns; ++c) {
      const std::string_view value = values[c];
      length += value.size();
      plain = plain && Value::Plain(value);
    }
    if (!plain) {
      AppendRows<Value>(table, separator, append_value, row, row + 1, out);
      continue;
    }
    const size_t at = out.size();
    out.resize(at + length);
    char* to = out.data() + at;
    for (int c = 0; c < columns; ++c) {
      if (c > 0) *to++ = separator;
      const std::string_view value = values[c];
      if (Value::kQuoted) *to++ = '"';
      if (!value.empty()) std::memcpy(to, value.data(), value.size());
      to += value.size();
      if (Value::kQuoted) *to++ = '"';
    }
    to[0] = '\r';
    to[1] = '\n';
  }
}

void AppendRows(const DataTable& table, char separator, TabValue append_value, size_t begin,
                size_t end, std::string& out) {
  AppendWholeRows(table, separator, append_value, begin, end, out);
}

void AppendRows(const DataTable& table, char separator, QuotedValue append_value, size_t begin,
                size_t end, std::string& out) {
  AppendWholeRows(table, separator, append_value, begin, end, out);
}

// Writes the titles and every row into `buffer`, handing it to `flush` whenever it holds more
// than `flush_at` bytes and once at the end; the big exports never exist whole in memory.
template <typename AppendValue, typename Flush>
void WriteDelimited(const DataTable& table, char separator, AppendValue append_value,
                    ExportProgress* progress, std::string& buffer, size_t flush_at, Flush flush) {
  AppendTitles(table, separator, append_value, buffer);
  const size_t total = table.RowCount();
  for (size_t row = 0; row < total; ++row) {
    AppendRows(table, separator, append_value, row, row + 1, buffer);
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

// A big table is written in blocks of rows: a helper thread makes the odd blocks while this
// thread makes the even ones and writes every block in order, so formatting takes two cores and
// the file is the same byte for byte. The helper keeps at most two blocks ready ahead.
template <typename AppendValue>
void SaveRowsOnTwoCores(const DataTable& table, char separator, AppendValue append_value,
                        ExportProgress& progress, AtomicFileWriter& writer, std::string& own) {
  constexpr size_t kBlockRows = 4096;  // about 250 KB of text: three such blocks are little memory
  const size_t rows = table.RowCount();
  const size_t blocks = (rows + kBlockRows - 1) / kBlockRows;
  std::string ready[2];  // the helper's blocks 1, 5, 9... in ready[0], 3, 7, 11... in ready[1]
  // A block's text is made room for at once: growing it step by step would touch fresh memory
  // page by page at every step.
  constexpr size_t kBlockRoom = size_t{1} << 20;
  own.reserve(own.size() + kBlockRoom);
  for (std::string& block : ready) block.reserve(kBlockRoom);
  std::mutex mutex;
  std::condition_variable changed;
  size_t made = 0;   // odd blocks the helper has finished
  size_t taken = 0;  // odd blocks this thread has written
  bool stop = false;
  std::exception_ptr failure;
  std::thread helper([&] {
    try {
      for (size_t block = 1, n = 0; block < blocks; block += 2, ++n) {
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stop || n < taken + 2; });
          if (stop) return;
        }
        std::string& out = ready[n % 2];
        out.clear();
        AppendRows(table, separator, append_value, block * kBlockRows,
                   std::min(rows, (block + 1) * kBlockRows), out);
        std::lock_guard<std::mutex> lock(mutex);
        made = n + 1;
        changed.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      failure = std::current_exception();
      changed.notify_all();
    }
  });
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      changed.notify_all();
    }
    helper.join();
  };
  try {
    for (size_t block = 0; block < blocks; ++block) {
      const size_t end = std::min(rows, (block + 1) * kBlockRows);
      if (block % 2 == 0) {
        AppendRows(table, separator, append_value, block * kBlockRows, end, own);
        writer.Write(own);
        own.clear();
      } else {
        const size_t n = block / 2;
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return made > n || failure; });
          if (failure) std::rethrow_exception(failure);
        }
        writer.Write(ready[n % 2]);
        std::lock_guard<std::mutex> lock(mutex);
        taken = n + 1;
        changed.notify_all();
      }
      progress.Record(end);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

template <typename AppendValue>
void SaveDelimited(const DataTable& table, char separator, AppendValue append_value,
                   ExportProgress& progress, const std::string& path) {
  constexpr size_t kChunk = 1 << 20;
  constexpr size_t kWorthTwoCores = 3 * 4096;
  AtomicFileWriter writer(path);
  std::string buffer;
  if (table.RowCount() >= kWorthTwoCores && std::thread::hardware_concurrency() >= 2) {
    AppendTitles(table, separator, append_value, buffer);
    SaveRowsOnTwoCores(table, separator, append_value, progress, writer, buffer);
  } else {
    buffer.reserve(kChunk + 64 * 1024);
    WriteDelimited(table, separator, append_value, &progress, buffer, kChunk,
                   [&writer](std::string& chunk) { writer.Write(chunk); });
  }
  writer.Commit();
}

// The value writers go in as lambdas or types rather than function pointers, so that each is
// inlined into the loop over the rows instead of being called through a pointer for every value.
void WriteTxtFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  SaveDelimited(table, '\t', TabValue{}, progress, path);
}

void WriteCsvFile(const DataTable& table, const std::string& path, ExportProgress& progress) {
  SaveDelimited(table, ',', QuotedValue{}, progress, path);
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
  return DelimitedText(table, '\t', TabValue{});
}

std::string CommaDelimitedText(const DataTable& table) {
  return DelimitedText(table, ',', QuotedValue{});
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

bool IsExportFormatName(const std::string& name) {
  const std::string extension = "." + LowerCase(name);
  for (const ExportFormat& candidate : kFormats) {
    if (extension == candidate.extension) return true;
  }
  return false;
}

void ExportDataTable(Workspace& workspace, const std::string& path, const std::string& format) {
  UserInterface* ui = workspace.ui;
  ui->ShowStatus("Preparing export...");
  try {
    RemoveSummaryRows(workspace);
    const DataTable& table = workspace.table;
    const std::string extension = format.empty() ? LowerExtension(path) : LowerCase(format);
    const ExportFormat* writer = nullptr;
    for (const ExportFormat& candidate : kFormats) {
      if (extension == candidate.extension) writer = &candidate;
    }
    if (writer == nullptr) {
      std::string known;
      for (const ExportFormat& candidate : kFormats) {
        known += known.empty() ? "" : ", ";
        known += candidate.extension;
      }
      const std::string reason =
          extension.empty() ? "the file name has no extension"
                            : "the extension \"" + extension + "\" selects no export format";
      throw VexlodeError("Cannot export to " + path + ": " + reason + " (" + known +
                         "; for a name without one, put the format before it: csv:" + path + ")");
    }
    ExportProgress progress(ui, table.ColumnCount() > 0 ? table.RowCount() : 0);
    progress.SetNumericColumns(NumericColumns(workspace));
    writer->writer(table, path, progress);
  } catch (...) {
    ui->ShowStatus("");
    throw;
  }
  ui->ShowStatus("");
}

}  // namespace vexlode
