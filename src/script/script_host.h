// The script host: runs the routines of the project's script for the analyze run, and lists and
// adds routines for the dialogs and the Scripts page.
//
// The project's `Pascal` preference chooses the syntax. The script is compiled when a routine is
// called and the compiled form is kept while neither the text nor the syntax changes (and for the
// whole of an analyze run, between BeginRun and EndRun); every outermost call starts with fresh
// script globals, so the results are those of compiling the script anew for every call.
//
// Errors never leave RunScriptRoutine. A script that does not compile shows the compile-error
// message at every call, sets the workspace's `script_error` and yields "0". A run-time error
// (a conversion that fails, the step budget or the recursion limit exceeded) is handled the same
// way, its message shown once per analyze run.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "project/script_runner.h"
#include "project/workspace.h"
#include "script/interpreter.h"
#include "script/program.h"

namespace vexlode {

class ScriptHost : public ScriptRunner {
 public:
  explicit ScriptHost(Workspace& workspace);
  ~ScriptHost() override;

  // Runs routine `name` with `value`; `field` and `trap` are the positions of the field and trap
  // whose script this is, or -1. Binds "CurrentField" when both are given and "CurrentTrap" when
  // `trap` is. Returns the routine's result as text (a truth value as "1" or "0", so that a trap
  // routine may return its test), `value` itself when the script declares no such routine, and
  // "0" when the script does not compile or the routine fails.
  std::string RunScriptRoutine(const std::string& name, const std::string& value, int field,
                               int trap) override;
  void RunScriptRoutineInPlace(const std::string& name, std::string& value, int field,
                               int trap) override;
  void BeginRun() override;
  void EndRun() override;

  // Statements and loop passes allowed to one call (default kDefaultStepLimit).
  void set_step_limit(int64_t limit);

 private:
  class Environment;
  struct Compiled;

  Compiled& Compile();
  // Runs routine `name` with `value` and writes its result text to `out`; false (and `out`
  // untouched) when the script declares no such routine.
  bool Call(const std::string& name, std::string_view value, int field, int trap,
            std::string& out);
  void ReportRuntimeError(Syntax syntax, const ScriptRuntimeError& error);

  Workspace& workspace_;
  std::unique_ptr<Environment> environment_;
  std::unique_ptr<Compiled> compiled_;
  std::unordered_map<std::string, int> routine_cache_;  // name as called -> routine or -1
  // The routine called last: field scripts call the same one over and over.
  std::string last_name_;
  const void* last_program_ = nullptr;
  int last_routine_ = -1;
  std::string scratch_;  // result buffer of in-place calls
  bool in_run_ = false;
  bool runtime_error_shown_ = false;
  int active_ = 0;  // calls under way (a field lookup runs the field's script inside another)
  int64_t step_limit_ = kDefaultStepLimit;
};

// Creates the host for a workspace (to be stored in `workspace.scripts`).
std::unique_ptr<ScriptRunner> MakeScriptHost(Workspace& workspace);

// "Error at character C in line L : message" (Pascal) or "...L: message" (Basic), CR LF CR LF,
// and the whole source.
std::string CompileErrorMessage(Syntax syntax, int line, int column, const std::string& message,
                                const std::string& source);

Syntax ProjectSyntax(const TProject& project);

// Fills `list` with an empty entry followed by the routines of the project's script in
// declaration order. A script that does not compile shows its compile-error message; the routines
// read before the error are listed.
void ListScriptRoutines(Workspace& workspace, std::vector<std::string>& list);

// Appends a new routine named `base_name` + the smallest number from 1 up that no routine has
// (letter case ignored), by the project's syntax, and returns the name. Clears `Saved`.
std::string NewScriptRoutine(Workspace& workspace, const std::string& base_name);

}  // namespace vexlode
