// Shared fixture of the script tests: a workspace with a script host and a stand-in for the
// analyze run's state (lines, the current line's tokens and a field lookup).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "project/workspace.h"
#include "script/script_host.h"

namespace vexlode::testing_support {

class FakeRunState : public ScriptRunState {
 public:
  std::string_view AnalyzedLine(int64_t index) const override {
    if (index < 0 || index >= static_cast<int64_t>(lines.size())) return {};
    return lines[static_cast<size_t>(index)];
  }
  int64_t AnalyzedLineCount() const override { return static_cast<int64_t>(lines.size()); }
  std::string CurrentLineToken(int64_t index) const override {
    if (index < 0 || index >= static_cast<int64_t>(tokens.size())) return {};
    return tokens[static_cast<size_t>(index)];
  }
  std::string FieldByName(const std::string& name) override {
    if (lookup) return lookup(name);
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  }

  std::vector<std::string> lines;
  std::vector<std::string> tokens;
  std::map<std::string, std::string> fields;
  std::function<std::string(const std::string&)> lookup;
};

struct ScriptWorld {
  ScriptWorld() {
    workspace.scripts = MakeScriptHost(workspace);
    workspace.ui = &ui;
  }
  ScriptHost& host() { return static_cast<ScriptHost&>(*workspace.scripts); }
  // Runs `routine` of `source` in the given syntax.
  std::string Run(bool pascal, const std::string& source, const std::string& routine,
                  const std::string& value = "", int field = -1, int trap = -1) {
    workspace.project.Pascal = pascal ? 1 : 0;
    workspace.project.ScriptText = source;
    return workspace.scripts->RunScriptRoutine(routine, value, field, trap);
  }

  Workspace workspace;
  SilentInterface ui;
  FakeRunState run;
};

}  // namespace vexlode::testing_support
