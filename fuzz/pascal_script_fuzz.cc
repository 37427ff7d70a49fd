// Compiles and runs a project script in the Pascal syntax: the routine "F" is called with a
// short value, under a small step budget so that endless loops end quickly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project/workspace.h"
#include "script/script_host.h"

using namespace vexlode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One workspace and host for the whole run; every outermost call starts with fresh globals.
  static Workspace& workspace = [] () -> Workspace& {
    Workspace& made = *new Workspace;
    made.ui = &made.silent_ui;
    auto host = MakeScriptHost(made);
    static_cast<ScriptHost&>(*host).set_step_limit(20000);
    made.scripts = std::move(host);
    return made;
  }();
  workspace.script_error = false;
  workspace.project.Pascal = 1;
  workspace.project.ScriptText.assign(reinterpret_cast<const char*>(data), size);
  (void)workspace.scripts->RunScriptRoutine("F", "12,5 abc", 0, 0);
  return 0;
}
