// The seam between the analyze run and the script host, which would otherwise call each other:
// the analyze run calls routines through ScriptRunner, and the script library reads the run's
// state (lines, tokens, field cuts) through ScriptRunState.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexlode {

// Offered by the analyze run to the script library while a run is under way.
class ScriptRunState {
 public:
  virtual ~ScriptRunState() = default;
  // Line `index` (0-based) of the text being analyzed; empty outside it.
  virtual std::string_view AnalyzedLine(int64_t index) const = 0;
  virtual int64_t AnalyzedLineCount() const = 0;
  // Token `index` (0-based) of the current line in token mode; empty outside the list.
  virtual std::string CurrentLineToken(int64_t index) const = 0;
  // The named field cut at the current position and reformatted ("GetFieldByName").
  virtual std::string FieldByName(const std::string& name) = 0;
};

// Implemented by the script host.
class ScriptRunner {
 public:
  virtual ~ScriptRunner() = default;
  // Runs routine `name` of the project script with `value`; `field` and `trap` are positions or -1.
  // Returns `value` when the script has no such routine and "0" when it does not compile or fails
  // while running (both also show the error and set the workspace's script_error). Never throws;
  // may be called again from inside a routine (a field lookup runs the field's own script).
  virtual std::string RunScriptRoutine(const std::string& name, const std::string& value,
                                       int field, int trap) = 0;
  // As RunScriptRoutine, with the result written over `value`: a field script called for every
  // extracted value then reuses the text buffers instead of making new ones.
  virtual void RunScriptRoutineInPlace(const std::string& name, std::string& value, int field,
                                       int trap) {
    value = RunScriptRoutine(name, value, field, trap);
  }
  // An analyze run brackets its calls with these, so that the script is compiled once per run.
  virtual void BeginRun() {}
  virtual void EndRun() {}
};

}  // namespace vexlode
