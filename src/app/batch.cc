#include "app/batch.h"

#include "project/workspace.h"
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
  RunStep(workspace, [&] {
    throw VexlodeError("Analyzing is not available in this build yet.");
  });
  if (!settings.export_file.empty()) {
    RunStep(workspace, [&] {
      throw VexlodeError("Writing the export text is not available in this build yet.");
    });
  }
  if (!settings.data_file.empty()) {
    RunStep(workspace, [&] {
      throw VexlodeError("Exporting the data table is not available in this build yet.");
    });
  }
  if (!settings.report_file.empty() || settings.print) {
    RunStep(workspace, [&] {
      throw VexlodeError("Generating the report is not available in this build yet.");
    });
  }
}

}  // namespace vexlode
