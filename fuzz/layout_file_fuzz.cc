// Loads a report or export layout file and fills its band templates from a small result table:
// the first byte chooses the layout kind and the export form, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "report/layout_file.h"
#include "report/report_generator.h"
#include "util/error.h"

using namespace vexlode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool report = (mode & 1) != 0;
  static Workspace& workspace = *new Workspace;
  workspace.ui = &workspace.silent_ui;
  TProject& project = workspace.project;
  project.ExportLayout = (mode >> 1) & 1;
  project.ExportDelimiter = (mode & 4) ? "," : "";
  project.LineCount = (mode & 8) ? 3 : 66;
  project.ReportGroup = (mode & 16) ? "Name" : "";
  project.ExportGroup = (mode & 32) ? "Name" : "";
  try {
    const std::string path = fuzzing::WriteScratch(report ? "layout.rpl" : "layout.epl", content);
    if (report) {
      LoadReportLayout(project, path);
    } else {
      LoadExportLayout(project, path);
    }
  } catch (const VexlodeError&) {
    return 0;
  }
  DataTable result;
  result.SetColumns({{"Name", 8}, {"Amount", 10}, {"Day", 10}});
  const char* rows[][3] = {
      {"Ann", "10.5", "2020-01-02"}, {"Ann", "-5", ""}, {"Bob", "1e3", "x"}, {"Bob", "", "7"}};
  for (const auto& row : rows) {
    size_t r = result.AppendRow();
    for (int c = 0; c < 3; ++c) result.SetValue(r, c, row[c]);
  }
  try {
    (void)RenderOutput(workspace, report, result);
  } catch (const VexlodeError&) {
  }
  return 0;
}
