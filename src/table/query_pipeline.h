// The query pipeline: runs an SQL script over the data table with a fresh engine and loads the
// engine's result sets back into a table. The analyze run uses it for the internal and user
// queries; the report and export generator for their queries into the second table.
//
// The data table reaches the engine in memory under the name `datatable`, so no file of that
// name is written, read or deleted in the work folder, and values holding ";" arrive intact.
#pragma once

#include <string>

namespace vexlode {

struct Workspace;
class DataTable;
class TvelRecordSet;

// Hands `table` to the engine as record set `set`, values untouched. The set refers to the
// table's own text instead of copying it, so the table must outlive the engine that reads it.
bool FillRecordSet(const DataTable& table, TvelRecordSet& set);

// Runs `script` with `source` supplied as table `name`; the result sets from position 2 on are
// loaded into `destination` with the union of their columns. An engine error is shown and leaves
// `destination` with the fallback column "Field". Returns false after such an error. With
// `drop_source` (and whenever `source` is `destination`) the source is not needed afterwards:
// the engine takes its values instead of a copy, and it is left without columns.
bool RunQuery(Workspace& workspace, const std::string& name, const std::string& script,
              DataTable& destination, DataTable& source, bool drop_source = false);

// The query stage of the analyze run: the internal query and the user script in the order that
// SQLOrder sets.
void RunQueryStage(Workspace& workspace);

// Plugs the query stage into the workspace's analyze run.
void InstallQueryPipeline(Workspace& workspace);

}  // namespace vexlode
