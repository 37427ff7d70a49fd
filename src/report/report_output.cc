#include <string>

#include "project/workspace.h"
#include "report/report_generator.h"
#include "table/query_pipeline.h"
#include "table/summaries.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/line_list.h"

namespace vexlode {

namespace {

// The delimited export loses one trailing delimiter on each line.
std::string StripTrailingDelimiters(const std::string& text, const std::string& delimiter) {
  LineList lines;
  lines.SetText(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!delimiter.empty() && line.ends_with(delimiter)) line.remove_suffix(delimiter.size());
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

}  // namespace

std::string PreviewFileText(const std::string& preview) {
  LineList lines;
  lines.SetText(preview);
  return lines.Text();
}

void GenerateOutput(Workspace& workspace, OutputTarget target, const std::string& path) {
  const bool report = target == OutputTarget::kReportPreview;
  workspace.ui->ShowStatus(report ? "Generating report..." : "Generating export...");
  if (report) {
    workspace.preview.clear();
  } else if (target == OutputTarget::kExportPreview) {
    workspace.export_preview.clear();
  }
  RemoveSummaryRows(workspace);
  workspace.import_table.Reset();
  const TProject& p = workspace.project;
  const bool query_ran = RunQuery(
      workspace, "datatable",
      "CONNECT TO '" + workspace.work_folder + "';\r\n" + (report ? p.ReportSQL : p.ExportSQL),
      workspace.import_table, workspace.table);
  std::string text = RenderOutput(workspace, report, workspace.import_table);
  if (report) {
    workspace.preview = std::move(text);
  } else {
    // The export is kept as its lines, each followed by CR LF: what the file holds.
    workspace.export_preview = p.ExportLayout == 1 ? StripTrailingDelimiters(text, p.ExportDelimiter)
                                                   : PreviewFileText(text);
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
  SaveTextFile(PreviewFileText(workspace.preview), path);
}

}  // namespace vexlode
