#include "app/batch.h"

#include "export/export_data_table.h"
#include "extract/analyze.h"
#include "project/workspace.h"
#include "report/report_generator.h"
#include "util/error.h"

namespace vexlode {

namespace {

// Runs one step; an error stops that step only, as each output stands on its own.
template <typename Step>
void RunStep(Workspace& workspace, Step step) {
  try {
    step();
  } catch (const VexlodeError& error) {
    workspace.ui->ShowMessage(MessageKind::kError, error.what());
  }
}

}  // namespace

void RunBatch(Workspace& workspace, const BatchSettings& settings) {
  // The load has shown why the report could not be read; outputs made from what was left of it
  // must not replace the good ones of an earlier run.
  if (workspace.input_failed) {
    workspace.ui->ShowMessage(MessageKind::kError,
                              "Nothing was analyzed and no output was written: the input report " +
                                  workspace.project.ReportName + " could not be read.");
    return;
  }
  // The analyze run shows its own errors and runs the queries that SQLOrder asks for.
  AnalyzeInput(workspace);
  if (!settings.export_file.empty()) {
    RunStep(workspace, [&] {
      GenerateOutput(workspace, OutputTarget::kExportFile, settings.export_file);
    });
  }
  if (!settings.data_file.empty()) {
    RunStep(workspace, [&] { ExportDataTable(workspace, settings.data_file); });
  }
  if (!settings.report_file.empty() || settings.print) {
    RunStep(workspace, [&] {
      GenerateOutput(workspace, OutputTarget::kReportPreview);
      if (!settings.report_file.empty()) SaveReport(workspace, settings.report_file);
      if (settings.print) {
        if (!settings.print_report) throw VexlodeError("Printing is not available.");
        settings.print_report(workspace);
      }
    });
  }
}

}  // namespace vexlode
