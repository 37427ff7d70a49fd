// What the writers of the data table share: the progress text, the ways to write a file so that
// a failed export never replaces a good one, and the conversions of the table's Windows-1252
// bytes for the formats that store Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/file_utils.h"

namespace vexlode {

class DataTable;
class UserInterface;

// "Exporting record 50 of 200,  25% done..."
std::string ExportProgressText(size_t current, size_t total);

// Shows the progress text of a writer in the status bar: once per percent and for the last
// record, since a text per record would cost more than the export itself on large tables.
class ExportProgress {
 public:
  ExportProgress(UserInterface* ui, size_t total) : ui_(ui), total_(total) {}
  // `current` is the number of records written so far (1-based).
  void Record(size_t current) {
    if (ui_ != nullptr && (current >= next_ || current == total_)) Show(current);
  }
  size_t total() const { return total_; }
  UserInterface* ui() const { return ui_; }
  // Which columns hold a numeric field's values. It travels with the progress, which every
  // writer takes, so that the formats with typed cells (".xlsx", ".sqlite") can write those
  // values as numbers; the other formats write every value as text.
  void SetNumericColumns(std::vector<bool> numeric) { numeric_ = std::move(numeric); }
  bool IsNumericColumn(int column) const {
    return column >= 0 && static_cast<size_t>(column) < numeric_.size() &&
           numeric_[static_cast<size_t>(column)];
  }

 private:
  void Show(size_t current);
  UserInterface* ui_;
  size_t total_;
  size_t next_ = 0;
  std::vector<bool> numeric_;
};

// How a value of a numeric column goes into a typed cell. The thousands separators of the
// program's number format are left out and its decimal separator read as such, so "1,234.50"
// is the number 1234.5; an empty value (or one of blanks) is no value at all; anything else
// that is not a decimal number ("$12", "4D2", "n/a") stays the text it is, since a cell that
// silently became 0 would lose it.
struct TypedValue {
  enum Kind { kEmpty, kInteger, kReal, kText } kind = kText;
  // For kInteger, a whole number written without a fraction or an exponent, of at most 18 digits.
  int64_t integer = 0;
  // For kInteger and kReal.
  double real = 0;
  // Whether `real` holds every digit of the value: false beyond 15 significant digits (a long
  // account number), where a floating cell would change the figures.
  bool exact = false;
};
TypedValue ReadTypedValue(std::string_view value);

// A text file written in pieces: the text gathers in a buffer that goes to the temporary file
// beside `path` whenever it grows past a megabyte; Commit renames the file into place.
class ExportTextFile {
 public:
  explicit ExportTextFile(const std::string& path) : writer_(path) { buffer_.reserve(kChunk * 2); }
  std::string& buffer() { return buffer_; }
  // Hands the buffer to the file when it is large enough; call once per record.
  void MaybeFlush() {
    if (buffer_.size() >= kChunk) Flush();
  }
  void Commit();

 private:
  static constexpr size_t kChunk = 1 << 20;
  void Flush();
  AtomicFileWriter writer_;
  std::string buffer_;
};

// For a library that writes to a path itself: the file it is to write, made and put in place as
// every other output (AtomicFileWriter with a real file). Commit puts it in place.
class LibraryOutputFile {
 public:
  LibraryOutputFile(const std::string& path, const std::string& suffix)
      : writer_(path, RealFileOptions(suffix)) {}
  const std::string& temporary() const { return writer_.temporary_path(); }
  void Commit() { writer_.Commit(); }

 private:
  AtomicFileWriter writer_;
};

// Calls `emit` with each character of `text`, every line break (CR LF, CR or LF) folded into one
// blank: for the formats whose values must stay on one line of the file.
template <typename Emit>
void ForEachCharOnOneLine(std::string_view text, Emit emit) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r') {
      emit(' ');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      emit(ch == '\n' ? ' ' : ch);
    }
  }
}

// Appends the Windows-1252 bytes of `text` as UTF-8.
void AppendUtf8(std::string& out, std::string_view text);
std::string ToUtf8(std::string_view text);

// The writers, one per format. Each writes every column of `table` in table order and reports
// to `progress`; each throws VexlodeError naming `path` when it cannot write the file.
void WriteHtmlFile(const DataTable& table, const std::string& path, ExportProgress& progress);
void WriteRtfFile(const DataTable& table, const std::string& path, ExportProgress& progress);
void WriteDifFile(const DataTable& table, const std::string& path, ExportProgress& progress);
// The field names of the ".dbf" format: cut to 10 characters, unique without regard to case.
std::vector<std::string> DbfFieldNames(const DataTable& table);
void WriteDbfFile(const DataTable& table, const std::string& path, ExportProgress& progress);
void WriteSlkFile(const DataTable& table, const std::string& path, ExportProgress& progress);
void WriteXmlFile(const DataTable& table, const std::string& path, ExportProgress& progress);
void WriteWksFile(const DataTable& table, const std::string& path, ExportProgress& progress);
void WritePdfFile(const DataTable& table, const std::string& path, ExportProgress& progress);
void WriteXlsxFile(const DataTable& table, const std::string& path, ExportProgress& progress);
void WriteSqliteFile(const DataTable& table, const std::string& path, ExportProgress& progress);

}  // namespace vexlode
