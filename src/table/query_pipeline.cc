#include "table/query_pipeline.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extract/number_format.h"
#include "project/workspace.h"
#include "sql/tvel_sql.h"
#include "table/internal_query.h"
#include "table/summaries.h"
#include "table/table_structure.h"
#include "util/error.h"
#include "util/memory_advice.h"
#include "util/text_utils.h"

namespace vexlode {

bool FillRecordSet(const DataTable& table, TvelRecordSet& set, size_t row_limit) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(table.ColumnCount()));
  for (int c = 0; c < table.ColumnCount(); ++c) names.push_back(table.ColumnName(c));
  set.SetColumns(std::move(names));
  // The values are places in the table's text: 8 bytes each, like the table's own cells.
  set.UseBaseText(table.Text());
  const size_t rows = std::min(table.RowCount(), row_limit);
  set.Reserve(rows, 0);
  std::vector<std::string_view> values(static_cast<size_t>(table.ColumnCount()));
  const std::vector<char> borrowed(values.size(), 1);
  for (size_t r = 0; r < rows; ++r) {
    for (int c = 0; c < table.ColumnCount(); ++c) values[static_cast<size_t>(c)] = table.Value(r, c);
    set.AppendRecord(std::span<const std::string_view>(values.data(), values.size()), &borrowed);
  }
  return true;
}

namespace {

// Hands `table` to the engine as record set `set` for good: the set takes the table's text and
// cells, and the table is left without rows. For a table that is dropped after the query.
bool MoveIntoRecordSet(DataTable& table, TvelRecordSet& set) {
  // Rows without columns hold nothing to take.
  if (table.ColumnCount() == 0) return FillRecordSet(table, set);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(table.ColumnCount()));
  for (int c = 0; c < table.ColumnCount(); ++c) names.push_back(table.ColumnName(c));
  set.SetColumns(std::move(names));
  std::string text;
  std::vector<uint64_t> cells;
  table.TakeRows(text, cells);
  return set.AdoptRows(std::move(text), std::move(cells));
}

// The destination column of each of the set's columns (by name), -1 where it has none.
void MapColumns(const TvelRecordSet& set, const DataTable& destination, std::vector<int>& mapping) {
  mapping.assign(static_cast<size_t>(set.ColumnCount()), -1);
  for (int c = 0; c < set.ColumnCount(); ++c) {
    mapping[static_cast<size_t>(c)] = destination.FindColumn(set.ColumnName(c));
  }
}

// Hands the results over when every value lies in the one table file text they share (a table
// read, filtered or sorted): the table takes that text and the values' places in it, and nothing
// is copied value by value. False, with `destination` untouched, when some value lies elsewhere.
bool HandOverResults(TvelSQL& engine, int count, DataTable& destination) {
  std::shared_ptr<TableText> text;
  size_t rows = 0;
  for (int p = 2; p <= count; ++p) {
    const TvelRecordSet* set = engine.RecordSet(p);
    if (set == nullptr || set->RecordCount() == 0) continue;
    if (set->BaseFileText() == nullptr) return false;
    if (text != nullptr && set->BaseFileText() != text) return false;
    text = set->BaseFileText();
    rows += static_cast<size_t>(set->RecordCount());
  }
  if (text == nullptr || destination.ColumnCount() == 0) return false;
  const size_t width = static_cast<size_t>(destination.ColumnCount());
  std::vector<uint64_t> widths(width);
  for (size_t c = 0; c < width; ++c) {
    widths[c] =
        std::min<uint64_t>(static_cast<uint64_t>(destination.ColumnWidth(static_cast<int>(c))),
                           DataTable::kMaxValueLength);
  }
  // The table cuts a value to its column's width.
  auto cut = [&](uint64_t cell, size_t column) {
    const uint64_t length = cell & DataTable::kMaxValueLength;
    const uint64_t kept = std::min(length, widths[column]);
    return kept == 0 ? 0 : cell - length + kept;
  };

  // One result of whole records (a table read, filtered or sorted) whose columns are the
  // table's: its own values become the table's rows, reordered where they lie.
  TvelRecordSet* only = nullptr;
  int with_records = 0;
  for (int p = 2; p <= count; ++p) {
    TvelRecordSet* set = engine.RecordSet(p);
    if (set == nullptr || set->RecordCount() == 0) continue;
    only = set;
    ++with_records;
  }
  bool same_columns = with_records == 1 && only->ColumnCount() == destination.ColumnCount();
  for (int c = 0; same_columns && c < only->ColumnCount(); ++c) {
    same_columns = destination.FindColumn(only->ColumnName(c)) == c;
  }
  if (same_columns) {
    // Still the lines of the table file (a table read or sorted whole): the table keeps them
    // as lines, 4 bytes a row, and cuts the values to their widths as it reads them.
    std::vector<uint32_t> starts = only->TakeLineStartsInOrder();
    if (!starts.empty()) {
      destination.AdoptLines(text->Take(), std::move(starts), ';');
      return true;
    }
    std::vector<uint64_t> cells = only->TakeRowsInOrder();
    if (!cells.empty()) {
      for (size_t row = 0; row < cells.size(); row += width) {
        for (size_t c = 0; c < width; ++c) cells[row + c] = cut(cells[row + c], c);
      }
      destination.AdoptRows(text->Take(), std::move(cells));
      return true;
    }
  }

  std::vector<uint64_t> cells;
  cells.reserve(rows * width);
  AdviseHugePages(cells.data(), cells.capacity() * sizeof(uint64_t));
  cells.resize(rows * width, 0);
  std::vector<int> mapping;
  size_t row = 0;
  for (int p = 2; p <= count; ++p) {
    const TvelRecordSet* set = engine.RecordSet(p);
    if (set == nullptr) continue;
    MapColumns(*set, destination, mapping);
    for (int r = 0; r < set->RecordCount(); ++r, ++row) {
      uint64_t* out = &cells[row * width];
      for (int c = 0; c < set->ColumnCount(); ++c) {
        const int target = mapping[static_cast<size_t>(c)];
        if (target < 0) continue;
        uint64_t cell;
        if (!set->FileCell(r, c, cell)) {
          // A short record stops the load as Value() does; a value elsewhere is copied instead.
          set->Value(r, c);
          return false;
        }
        out[target] = cut(cell, static_cast<size_t>(target));
      }
    }
  }
  // The engine's sets refer into the text too; the table keeps it alive as its own characters,
  // and the engine is gone before the table changes.
  destination.AdoptRows(text->Take(), std::move(cells));
  return true;
}

// Loads the result sets from position 2 on into `destination`, with the union of their columns
// in the order first met. Throws VexlodeError when the table cannot take them (too many columns).
void LoadResults(Workspace& workspace, TvelSQL& engine, int count, DataTable& destination) {
  std::vector<DataTable::Column> columns;
  DataTable structure;
  size_t rows = 0;
  size_t characters = 0;
  for (int p = 2; p <= count; ++p) {
    const TvelRecordSet* set = engine.RecordSet(p);
    if (set == nullptr || set->RecordCount() == 0) continue;
    rows += static_cast<size_t>(set->RecordCount());
    for (int c = 0; c < set->ColumnCount(); ++c) {
      const std::string& name = set->ColumnName(c);
      const TField* field = FindField(workspace.project, name);
      structure.AddColumn(name, field != nullptr ? field->Size : kDefaultFieldSize);
    }
  }
  destination = std::move(structure);
  // The first set is never loaded (the table the script read first): its memory goes back
  // before the results are taken. The results keep alive whatever of it they refer to.
  if (TvelRecordSet* first = engine.RecordSet(1)) first->ClearRecords();
  if (HandOverResults(engine, count, destination)) {
    destination.set_current_row(0);
    return;
  }
  std::vector<int> mapping;
  for (int p = 2; p <= count; ++p) {
    const TvelRecordSet* set = engine.RecordSet(p);
    if (set == nullptr) continue;
    for (int r = 0; r < set->RecordCount(); ++r) {
      for (int c = 0; c < set->ValueCount(r); ++c) characters += set->Value(r, c).size();
    }
  }
  destination.Reserve(rows, characters);
  for (int p = 2; p <= count; ++p) {
    const TvelRecordSet* set = engine.RecordSet(p);
    if (set == nullptr) continue;
    MapColumns(*set, destination, mapping);
    for (int r = 0; r < set->RecordCount(); ++r) {
      size_t row = destination.AppendRow();
      for (int c = 0; c < set->ColumnCount(); ++c) {
        int target = mapping[static_cast<size_t>(c)];
        // Value() throws for a record shorter than its header, which stops the load.
        if (target >= 0) destination.SetValue(row, target, set->Value(r, c));
      }
    }
  }
  destination.set_current_row(0);
}

std::string FormatRecordCount(size_t count) {
  std::string text;
  FormatFloat(".2n", static_cast<double>(count), text);
  return text;
}

}  // namespace

bool RunQuery(Workspace& workspace, const std::string& name, const std::string& script,
              DataTable& destination, DataTable& source, bool drop_source) {
  if (&source == &workspace.table) RemoveSummaryRows(workspace);
  const bool logging = !workspace.debug_log.empty();
  if (logging) {
    auto& log = workspace.debug_log;
    log.emplace_back();
    log.push_back(std::string(200, '-'));
    log.push_back("Executing SQL query:");
    log.emplace_back();
    log.push_back(script);
    log.emplace_back();
  }
  workspace.ui->ShowStatus("Executing SQL query...");

  // The source is taken aside before the destination is emptied: in the analyze run they are the
  // same table, and the engine reads the source only when the script first names it.
  DataTable taken;
  const bool source_dropped = &source == &destination || drop_source;
  if (source_dropped) {
    taken = std::move(source);
    source.ClearColumns();
  }
  destination.ClearColumns();

  bool ran = true;
  {
    TvelSQL engine;
    // A source that is dropped after the query gives the engine its values instead of a copy:
    // one set takes them, and the set the script reads shares them (copied only if the script
    // changes them), so that the script may read the table afresh after releasing it.
    TvelRecordSet whole(name);
    bool whole_taken = false;
    engine.SupplyTable(name, [&](TvelRecordSet& set) {
      if (!source_dropped) return FillRecordSet(source, set);
      if (!whole_taken) {
        whole_taken = true;
        if (!MoveIntoRecordSet(taken, whole)) return false;
      }
      set.SetColumns(whole.ColumnNames());
      set.ShareValuesOf(whole);
      const uint32_t width = static_cast<uint32_t>(whole.ColumnCount());
      for (int r = 0; r < whole.RecordCount(); ++r) set.AppendSharedRecord(whole, r, width);
      return true;
    });
    int count = engine.Execute(script);
    // The results may now take the values over where they lie.
    whole.ClearRecords();
    if (count == 0) {
      ran = false;
      workspace.ui->ShowMessage(MessageKind::kError, TvelSQL::ErrorText());
      ResetTable(destination);
    } else if (count >= 2) {
      try {
        LoadResults(workspace, engine, count, destination);
      } catch (const VexlodeError&) {
        // A result the table cannot take leaves the fallback structure, without a message.
        ResetTable(destination);
      }
    }
    // A script whose last statement is not a SELECT loads nothing: the destination keeps no
    // columns.
  }
  if (logging) {
    workspace.debug_log.push_back(FormatRecordCount(destination.RowCount()) +
                                  " records generated by query");
  }
  workspace.summary_rows = false;
  return ran;
}

QueryTrial TryQuery(Workspace& workspace, const std::string& script) {
  QueryTrial trial;
  const auto start = std::chrono::steady_clock::now();
  const DataTable& source = workspace.table;
  // The summary rows are no records: every user of the table leaves them out.
  const size_t rows = workspace.summary_rows && source.RowCount() >= 2 ? source.RowCount() - 2
                                                                       : source.RowCount();
  const std::string full = "CONNECT TO '" + workspace.work_folder + "';\r\n" + script;
  {
    TvelSQL engine;
    engine.SupplyTable("datatable",
                       [&](TvelRecordSet& set) { return FillRecordSet(source, set, rows); });
    // Statement by statement, split as the engine splits a script, so that a failure names
    // the statement it came from.
    int count = 0;
    bool any = false;
    size_t from = 0;
    while (from <= full.size()) {
      size_t end = full.find(';', from);
      if (end == std::string::npos) end = full.size();
      const std::string piece = full.substr(from, end - from);
      from = end + 1;
      const size_t first = piece.find_first_not_of(" \t\r\n");
      if (first == std::string::npos) continue;
      const std::string trimmed =
          piece.substr(first, piece.find_last_not_of(" \t\r\n") + 1 - first);
      any = true;
      count = engine.Execute(piece);
      if (count == 0) {
        trial.error = TvelSQL::ErrorText();
        trial.statement = trimmed;
        break;
      }
    }
    if (!any) trial.error = "Empty SQL statement";
    trial.ok = count != 0;
    if (count >= 2) {
      try {
        LoadResults(workspace, engine, count, trial.result);
      } catch (const VexlodeError& error) {
        trial.ok = false;
        trial.error = error.what();
        ResetTable(trial.result);
      }
    }
  }
  trial.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return trial;
}

void RunQueryStage(Workspace& workspace) {
  const TProject& p = workspace.project;
  const std::string user_script = "CONNECT TO '" + workspace.work_folder + "';\r\n" + p.UserSQL;
  auto internal = [&] {
    RunQuery(workspace, "datatable", BuildInternalQuery(p, workspace.work_folder),
             workspace.table, workspace.table);
  };
  auto user = [&] {
    if (!p.UserSQL.empty()) {
      RunQuery(workspace, "datatable", user_script, workspace.table, workspace.table);
    }
  };
  switch (p.SQLOrder) {
    case 1: internal(); break;
    case 2: user(); break;
    case 3: internal(); user(); break;
    case 4: user(); internal(); break;
    default: break;
  }
}

void InstallQueryPipeline(Workspace& workspace) { workspace.query_stage = RunQueryStage; }

}  // namespace vexlode
