// Runs an SQL script against a supplied data table and the table files of a scratch folder, as
// the query pipeline does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "table/query_pipeline.h"

using namespace vexlode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view sql(reinterpret_cast<const char*>(data), size);
  // The script stays connected to the scratch folder: it may write table files, nowhere else.
  if (fuzzing::ContainsIgnoreCase(sql, "connect")) return -1;
  static Workspace& workspace = *new Workspace;
  workspace.ui = &workspace.silent_ui;
  workspace.work_folder = fuzzing::ScratchFolder();
  fuzzing::WriteScratch("other.txt", "K;V\r\nb;2\r\nc;x\r\n");
  workspace.table.Reset();
  workspace.table.SetColumns({{"Name", 20}, {"Amount", 10}, {"Day", 10}});
  const char* rows[][3] = {{"Ann", "10.5", "01/02/2020"}, {"Bob; Jr.", "-5", ""}, {"b", "1e3", "x"}};
  for (const auto& row : rows) {
    size_t r = workspace.table.AppendRow();
    for (int c = 0; c < 3; ++c) workspace.table.SetValue(r, c, row[c]);
  }
  RunQuery(workspace, "datatable",
           "CONNECT TO '" + fuzzing::ScratchFolder() + "';\r\n" + std::string(sql),
           workspace.import_table, workspace.table);
  fuzzing::CleanScratch();
  return 0;
}
