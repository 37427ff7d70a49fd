// A workspace holding the example project, as the window holds one, for the page tests.
#pragma once

#include <memory>
#include <string>

#include "extract/analyze.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "script/script_host.h"
#include "support/temp_folder.h"
#include "table/query_pipeline.h"

namespace vexlode::testing {

struct ExampleWorkspace {
  // `analyze`: run the example job, so that the data table holds the example's records.
  explicit ExampleWorkspace(bool analyze = false) {
    workspace.ui = &workspace.silent_ui;
    workspace.work_folder = folder.path();
    InstallQueryPipeline(workspace);
    workspace.scripts = MakeScriptHost(workspace);
    ReadProject(workspace, std::string(VEXLODE_EXAMPLES) + "/invoices.vxj");
    workspace.project.Saved = true;
    if (analyze) {
      AnalyzeInput(workspace);
      workspace.project.Saved = true;
    }
  }

  TempFolder folder;
  Workspace workspace;
};

}  // namespace vexlode::testing
