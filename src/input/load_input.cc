#include "input/load_input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "input/dbf_reader.h"
#include "input/doc_reader.h"
#include "input/import_sink.h"
#include "input/isolated_reader.h"
#include "input/mdb_reader.h"
#include "input/pdf_input.h"
#include "input/sheet_xml_reader.h"
#include "input/wks_reader.h"
#include "input/xls_reader.h"
#include "project/workspace.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/line_file.h"
#include "util/mapped_file.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// Lotus 1-2-3 worksheets: releases 1 and 2 are read, the later releases refused by name.
bool IsLotusExtension(const std::string& extension) {
  return extension == ".wks" || extension == ".wk1" || extension == ".wk3" || extension == ".wk4";
}

bool IsImportExtension(const std::string& extension) {
  return extension == ".xls" || extension == ".dbf" || IsLotusExtension(extension) ||
         extension == ".mdb" || extension == ".doc" || extension == ".xlsx" || extension == ".ods";
}

// A line break inside a value would split its row over two input lines; it becomes a blank.
std::string_view OneLine(std::string_view value, std::string& scratch) {
  bool plain = true;
  for (char c : value) plain &= c != '\r' && c != '\n';
  if (plain) return value;
  scratch.assign(value);
  ReplaceAll(scratch, "\r\n", " ");
  for (char& c : scratch) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return scratch;
}

// The tabular sources name the import table's columns: one text column of width 1024 per source
// column. Each row becomes an input line as it comes: its values in column order, each cut to its
// column's width, joined by the project's ImportDelimiter. In a batch run the lines go to a
// scratch file that the input then reads mapped, as it reads a text report.
class ImportTableSink : public ImportSink {
 public:
  explicit ImportTableSink(Workspace& workspace)
      : workspace_(workspace), table_(workspace.import_table) {
    if (workspace.map_input) spill_ = std::make_unique<LineFileWriter>();
  }
  void SetColumns(const std::vector<std::string>& names) override {
    table_.ClearColumns();
    for (size_t i = 0; i < names.size(); ++i) {
      std::string name = names[i].empty() ? "Field" + std::to_string(i + 1) : names[i];
      // Two source columns of one name (without regard to case) both get a column.
      if (!table_.AddColumn(name, kWidth)) {
        table_.AddColumn(name + "_" + std::to_string(i + 1), kWidth);
      }
    }
  }
  void AddRow(const std::vector<std::string>& values) override {
    const std::string& delimiter = workspace_.project.ImportDelimiter;
    const size_t columns = static_cast<size_t>(table_.ColumnCount());
    line_.clear();
    for (size_t c = 0; c < columns; ++c) {
      if (c > 0) line_ += delimiter;
      if (c < values.size()) line_ += OneLine(values[c], scratch_).substr(0, kWidth);
    }
    if (spill_) {
      spill_->Add(line_);
    } else {
      workspace_.input.Add(line_);
    }
  }
  // The lines of the rows to come get their room at once: each is the values, the delimiters
  // between the table's columns and a line break.
  void ExpectRows(size_t rows, size_t value_bytes) override {
    if (spill_) return;
    const size_t columns = static_cast<size_t>(std::max(table_.ColumnCount(), 1));
    const size_t delimiter = workspace_.project.ImportDelimiter.size();
    workspace_.input.Reserve(rows, value_bytes + rows * ((columns - 1) * delimiter + 2));
  }
  // The input holds every line made so far.
  void Finish() {
    if (spill_) spill_->Finish(workspace_.input);
  }

 private:
  static constexpr size_t kWidth = 1024;
  Workspace& workspace_;
  DataTable& table_;
  std::unique_ptr<LineFileWriter> spill_;
  std::string line_;
  std::string scratch_;
};

// A document's rows differ in length (a paragraph is one value, a table row has its cells), so
// they become lines at once rather than rows of one table shape.
class LineSink : public ImportSink {
 public:
  LineSink(LineList& lines, const std::string& delimiter) : lines_(lines), delimiter_(delimiter) {}
  void SetColumns(const std::vector<std::string>&) override {}
  void AddRow(const std::vector<std::string>& values) override {
    line_.clear();
    for (size_t c = 0; c < values.size(); ++c) {
      if (c > 0) line_ += delimiter_;
      line_ += OneLine(values[c], scratch_);
    }
    lines_.Add(line_);
  }

 private:
  LineList& lines_;
  const std::string& delimiter_;
  std::string line_;
  std::string scratch_;
};

// The size of the file, for the limits of its reader.
size_t FileSize(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<size_t>(size);
}

// Access databases are read by a library that may crash on a damaged file: in a child process.
void ReadMdbIsolated(const std::string& path, const std::string& table, ImportSink& sink) {
  ReadIsolated([&](ImportSink& child_sink) { ReadMdb(path, table, child_sink); }, sink,
               IsolatedReaderMemory(FileSize(path)), kIsolatedReaderSeconds);
}

// The lines of a PDF file, read in a child process as well.
class LineListSink : public ImportSink {
 public:
  explicit LineListSink(LineList& lines) : lines_(lines) {}
  void SetColumns(const std::vector<std::string>&) override {}
  void AddRow(const std::vector<std::string>& values) override {
    lines_.Add(values.empty() ? std::string_view() : std::string_view(values[0]));
  }

 private:
  LineList& lines_;
};

void LoadPdfIsolated(const std::string& path, const std::string& delimiter, LineList& lines,
                     bool layout) {
  LineListSink sink(lines);
  ReadIsolated(
      [&](ImportSink& child_sink) {
        LineList read;
        auto hand_over = [&] {
          for (size_t i = 0; i < read.size(); ++i) child_sink.AddRow({std::string(read[i])});
        };
        try {
          LoadPdfFile(path, delimiter, read, layout);
        } catch (...) {
          hand_over();
          throw;
        }
        hand_over();
      },
      sink, IsolatedReaderMemory(FileSize(path)), kIsolatedReaderSeconds);
}

// Whether `start`, the first bytes of a file, can begin a file of the kind its extension names.
// A file that cannot is refused from them, by its reader, before the rest is read: a huge file of
// the wrong kind costs nothing.
bool StartFits(std::string_view start, const std::string& extension) {
  if (extension == ".doc") {
    return start.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  }
  if (IsLotusExtension(extension)) {
    return start.size() >= 6 && start.substr(0, 2) == std::string_view("\0\0", 2);
  }
  return true;
}

// An import file's bytes: mapped where the system allows, so that they are not copied.
struct ImportFile {
  std::unique_ptr<MappedFile> mapped;
  std::string text;
  std::string_view bytes() const { return mapped ? mapped->text() : std::string_view(text); }
};

ImportFile ReadImportFile(const std::string& path, const std::string& extension, ImportSink& sink) {
  ImportFile file;
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    char start[8] = {};
    std::ifstream stream(path, std::ios::binary);
    stream.read(start, sizeof start);
    const std::string_view first(start, static_cast<size_t>(stream.gcount()));
    if (stream.gcount() > 0 && !StartFits(first, extension)) {
      // The reader's own check of these bytes says what the file is instead.
      if (extension == ".doc") ReadDocData(first, sink);
      if (IsLotusExtension(extension)) ReadWksData(first, sink);
    }
  }
  file.text = LoadTextFile(path, nullptr, &file.mapped);
  return file;
}

void Import(Workspace& workspace, const std::string& path, const std::string& extension,
            const std::string& table) {
  if (extension == ".doc") {
    LineSink sink(workspace.input, workspace.project.ImportDelimiter);
    ReadDocData(ReadImportFile(path, extension, sink).bytes(), sink);
    return;
  }
  ImportTableSink sink(workspace);
  try {
    if (extension == ".xls") {
      ReadXls(path, sink);
    } else if (extension == ".dbf") {
      ReadDbf(path, sink);
    } else if (extension == ".mdb") {
      ReadMdbIsolated(path, table, sink);
    } else if (IsLotusExtension(extension)) {
      ReadWksData(ReadImportFile(path, extension, sink).bytes(), sink);
    } else if (extension == ".xlsx") {
      ReadXlsx(path, sink);
    } else {
      ReadOds(path, sink);
    }
  } catch (...) {
    sink.Finish();  // the rows read before the fault stay in the buffer
    throw;
  }
  sink.Finish();
}

// The whole file; a file that another program kept locked is a failed load, not an empty report.
std::string ReadWhole(const std::string& path, std::unique_ptr<MappedFile>* mapped = nullptr) {
  bool locked = false;
  std::string text = LoadTextFile(path, &locked, mapped);
  if (locked) {
    throw VexlodeError("Cannot read " + path +
                       ": another program kept it locked for 15 seconds, so nothing was read");
  }
  return text;
}

// `path` is the file to read and `name` the input name it came from: the same, or the file and
// the ":table" chosen from it.
void ReadFile(Workspace& workspace, const std::string& path, const std::string& name,
              const std::string& table) {
  const std::string extension = LowerExtension(path);
  if (extension == ".pdf") {
    const int32_t reading = workspace.pdf_reading_override >= 0 ? workspace.pdf_reading_override
                                                                : workspace.project.PdfReading;
    LoadPdfIsolated(path, workspace.project.ImportDelimiter, workspace.input,
                    reading == kPdfLayout);
  } else if (extension == ".xml") {
    std::string text = ReadWhole(path);
    ReplaceAll(text, "><", ">\r\n<");
    workspace.input.SetText(std::move(text));
  } else if (IsImportExtension(extension)) {
    try {
      Import(workspace, path, extension, table);
    } catch (const VexlodeError& error) {
      const std::string message = error.what();
      if (message.rfind("Error reading from ", 0) == 0) throw;
      throw VexlodeError("Cannot import " + name + ": " + message);
    } catch (const std::bad_alloc&) {
      throw VexlodeError("Cannot import " + name + ": there is not enough memory to read it");
    }
  } else if (workspace.map_input) {
    std::unique_ptr<MappedFile> mapped;
    std::string text = ReadWhole(path, &mapped);
    if (mapped) {
      workspace.input.SetText(std::move(mapped));
    } else {
      workspace.input.SetText(std::move(text));
    }
  } else {
    workspace.input.SetText(ReadWhole(path));
  }
}

// "orders.mdb:Order Details": the database file and the table chosen from it, when the file
// exists.
bool SplitTableSuffix(const std::string& name, std::string& file, std::string& table) {
  return SplitDatabaseTable(name, file, table) && FileExists(file);
}

}  // namespace

std::vector<std::string> ListImportTables(const std::string& path) {
  if (LowerExtension(path) != ".mdb" || !FileExists(path)) return {};
  struct Names : ImportSink {
    void SetColumns(const std::vector<std::string>&) override {}
    void AddRow(const std::vector<std::string>& values) override { names = values; }
    std::vector<std::string> names;
  } names;
  try {
    ReadIsolated([&](ImportSink& sink) { sink.AddRow(ListMdbTables(path)); }, names,
                 IsolatedReaderMemory(FileSize(path)), kIsolatedReaderSeconds);
  } catch (const VexlodeError& error) {
    throw VexlodeError("Cannot import " + path + ": " + error.what());
  }
  return names.names;
}

void LoadInput(Workspace& workspace, const std::string& path) {
  workspace.input.Clear();
  workspace.input_failed = false;
  workspace.input_path.clear();
  // The file itself first: a file may have a ":" in its name.
  std::string file = path, table;
  if (!InputFileExists(path) && !SplitTableSuffix(path, file, table)) return;
  workspace.input_path = path;
  workspace.ui->ShowStatus("Importing " + path + "...");
  workspace.import_table.Reset();
  try {
    ReadFile(workspace, file, path, table);
  } catch (...) {
    workspace.input_failed = true;
    workspace.ui->ShowStatus("");
    throw;
  }
  workspace.ui->ShowStatus("");
}

std::string ReportNameFor(const std::string& input_path, const std::string& project_file) {
  const std::string path = AbsolutePath(input_path);
  if (!project_file.empty() &&
      EqualsIgnoreCase(FolderOf(path), FolderOf(AbsolutePath(project_file)))) {
    return FileNameOf(path);
  }
  return path;
}

}  // namespace vexlode
