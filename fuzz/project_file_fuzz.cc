// Reads a project file and, when it reads, analyzes its sample text with its traps and fields.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract/analyze.h"
#include "fuzz_support.h"
#include "project/project_file.h"
#include "script/script_host.h"
#include "util/error.h"

using namespace vexlode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The report a project names is loaded with it: keep that to a bare name (found beside the
  // project, in the scratch folder, or in the folder the fuzzer runs in).
  std::string_view head = text;
  if (fuzzing::TakePart(head).find('/') != std::string_view::npos ||
      fuzzing::TakePart(head).find('/') != std::string_view::npos) {
    return -1;
  }
  const std::string path = fuzzing::WriteScratch("project.vxj", text);
  Workspace workspace;
  workspace.ui = &workspace.silent_ui;
  workspace.work_folder = fuzzing::ScratchFolder();
  auto host = MakeScriptHost(workspace);
  static_cast<ScriptHost&>(*host).set_step_limit(20000);
  workspace.scripts = std::move(host);
  try {
    ReadProject(workspace, path);
  } catch (const VexlodeError&) {
    return 0;
  }
  AnalyzeOptions options;
  options.sample_only = true;
  options.debug_log = true;
  AnalyzeInput(workspace, options);
  return 0;
}
