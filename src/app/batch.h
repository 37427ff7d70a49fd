// The batch run: the whole job without the user, in a fixed order whatever the order of the
// options: analyze, export text, data file, report file and printing.
#pragma once

#include <functional>
#include <string>

namespace vexlode {

struct Workspace;

struct BatchSettings {
  std::string export_file;  // -e
  std::string data_file;    // -o
  std::string data_format;  // -o FORMAT:FILE: the format's extension (".csv"), or "" for FILE's
  std::string report_file;  // -rf
  bool print = false;       // -r
  // The analyze run reads the report in one piece: the workers of a run over many reports
  // already keep every core busy.
  bool one_part = false;
  // Prints the report preview on the default printer; throws VexlodeError when it cannot.
  std::function<void(const Workspace&)> print_report;
  bool Requested() const {
    return print || !export_file.empty() || !data_file.empty() || !report_file.empty();
  }
};

// Runs the batch steps; errors are shown through the workspace's interface.
void RunBatch(Workspace& workspace, const BatchSettings& settings);

// The steps after the analyze run: the export text, the data file and the report, from the data
// table as it is. Errors are shown through the workspace's interface.
void WriteBatchOutputs(Workspace& workspace, const BatchSettings& settings);

}  // namespace vexlode
