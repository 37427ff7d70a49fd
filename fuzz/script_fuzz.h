// What the two script fuzz targets share: a project script in the given syntax is compiled and
// its routine "F" called with a short value, under a small step budget so that endless loops end
// quickly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "project/workspace.h"
#include "script/script_host.h"

namespace vexlode::fuzzing {

inline void RunScriptCase(const uint8_t* data, size_t size, int pascal) {
  // One workspace and host for the whole run; every outermost call starts with fresh globals.
  static Workspace& workspace = []() -> Workspace& {
    Workspace& made = *new Workspace;
    made.ui = &made.silent_ui;
    auto host = MakeScriptHost(made);
    static_cast<ScriptHost&>(*host).set_step_limit(20000);
    made.scripts = std::move(host);
    return made;
  }();
  workspace.script_error = false;
  workspace.project.Pascal = pascal;
  workspace.project.ScriptText.assign(reinterpret_cast<const char*>(data), size);
  (void)workspace.scripts->RunScriptRoutine("F", "12,5 abc", 0, 0);
}

}  // namespace vexlode::fuzzing
