#include <string>

#include "project/workspace.h"
#include "report/file_text.h"
#include "report/report_generator.h"
#include "table/query_pipeline.h"
#include "table/summaries.h"
#include "util/error.h"
#include "util/file_utils.h"

namespace vexlode {

namespace {

// The delimited export loses one trailing delimiter on each line.
std::string ExportFileText(const TProject& p, const std::string& text) {
  return FileText(text, p.ExportLayout == 1 ? p.ExportDelimiter : std::string());
}

// Starts a generation: the status line, the previews it replaces, the query into the second
// table (which takes the data table's values when `last_use`). Returns whether the query ran
// without an error.
bool RunOutputQuery(Workspace& workspace, bool report, bool last_use = false) {
  workspace.ui->ShowStatus(report ? "Generating report..." : "Generating export...");
  RemoveSummaryRows(workspace);
  workspace.import_table.Reset();
  const TProject& p = workspace.project;
  return RunQuery(
      workspace, "datatable",
      "CONNECT TO '" + workspace.work_folder + "';\r\n" + (report ? p.ReportSQL : p.ExportSQL),
      workspace.import_table, workspace.table, last_use);
}

}  // namespace

std::string PreviewFileText(const std::string& preview) { return FileText(preview); }

void GenerateOutput(Workspace& workspace, OutputTarget target, const std::string& path) {
  const bool report = target == OutputTarget::kReportPreview;
  if (report) {
    workspace.preview.clear();
  } else if (target == OutputTarget::kExportPreview) {
    workspace.export_preview.clear();
  }
  const bool query_ran = RunOutputQuery(workspace, report);
  std::string text = RenderOutput(workspace, report, workspace.import_table);
  if (report) {
    workspace.preview = std::move(text);
  } else {
    // The export is kept as its lines, each followed by CR LF: what the file holds.
    workspace.export_preview = ExportFileText(workspace.project, text);
    if (target == OutputTarget::kExportFile) {
      // The query error has been shown; a file built from no rows would replace a good one.
      if (!query_ran) {
        workspace.ui->ShowStatus("");
        throw VexlodeError(path + " was not written because of the query error above.");
      }
      SaveTextFile(workspace.export_preview, path);
    }
  }
  workspace.ui->ShowStatus("");
}

void SaveReport(Workspace& workspace, const std::string& path) {
  AtomicFileWriter writer(path);
  FileTextBuilder builder([&writer](std::string_view piece) { writer.Write(piece); });
  builder.Add(workspace.preview);
  builder.Finish();
  writer.Commit();
}

bool WriteOutputFile(Workspace& workspace, bool report, const std::string& path,
                     const std::function<bool()>& keep, bool last_use) {
  (report ? workspace.preview : workspace.export_preview).clear();
  RunOutputQuery(workspace, report, last_use);
  AtomicFileWriter writer(path);
  // A device, a FIFO or a descriptor written as the output comes cannot be put back as it was,
  // so its text is gathered whole and written only when it is to be kept.
  std::string whole;
  const bool stream = !writer.in_place();
  FileTextBuilder builder(
      [&](std::string_view piece) {
        if (stream) {
          writer.Write(piece);
        } else {
          whole.append(piece);
        }
      },
      !report && workspace.project.ExportLayout == 1 ? workspace.project.ExportDelimiter
                                                     : std::string());
  RenderOutput(workspace, report, workspace.import_table,
               [&builder](std::string_view piece) { builder.Add(piece); });
  builder.Finish();
  workspace.ui->ShowStatus("");
  if (!keep()) return false;
  if (!stream) writer.Write(whole);
  writer.Commit();
  return true;
}

}  // namespace vexlode
