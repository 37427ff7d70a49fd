/*
 * Connects compiled project scripts to the workspace. ScriptHost compiles the project's script
 * text, keeps it while the syntax and text stay the same (and always during a run or while a
 * routine is active), finds a routine by name through a cache, and runs it through the Interpreter
 * with a value as its argument, turning the result into text. Environment maps each BoundVar read
 * or write onto workspace and project fields, and answers line, token and field lookups from the
 * run state; Call sets its trap and field positions before each run. Compile and runtime errors
 * set workspace.script_error and are shown through the UI. The free functions list the script's
 * routines and append a new routine template.
 */
#include "script/script_host.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "util/line_list.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// Numbers outside the 32-bit range raise a runtime error and are never truncated; e.g. 3000000000
// throws "Number out of range".
int32_t ToInt32(const Value& v) {
  int64_t n = ToInteger(v);
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
    throw ScriptRuntimeError("Number out of range");
  }
  return static_cast<int32_t>(n);
}

std::string Position(Syntax syntax, const char* what, int line, int column,
                     const std::string& message) {
  char head[128];
  std::snprintf(head, sizeof head,
                syntax == Syntax::kPascal ? "%s at character %d in line %d : "
                                          : "%s at character %d in line %d: ",
                what, column, line);
  return head + message;
}

}  // namespace

// The program state a script sees, read and written at the moment the script touches it.
class ScriptHost::Environment : public ScriptEnvironment {
 public:
  explicit Environment(Workspace& workspace) : ws_(workspace) {}

  // Positions bound to "CurrentField" (trap and field) and "CurrentTrap"; -1 when never bound.
  int field_trap = -1;
  int field_index = -1;
  int trap_index = -1;

  // GS and GI are indexed by the distance from their first enumerator, so kGS3 reads GS[2].
  // CurrentField and CurrentTrap read as an empty string when their position is unbound or out of
  // range.
  Value GetBound(BoundVar var) override {
    switch (var) {
      case BoundVar::kGS1:
      case BoundVar::kGS2:
      case BoundVar::kGS3:
      case BoundVar::kGS4:
      case BoundVar::kGS5:
        return Value::Str(ws_.GS[Index(var, BoundVar::kGS1)]);
      case BoundVar::kGI1:
      case BoundVar::kGI2:
      case BoundVar::kGI3:
      case BoundVar::kGI4:
      case BoundVar::kGI5:
        return Value::Num(ws_.GI[Index(var, BoundVar::kGI1)]);
      case BoundVar::kCurrentLine:
        return Value::Int(ws_.current_line);
      case BoundVar::kCurrentLevel:
        return Value::Int(ws_.current_level);
      case BoundVar::kCurrentToken:
        return Value::Int(ws_.current_token);
      case BoundVar::kDelimiters:
        return Value::Str(ws_.project.Delimiters);
      case BoundVar::kReportName:
        return Value::Str(ws_.project.ReportName);
      case BoundVar::kFilename:
        return Value::Str(ws_.project.Filename);
      case BoundVar::kCurrentField: {
        std::string* name = FieldName();
        return Value::Str(name ? *name : std::string());
      }
      case BoundVar::kCurrentTrap: {
        std::string* name = TrapName();
        return Value::Str(name ? *name : std::string());
      }
    }
    // Reached only for a value outside the named enumerators, since every named case returns.
    return Value();
  }

  // GS and the project texts take text, GI takes a float, and the three current-position values go
  // through ToInt32, which throws when a number is out of range. Writes to CurrentField or
  // CurrentTrap are dropped when the position is invalid.
  void SetBound(BoundVar var, const Value& value) override {
    switch (var) {
      case BoundVar::kGS1:
      case BoundVar::kGS2:
      case BoundVar::kGS3:
      case BoundVar::kGS4:
      case BoundVar::kGS5:
        ws_.GS[Index(var, BoundVar::kGS1)] = ToText(value);
        return;
      case BoundVar::kGI1:
      case BoundVar::kGI2:
      case BoundVar::kGI3:
      case BoundVar::kGI4:
      case BoundVar::kGI5:
        ws_.GI[Index(var, BoundVar::kGI1)] = ToFloat(value);
        return;
      case BoundVar::kCurrentLine:
        ws_.current_line = ToInt32(value);
        return;
      case BoundVar::kCurrentLevel:
        ws_.current_level = ToInt32(value);
        return;
      case BoundVar::kCurrentToken:
        ws_.current_token = ToInt32(value);
        return;
      case BoundVar::kDelimiters:
        ws_.project.Delimiters = ToText(value);
        return;
      case BoundVar::kReportName:
        ws_.project.ReportName = ToText(value);
        return;
      case BoundVar::kFilename:
        ws_.project.Filename = ToText(value);
        return;
      case BoundVar::kCurrentField: {
        std::string* name = FieldName();
        if (name) *name = ToText(value);
        return;
      }
      case BoundVar::kCurrentTrap: {
        std::string* name = TrapName();
        if (name) *name = ToText(value);
        return;
      }
    }
  }

  std::string GetLine(int64_t offset) override {
    int64_t index;
    if (__builtin_add_overflow(int64_t{ws_.current_line}, offset, &index)) return std::string();
    return GetReportLine(index);
  }

  std::string GetReportLine(int64_t index) override {
    // Without a run state, or for a negative index, the result is an empty string.
    if (ws_.run_state == nullptr || index < 0) return std::string();
    return std::string(ws_.run_state->AnalyzedLine(index));
  }

  std::string GetToken(int64_t index) override {
    if (ws_.run_state == nullptr || index < 0) return std::string();
    return ws_.run_state->CurrentLineToken(index);
  }

  std::string GetFieldByName(const std::string& name) override {
    if (ws_.run_state == nullptr) return std::string();
    return ws_.run_state->FieldByName(name);
  }

  // Length characters from column start (0-based) of line CurrentLine + line, never reaching
  // past the end of that line.
  std::string GetField(int64_t start, int64_t line, int64_t length) override {
    int64_t index;
    if (ws_.run_state == nullptr || start < 0 || length <= 0 ||
        __builtin_add_overflow(int64_t{ws_.current_line}, line, &index) || index < 0) {
      return std::string();
    }
    std::string_view text = ws_.run_state->AnalyzedLine(index);
    // start is already known to be non-negative, so the unsigned comparison is exact.
    if (static_cast<uint64_t>(start) >= text.size()) return std::string();
    size_t from = static_cast<size_t>(start);
    size_t n =
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), text.size() - from));
    return std::string(text.substr(from, n));
  }

 private:
  // Relies on the enumerators kGS1..kGS5 and kGI1..kGI5 being consecutive.
  static size_t Index(BoundVar var, BoundVar first) {
    return static_cast<size_t>(var) - static_cast<size_t>(first);
  }

  // Checks both TrapCount and the vector's size, so a count larger than the vector never indexes
  // past its end.
  std::string* TrapName() {
    if (trap_index < 0 || trap_index >= ws_.project.TrapCount ||
        trap_index >= static_cast<int>(ws_.project.Traps.size())) {
      return nullptr;
    }
    return &ws_.project.Traps[static_cast<size_t>(trap_index)].TrapName;
  }

  // Both the trap and the field index are checked against the stated count and the real vector
  // size before the address is taken.
  std::string* FieldName() {
    if (field_trap < 0 || field_trap >= ws_.project.TrapCount ||
        field_trap >= static_cast<int>(ws_.project.Traps.size())) {
      return nullptr;
    }
    TTrap& trap = ws_.project.Traps[static_cast<size_t>(field_trap)];
    if (field_index < 0 || field_index >= trap.FieldCount ||
        field_index >= static_cast<int>(trap.Fields.size())) {
      return nullptr;
    }
    return &trap.Fields[static_cast<size_t>(field_index)].FieldName;
  }

  Workspace& ws_;
};

// source is kept so Compile can detect a changed script. interpreter is null when compiling
// failed; it is built on the program held in result, and because it is declared later it is
// destroyed first.
struct ScriptHost::Compiled {
  Syntax syntax;
  std::string source;
  CompileResult result;
  std::unique_ptr<Interpreter> interpreter;
};

ScriptHost::ScriptHost(Workspace& workspace)
    : workspace_(workspace), environment_(std::make_unique<Environment>(workspace)) {}

ScriptHost::~ScriptHost() = default;

void ScriptHost::set_step_limit(int64_t limit) {
  // Stored as well, so interpreters compiled later get the same limit.
  step_limit_ = limit;
  if (compiled_ && compiled_->interpreter) compiled_->interpreter->set_step_limit(limit);
}

// The compiled script is dropped only when no routine is running, so the next Call recompiles from
// the current text; a runtime error can be shown once more in the new run.
void ScriptHost::BeginRun() {
  // Compiled afresh at the first call of the run, then kept for the whole run.
  if (active_ == 0) compiled_.reset();
  in_run_ = true;
  runtime_error_shown_ = false;
}

void ScriptHost::EndRun() { in_run_ = false; }

// A failed compile is cached too, so calls with the same broken text do not recompile.
ScriptHost::Compiled& ScriptHost::Compile() {
  const Syntax syntax = ProjectSyntax(workspace_.project);
  if (compiled_) {
    // A routine under way keeps its compiled script; the text cannot change during a run.
    if (active_ > 0 || in_run_) return *compiled_;
    if (compiled_->syntax == syntax && compiled_->source == workspace_.project.ScriptText) {
      return *compiled_;
    }
  }
  auto c = std::make_unique<Compiled>();
  c->syntax = syntax;
  c->source = workspace_.project.ScriptText;
  c->result = CompileScript(syntax, c->source);
  if (c->result.program) {
    c->interpreter = std::make_unique<Interpreter>(*c->result.program, *environment_);
    c->interpreter->set_step_limit(step_limit_);
  }
  compiled_ = std::move(c);
  // The cached routine indices belong to the replaced program; clearing last_program_ keeps the
  // one-entry shortcut from matching.
  routine_cache_.clear();
  last_program_ = nullptr;
  return *compiled_;
}

// script_error is set for every error, but only the first message is shown until the flag is
// reset.
void ScriptHost::ReportRuntimeError(Syntax syntax, const ScriptRuntimeError& error) {
  workspace_.script_error = true;
  if (runtime_error_shown_) return;
  runtime_error_shown_ = true;
  workspace_.ui->ShowMessage(MessageKind::kError, Position(syntax, "Runtime error", error.line,
                                                           error.column, error.what()));
}

// The result of a routine as text: a truth value as "1" or "0", so that a trap routine may return
// its test directly.
void ResultText(const Value& result, std::string& out) {
  // Other kinds are formatted by AppendText into the cleared buffer, which keeps out's storage.
  if (result.kind == Value::Kind::kBool) {
    out = result.b ? "1" : "0";
  } else if (result.kind == Value::Kind::kStr) {
    out.assign(result.s);
  } else {
    out.clear();
    AppendText(result, out);
  }
}

// Returns false only when no routine has that name. A compile or runtime error still returns true,
// with "0" as the result.
bool ScriptHost::Call(const std::string& name, std::string_view value, int field, int trap,
                      std::string& out) {
  Environment& env = *environment_;
  const int saved_field_trap = env.field_trap;
  const int saved_field_index = env.field_index;
  const int saved_trap = env.trap_index;
  // The field binding changes only when both positions are given; a trap alone changes only
  // CurrentTrap.
  if (field != -1 && trap != -1) {
    env.field_trap = trap;
    env.field_index = field;
  }
  if (trap != -1) env.trap_index = trap;
  // Outside a run, each top-level call may show its own runtime error.
  if (active_ == 0 && !in_run_) runtime_error_shown_ = false;

  // Within a run the script cannot change: the compiled one stands.
  Compiled& c = in_run_ && compiled_ ? *compiled_ : Compile();
  if (!c.result.program) {
    workspace_.ui->ShowMessage(
        MessageKind::kError,
        CompileErrorMessage(c.syntax, c.result.line, c.result.column, c.result.message, c.source));
    workspace_.script_error = true;
    out = "0";
    return true;
  }
  int routine;
  // A one-entry shortcut for repeated calls to the same name, then a map keyed by the exact name.
  // Misses (-1) are cached too, and "Foo" and "foo" get separate entries.
  if (name == last_name_ && c.result.program.get() == last_program_) {
    routine = last_routine_;
  } else {
    auto cached = routine_cache_.find(name);
    if (cached != routine_cache_.end()) {
      routine = cached->second;
    } else {
      routine = c.result.program->FindRoutine(name);
      routine_cache_.emplace(name, routine);
    }
    last_name_ = name;
    last_program_ = c.result.program.get();
    last_routine_ = routine;
  }
  if (routine < 0) return false;

  // While active_ is above zero, Compile keeps the current script, so a nested call cannot replace
  // it.
  ++active_;
  try {
    // The result is copied out of the interpreter, which keeps its text buffer for the next call.
    ResultText(c.interpreter->RunKeepingResult(routine, value), out);
  } catch (const ScriptRuntimeError& error) {
    ReportRuntimeError(c.syntax, error);
    out = "0";
  } catch (const VexlodeError& error) {
    // Raised by the analyze run inside a field lookup.
    ReportRuntimeError(c.syntax, ScriptRuntimeError(error.what(), 0, 0));
    out = "0";
  }
  --active_;
  // A script run inside another (through GetFieldByName) leaves the outer one's names bound.
  if (active_ > 0) {
    env.field_trap = saved_field_trap;
    env.field_index = saved_field_index;
    env.trap_index = saved_trap;
  }
  return true;
}

std::string ScriptHost::RunScriptRoutine(const std::string& name, const std::string& value,
                                         int field, int trap) {
  std::string out;
  // When the routine does not exist, the value is returned unchanged.
  if (!Call(name, value, field, trap, out)) return value;
  return out;
}

void ScriptHost::RunScriptRoutineInPlace(const std::string& name, std::string& value, int field,
                                         int trap) {
  // The routine reads its argument before anything is written back, so `value` can be both.
  scratch_.clear();
  // scratch_ is reused across calls; value changes only when Call returns true, so an unknown
  // routine leaves it as it was.
  if (Call(name, value, field, trap, scratch_)) value.swap(scratch_);
}

std::unique_ptr<ScriptRunner> MakeScriptHost(Workspace& workspace) {
  return std::make_unique<ScriptHost>(workspace);
}

std::string CompileErrorMessage(Syntax syntax, int line, int column, const std::string& message,
                                const std::string& source) {
  // The position line, a blank line, then the whole script text.
  return Position(syntax, "Error", line, column, message) + "\r\n\r\n" + source;
}

Syntax ProjectSyntax(const TProject& project) {
  // Any nonzero Pascal flag selects the Pascal syntax; zero selects Basic.
  return project.Pascal != 0 ? Syntax::kPascal : Syntax::kBasic;
}

void ListScriptRoutines(Workspace& workspace, std::vector<std::string>& list) {
  list.clear();
  // The list always starts with an empty entry. When compiling fails, the message is shown and the
  // routines read before the error are still listed.
  list.emplace_back();
  const Syntax syntax = ProjectSyntax(workspace.project);
  CompileResult result = CompileScript(syntax, workspace.project.ScriptText);
  if (!result.program) {
    workspace.ui->ShowMessage(
        MessageKind::kError, CompileErrorMessage(syntax, result.line, result.column, result.message,
                                                 workspace.project.ScriptText));
  }
  for (std::string& name : result.routine_names) list.push_back(std::move(name));
}

std::string NewScriptRoutine(Workspace& workspace, const std::string& base_name) {
  std::vector<std::string> names;
  ListScriptRoutines(workspace, names);
  std::string name;
  // Takes the lowest free number, ignoring letter case: with base "Trap" and existing Trap1 and
  // trap2, the new name is Trap3.
  for (int k = 1;; ++k) {
    name = base_name + std::to_string(k);
    bool taken = false;
    for (const std::string& existing : names) {
      if (EqualsIgnoreCase(existing, name)) taken = true;
    }
    if (!taken) break;
  }
  std::string routine;
  if (ProjectSyntax(workspace.project) == Syntax::kBasic) {
    routine = "FUNCTION " + name + " (value)\r\n  MainCode = value\r\nEND FUNCTION";
  } else {
    // The Pascal template returns its argument unchanged through result.
    routine = "function " + name + " (value:string);\r\nbegin\r\n  result := value;\r\nend;";
  }
  LineList lines;
  lines.SetText(workspace.project.ScriptText);
  std::string text = lines.Text();
  // The text is normalized through LineList first; a script that is empty or only a line break is
  // replaced by the template, and any other script gets it appended after a line break.
  if (text.empty() || text == "\r\n") {
    workspace.project.ScriptText = routine;
  } else {
    workspace.project.ScriptText = text + "\r\n" + routine;
  }
  workspace.project.Saved = false;
  return name;
}

}  // namespace vexlode
