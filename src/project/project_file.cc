/*
 * Saves and loads a project as a text file with one value per CRLF-terminated line, in one fixed
 * order that ProjectFileText writes and ReadProject reads back field for field. Line breaks in
 * single-line texts are blanked and multi-line texts are escaped, so each value stays on its own
 * line. The traps are followed by the table section, and that by optional key=value settings.
 * Reader consumes lines in order and throws VexlodeError naming the line. ReadProject parses into
 * a copy, only then replaces the workspace's project and table, and then loads the input report.
 */
#include "project/project_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "input/load_input.h"
#include "project/workspace.h"
#include "table/summaries.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/line_list.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// Single-line values come from one-line editors; a stray line break would end the file line and
// shift every later value, so it is written as a blank.
std::string SingleLine(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return result;
}

class Writer {
 public:
  void Text(std::string_view value) { Line(SingleLine(value)); }
  // EscapeLineBreaks keeps a multi-line value on one file line, and Reader::Multi reverses it with
  // UnescapeLineBreaks.
  void Multi(std::string_view value) { Line(EscapeLineBreaks(value)); }
  void Int(int32_t value) { Line(std::to_string(value)); }
  void Bool(bool value) { Line(value ? "1" : "0"); }
  void Line(std::string_view line) {
    out_.append(line);
    // Every line ends in CRLF, the last one included.
    out_.append("\r\n");
  }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Consumes the file's lines from the front and names the place of any failure.
class Reader {
 public:
  // Only references are kept, so the path and the lines must outlive the reader.
  Reader(const std::string& path, const LineList& lines) : path_(path), lines_(lines) {}

  std::string Text(const char* what) { return std::string(Next(what)); }
  std::string Multi(const char* what) { return UnescapeLineBreaks(Next(what)); }
  int32_t Int(const char* what) {
    std::string_view line = Next(what);
    int32_t value = 0;
    // Fail is [[noreturn]], so value is only returned after a successful parse.
    if (!ParseInt32(line, value)) Fail(what, "an integer", line);
    return value;
  }
  // An integer that must lie between `low` and `high` to mean anything.
  int32_t Int(const char* what, int32_t low, int32_t high) {
    std::string_view line = Next(what);
    int32_t value = 0;
    if (!ParseInt32(line, value) || value < low || value > high) {
      Fail(what, ("an integer from " + std::to_string(low) + " to " + std::to_string(high)).c_str(),
           line);
    }
    return value;
  }
  bool Bool(const char* what) {
    std::string_view line = Next(what);
    int32_t value = 0;
    if (!ParseInt32(line, value)) Fail(what, "0 or 1", line);
    // Any integer ParseInt32 accepts is taken: 2 reads as true, as 1 does.
    return value != 0;
  }
  int32_t Count(const char* what, int32_t limit) {
    std::string_view line = Next(what);
    int32_t value = 0;
    // Negative counts and counts over the limit are refused, so a count of 200 traps fails against
    // 129 before any loop runs.
    if (!ParseInt32(line, value) || value < 0 || value > limit) {
      Fail(what, ("a count from 0 to " + std::to_string(limit)).c_str(), line);
    }
    return value;
  }
  size_t LinesLeft() const { return lines_.size() - position_; }
  // Skip stops at the end of the lines instead of passing it.
  void Skip(size_t count) { position_ += std::min(count, LinesLeft()); }
  size_t position() const { return position_; }
  void Back() { --position_; }

  [[noreturn]] void FailWith(const std::string& problem) {
    // The line number given is position_, the count of lines consumed so far.
    throw VexlodeError("Cannot read project file " + path_ + ": line " +
                       std::to_string(position_) + ": " + problem + ".");
  }

  [[noreturn]] void Fail(const char* what, const char* expected, std::string_view found) {
    std::string shown = MessageExcerpt(found, 40);
    throw VexlodeError("Cannot read project file " + path_ + ": line " +
                       std::to_string(position_) + " should hold " + what + " (" + expected +
                       ") but holds \"" + shown + "\".");
  }

 private:
  std::string_view Next(const char* what) {
    if (position_ >= lines_.size()) {
      // position_ + 1 is the 1-based number of the missing line.
      throw VexlodeError("Cannot read project file " + path_ + ": the file ends at line " +
                         std::to_string(position_ + 1) + ", where " + what + " was expected.");
    }
    return lines_[position_++];
  }


  const std::string& path_;
  const LineList& lines_;
  size_t position_ = 0;
};

// The version line: a decimal number with "." as the point, whatever the locale says.
bool ParseVersion(std::string_view line, double& version) {
  if (line.empty()) return false;
  // from_chars ignores the locale, and the end check refuses "1.2x" or "1.2 " as a version.
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), version);
  return error == std::errc() && end == line.data() + line.size();
}

void ReadField(Reader& in, TField& field, bool current_layout) {
  field.FieldName = in.Text("the field name");
  field.Line = in.Int("the field's line");
  field.Start = in.Int("the field's start");
  field.Length = in.Int("the field's length");
  field.Trim = in.Int("the field's trim option");
  field.Casing = in.Int("the field's case option");
  field.Numeric = in.Bool("the field's numeric flag");
  field.Hidden = in.Bool("the field's hidden flag");
  field.Group = in.Int("the field's group option");
  field.Sort = in.Int("the field's sort option");
  field.Fct = in.Int("the field's calculation");
  field.Where = in.Multi("the field's condition");
  field.Script = in.Text("the field's script");
  field.Remove = in.Multi("the characters to remove");
  field.Replace = in.Multi("the characters to replace");
  field.NumFormat = in.Multi("the numeric format");
  field.StrFormat = in.Multi("the string format");
  field._OR = in.Int("the field's OR condition");
  field.NewRecord = in.Int("the field's new-record option");
  // Files from before 1.2 lack the last five field lines, so those fields get the defaults below.
  if (current_layout) {
    // The width of the field's table column: no longer than the longest value a table holds.
    field.Size = in.Int("the field size", 0, static_cast<int32_t>(DataTable::kMaxValueLength));
    field.Pad = in.Int("the padding option");
    field.PadChar = in.Int("the padding character");
    field.LPart = in.Multi("the field's left part");
    field.RPart = in.Multi("the field's right part");
  } else {
    field.Size = kDefaultFieldSize;
    field.Pad = 0;
    field.PadChar = ' ';
    field.LPart.clear();
    field.RPart.clear();
  }
  // The record being read into may hold run-time values from the open project, so they are
  // cleared.
  field.HeaderValue.clear();
  field.FooterValue.clear();
}

void ReadTrap(Reader& in, TTrap& trap, bool current_layout) {
  trap.TrapName = in.Text("the trap name");
  trap.Pattern = in.Text("the trap line");
  trap.TrapLine = in.Int("the trap's sample line index");
  trap.SampleLines = in.Multi("the trap's sample lines");
  trap.Script = in.Text("the trap's script");
  trap.Kind = in.Int("the trap kind");
  trap.NewRecord = in.Bool("the trap's new-record flag");
  trap.Level = in.Int("the trap level");
  trap.CaseCompare = in.Bool("the case-compare flag");
  trap.RelativePos = in.Bool("the relative-position flag");
  // Fields past FieldCount are not read and keep whatever the copied project held.
  trap.FieldCount = in.Count("the field count", kMaxFields);
  for (int f = 0; f < trap.FieldCount; ++f) {
    ReadField(in, trap.Fields[static_cast<size_t>(f)], current_layout);
  }
}

// The key of the line after the table section that keeps how PDFs are read.
constexpr std::string_view kPdfReadingKey = "PdfReading=";

// Walks over a table section that is not loaded, to reach the lines after it. False when the
// section is not whole; what follows it is then not read.
bool SkipTable(Reader& in) {
  try {
    // The whole walk is wrapped so that a malformed section returns false instead of throwing, and
    // the project read so far is kept.
    const int32_t columns = in.Count("the table's column count", DataTable::kMaxColumns);
    for (int c = 0; c < columns; ++c) in.Text("a column name");
    const int32_t records =
        in.Count("the table's record count", std::numeric_limits<int32_t>::max());
    // Both counts fit in 32 bits, so their product fits in 64 bits; for example, 4 columns and
    // 1000 records need 4000 more lines.
    const uint64_t values = static_cast<uint64_t>(records) * static_cast<uint64_t>(columns);
    if (values > in.LinesLeft()) return false;
    in.Skip(static_cast<size_t>(values));
  } catch (const VexlodeError&) {
    return false;
  }
  return true;
}

// The settings kept after the table section, one "key=value" line each. Readers of the fixed
// layout ignore whatever follows the table section, so these lines change nothing for them; a
// line this program does not know is passed over too.
void ReadTrailingSettings(Reader& in, TProject& project) {
  while (in.LinesLeft() > 0) {
    const std::string line = in.Text("a setting");
    if (!line.starts_with(kPdfReadingKey)) continue;
    const std::string_view value = std::string_view(line).substr(kPdfReadingKey.size());
    // An unknown value leaves PdfReading as it was, and a later PdfReading line overrides an
    // earlier one.
    if (value == "layout") project.PdfReading = kPdfLayout;
    if (value == "drawn") project.PdfReading = kPdfDrawn;
  }
}

void ReadTable(Reader& in, const TProject& project, DataTable& table) {
  int32_t columns = in.Count("the table's column count", DataTable::kMaxColumns);
  std::vector<DataTable::Column> definitions;
  for (int c = 0; c < columns; ++c) {
    std::string name = in.Text("a column name");
    const TField* field = FindField(project, name);
    // Each column's width comes from the Size of the field with that name; a column with no
    // matching field gets kDefaultFieldSize.
    definitions.push_back({name, field != nullptr ? field->Size : kDefaultFieldSize});
  }
  table.ClearColumns();
  for (const auto& column : definitions) {
    // A column that AddColumn refuses fails the whole read, reported as a name used before.
    if (!table.AddColumn(column.name, column.width)) {
      in.Fail("a column name", "a name not used before", column.name);
    }
  }
  int32_t records = in.Count("the table's record count", std::numeric_limits<int32_t>::max());
  // Every value takes one line: a count the file cannot hold is refused before anything is
  // reserved for it.
  if (columns > 0 && static_cast<uint64_t>(records) * static_cast<uint64_t>(columns) > in.LinesLeft()) {
    in.FailWith("the table section declares " + std::to_string(records) +
                " records but the file ends before their values");
  }
  table.Reserve(static_cast<size_t>(records), 0);
  for (int r = 0; r < records; ++r) {
    size_t row = table.AppendRow();
    for (int c = 0; c < columns; ++c) table.SetValue(row, c, in.Multi("a table value"));
  }
  table.set_current_row(0);
}

}  // namespace

std::string ProjectFileText(Workspace& workspace) {
  // RemoveSummaryRows runs on the workspace first, so the table section is written from the table
  // it leaves.
  RemoveSummaryRows(workspace);
  const TProject& p = workspace.project;
  Writer out;
  // The version is always 1.2, so every file written has the current layout, with savedata, the
  // encodings and the five later field values.
  out.Line("1.2");
  out.Text(p.ReportName);
  out.Multi(p.Sample);
  out.Int(p.Pascal);
  out.Multi(p.UserSQL);
  out.Int(p.SQLOrder);
  out.Int(p.HeaderLines);
  out.Int(p.FooterLines);
  out.Int(p.LineCount);
  // The twelve bands go in this order, and ReadProject reads them back in the same order.
  for (const std::string* band :
       {&p.ReportPageHeader, &p.ReportHeader, &p.ReportGroupHeader, &p.ReportDetail,
        &p.ReportGroupFooter, &p.ReportFooter, &p.ReportPageFooter, &p.ExportHeader,
        &p.ExportGroupHeader, &p.ExportDetail, &p.ExportGroupFooter, &p.ExportFooter}) {
    out.Multi(*band);
  }
  out.Text(p.Init);
  out.Text(p.Shut);
  out.Multi(p.ScriptText);
  out.Text(p.Delimiters);
  out.Multi(p.ReportGroup);
  out.Multi(p.ExportGroup);
  out.Multi(p.ReportSQL);
  out.Multi(p.ExportSQL);
  out.Int(p.TableReformat);
  out.Multi(p.ImportDelimiter);
  out.Int(p.ExportLayout);
  out.Multi(p.ExportDelimiter);
  out.Bool(p.savedata);
  out.Int(p.Inputencoding);
  out.Int(p.outputencoding);
  // Only the used traps and fields are written; entries past the counts are not.
  out.Int(p.TrapCount);
  for (int t = 0; t < p.TrapCount; ++t) {
    const TTrap& trap = p.Traps[static_cast<size_t>(t)];
    out.Text(trap.TrapName);
    out.Text(trap.Pattern);
    out.Int(trap.TrapLine);
    out.Multi(trap.SampleLines);
    out.Text(trap.Script);
    out.Int(trap.Kind);
    out.Bool(trap.NewRecord);
    out.Int(trap.Level);
    out.Bool(trap.CaseCompare);
    out.Bool(trap.RelativePos);
    out.Int(trap.FieldCount);
    for (int f = 0; f < trap.FieldCount; ++f) {
      const TField& field = trap.Fields[static_cast<size_t>(f)];
      out.Text(field.FieldName);
      out.Int(field.Line);
      out.Int(field.Start);
      out.Int(field.Length);
      out.Int(field.Trim);
      out.Int(field.Casing);
      out.Bool(field.Numeric);
      out.Bool(field.Hidden);
      out.Int(field.Group);
      out.Int(field.Sort);
      out.Int(field.Fct);
      out.Multi(field.Where);
      out.Text(field.Script);
      out.Multi(field.Remove);
      out.Multi(field.Replace);
      out.Multi(field.NumFormat);
      out.Multi(field.StrFormat);
      out.Int(field._OR);
      out.Int(field.NewRecord);
      out.Int(field.Size);
      out.Int(field.Pad);
      out.Int(field.PadChar);
      out.Multi(field.LPart);
      out.Multi(field.RPart);
    }
  }
  const DataTable& table = workspace.table;
  // The table section is written whether or not savedata is set; a reader with savedata off walks
  // over it with SkipTable.
  out.Int(table.ColumnCount());
  for (int c = 0; c < table.ColumnCount(); ++c) out.Text(table.ColumnName(c));
  out.Int(static_cast<int32_t>(table.RowCount()));
  for (size_t r = 0; r < table.RowCount(); ++r) {
    for (int c = 0; c < table.ColumnCount(); ++c) out.Multi(table.Value(r, c));
  }
  // A project that reads PDFs as drawn writes exactly the fixed layout, as it always did.
  if (p.PdfReading == kPdfLayout) out.Line(std::string(kPdfReadingKey) + "layout");
  // out() returns a reference, so the text is moved out rather than copied.
  return std::move(out.out());
}

void WriteProject(Workspace& workspace, const std::string& path) {
  std::string text = ProjectFileText(workspace);
  SaveTextFile(text, path);
  // Saved is set only after SaveTextFile returns; if it throws, the project stays unsaved.
  workspace.project.Saved = true;
}

std::string FindInputReport(const std::string& project_path, const std::string& report) {
  if (report.empty()) return std::string();
  std::string stored_name = report;
  // A name stored with backslash folders keeps only its last part, so C:\Data\sales.txt is looked
  // for as sales.txt in the project's folder.
  size_t backslash = stored_name.rfind('\\');
  if (backslash != std::string::npos) stored_name = stored_name.substr(backslash + 1);
  std::string beside = ResolveFileName(FolderOf(project_path) + FileNameOf(stored_name));
  // An empty result from ResolveFileName means the report is not beside the project, so the stored
  // name is tried next.
  if (!beside.empty()) return beside;
  std::string stored = ResolveFileName(report);
  // When ResolveFileName finds nothing but InputFileExists accepts the name, the name is kept as
  // written.
  if (stored.empty() && InputFileExists(report)) stored = report;
  // A database with the table to read: the database is looked for as any report is.
  std::string file, table;
  if (stored.empty() && SplitDatabaseTable(report, file, table)) {
    // The database part is found by the same search, recursively, and the table name is put back
    // after a colon; if nothing is found, the result is empty.
    stored = FindInputReport(project_path, file);
    if (!stored.empty()) stored += ":" + table;
  }
  return stored;
}

void ReadProject(Workspace& workspace, const std::string& path) {
  LineList lines;
  std::string file_text = LoadTextFile(path);
  // Editors that save UTF-8 may put a byte-order mark before the version line.
  if (file_text.starts_with("\xEF\xBB\xBF")) file_text.erase(0, 3);
  lines.SetText(std::move(file_text));
  Reader in(path, lines);

  // Everything is read into fresh records first, so that a bad file leaves the open project whole.
  auto project = std::make_unique<TProject>(workspace.project);
  TProject& p = *project;
  double version = 0;
  std::string first = in.Text("the version or the report name");
  // A first line that is not a number is a report name: the file has no version line and is read
  // as version 0, with the old layout.
  if (ParseVersion(first, version)) {
    p.ReportName = in.Text("the report name");
  } else {
    version = 0;
    p.ReportName = first;
  }
  // "1.2" parses to the same double as the literal, so a file marked 1.2 reads with the current
  // layout.
  const bool current_layout = version >= 1.2;
  p.Sample = in.Multi("the sample data");
  p.Pascal = in.Int("the script syntax");
  p.UserSQL = in.Multi("the user query");
  p.SQLOrder = in.Int("the SQL processing order");
  p.HeaderLines = in.Int("the header line count");
  p.FooterLines = in.Int("the footer line count");
  p.LineCount = in.Int("the lines per page");
  p.ReportPageHeader = in.Multi("the report page header");
  p.ReportHeader = in.Multi("the report header");
  p.ReportGroupHeader = in.Multi("the report group header");
  p.ReportDetail = in.Multi("the report detail");
  p.ReportGroupFooter = in.Multi("the report group footer");
  p.ReportFooter = in.Multi("the report footer");
  p.ReportPageFooter = in.Multi("the report page footer");
  p.ExportHeader = in.Multi("the export header");
  p.ExportGroupHeader = in.Multi("the export group header");
  p.ExportDetail = in.Multi("the export detail");
  p.ExportGroupFooter = in.Multi("the export group footer");
  p.ExportFooter = in.Multi("the export footer");
  p.Init = in.Text("the initialization routine");
  p.Shut = in.Text("the shutdown routine");
  p.ScriptText = in.Multi("the script text");
  p.Delimiters = in.Text("the delimiters");
  p.ReportGroup = in.Multi("the report group fields");
  p.ExportGroup = in.Multi("the export group fields");
  p.ReportSQL = in.Multi("the report query");
  p.ExportSQL = in.Multi("the export query");
  p.TableReformat = in.Int("the reformat option");
  p.ImportDelimiter = in.Multi("the import delimiter");
  p.ExportLayout = in.Int("the export layout format");
  p.ExportDelimiter = in.Multi("the export delimiter");
  if (current_layout) {
    p.savedata = in.Bool("the save-table-data flag");
    p.Inputencoding = in.Int("the input encoding");
    p.outputencoding = in.Int("the output encoding");
  } else {
    // Older files have no lines for these values, so they get the defaults of a new project.
    p.savedata = true;
    p.Inputencoding = 0;
    p.outputencoding = 0;
  }
  p.TrapCount = in.Count("the trap count", kMaxTraps);
  for (int t = 0; t < p.TrapCount; ++t) {
    ReadTrap(in, p.Traps[static_cast<size_t>(t)], current_layout);
  }

  DataTable table;
  // The copy may carry the open project's reading mode, and a file without a PdfReading line must
  // read as drawn.
  p.PdfReading = kPdfDrawn;
  bool table_whole = true;
  if (p.savedata) {
    // A saved table section that is cut short throws here and fails the whole read, unlike the
    // skipped case.
    ReadTable(in, p, table);
  } else {
    table_whole = SkipTable(in);
  }
  // When the skipped section is not whole, the lines after it cannot be located, so no trailing
  // settings are read.
  if (table_whole) ReadTrailingSettings(in, p);

  // Only now, with the whole file parsed, are the workspace's project and table replaced; any
  // throw above leaves them as they were.
  workspace.project = std::move(p);
  workspace.table = std::move(table);
  workspace.summary_rows = false;
  workspace.project.Filename = path;
  workspace.project.Saved = true;

  // The report is looked for beside the project first, so that a project moved together with its
  // report still finds it; then where it was stored.
  const std::string& report = workspace.project.ReportName;
  // An empty result means the report was found nowhere, and LoadInput then gets the stored name as
  // it is.
  std::string input_path = FindInputReport(path, report);
  try {
    LoadInput(workspace, input_path.empty() ? report : input_path);
  } catch (const VexlodeError& error) {
    // A report that fails to load is shown as an error message; the project stays open and
    // ReadProject does not throw.
    workspace.ui->ShowMessage(MessageKind::kError, error.what());
  }
  // Saved is set again after LoadInput, so a freshly read project counts as saved whatever the
  // load did.
  workspace.project.Saved = true;
}

void NewProject(Workspace& workspace, int32_t pdf_reading) {
  ResetProject(workspace.project);
  // The reading mode is set after ResetProject, which leaves the default mode of a fresh project.
  workspace.project.PdfReading = pdf_reading;
  workspace.table.Reset();
  workspace.summary_rows = false;
  workspace.input.Clear();
  workspace.input_failed = false;
  workspace.project.Saved = true;
}

}  // namespace vexlode
