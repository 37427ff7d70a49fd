#include "input/load_input.h"

#include "project/workspace.h"
#include "util/file_utils.h"

namespace vexlode {

void LoadInput(Workspace& workspace, const std::string& path) {
  workspace.input.Clear();
  if (!FileExists(path)) return;
  workspace.ui->ShowStatus("Importing " + path + "...");
  workspace.input.SetText(LoadTextFile(path));
  workspace.ui->ShowStatus("");
}

}  // namespace vexlode
