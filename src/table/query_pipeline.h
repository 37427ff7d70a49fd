// The query pipeline: runs an SQL script over the data table with a fresh engine and loads the
// engine's result sets back into a table. The analyze run uses it for the internal and user
// queries; the report and export generator for their queries into the second table.
//
// The data table reaches the engine in memory under the name `datatable`, so no file of that
// name is written, read or deleted in the work folder, and values holding ";" arrive intact.
#pragma once

#include <cstdint>
#include <string>

#include "table/data_table.h"

namespace vexlode {

struct Workspace;
class DataTable;
class TvelRecordSet;

// Hands `table` to the engine as record set `set`, values untouched. The set refers to the
// table's own text instead of copying it, so the table must outlive the engine that reads it.
// Only the first `rows` rows go when it is given.
bool FillRecordSet(const DataTable& table, TvelRecordSet& set, size_t rows = SIZE_MAX);

// Runs `script` with `source` supplied as table `name`; the result sets from position 2 on are
// loaded into `destination` with the union of their columns. An engine error is shown and leaves
// `destination` with the fallback column "Field". Returns false after such an error. With
// `drop_source` (and whenever `source` is `destination`) the source is not needed afterwards:
// the engine takes its values instead of a copy, and it is left without columns.
bool RunQuery(Workspace& workspace, const std::string& name, const std::string& script,
              DataTable& destination, DataTable& source, bool drop_source = false);

// A query tried over the data table where it is written (the query pages' Run command): the
// table is read, never changed, and nothing is shown; the outcome is handed back whole.
struct QueryTrial {
  bool ok = false;
  std::string error;      // the engine's message when a statement failed
  std::string statement;  // that statement, as written
  DataTable result;       // the result sets from position 2 on, as the pipeline loads them
  double seconds = 0;
};
// Runs `script` after a CONNECT TO the work folder, as the analyze run and the report do, with
// the data table (without its summary rows) supplied as `datatable`.
QueryTrial TryQuery(Workspace& workspace, const std::string& script);

// The query stage of the analyze run: the internal query and the user script in the order that
// SQLOrder sets.
void RunQueryStage(Workspace& workspace);

// Plugs the query stage into the workspace's analyze run.
void InstallQueryPipeline(Workspace& workspace);

}  // namespace vexlode
