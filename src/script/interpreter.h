// Runs the routines of a compiled script.
//
// The interpreter walks the resolved tree of a Program. It keeps the frames of running routines on
// one value stack that is allocated once, so that a call to a small routine allocates nothing of
// its own. Scripts come with projects from anyone, so a run is bounded: a step budget stops an
// endless loop (text copied counts too, by its length), and a call-depth limit and a check on the machine stack stop runaway recursion,
// each with a clear error instead of a hang or a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/program.h"

namespace vexlode {

// What the program offers a running script: its bound variables and the run's text.
class ScriptEnvironment {
 public:
  virtual ~ScriptEnvironment() = default;
  virtual Value GetBound(BoundVar var) = 0;
  virtual void SetBound(BoundVar var, const Value& value) = 0;
  // TMyLibrary: the text being analyzed, its current line's tokens and the field lookup.
  virtual std::string GetLine(int64_t offset) = 0;
  virtual std::string GetReportLine(int64_t index) = 0;
  virtual std::string GetToken(int64_t index) = 0;
  virtual std::string GetFieldByName(const std::string& name) = 0;
  virtual std::string GetField(int64_t start, int64_t line, int64_t length) = 0;
};

inline constexpr int64_t kDefaultStepLimit = 50'000'000;
inline constexpr int kMaxCallDepth = 256;
// The budget counts text copied as well as statements: this many characters make one step.
inline constexpr size_t kBytesPerStep = 64;

class Interpreter {
 public:
  Interpreter(const Program& program, ScriptEnvironment& environment);
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  ~Interpreter();

  // Runs `routine` with `argument` as its first parameter (further parameters start as their
  // type's initial value; a routine without parameters ignores it) and returns its result.
  // The outermost call starts with fresh script globals and a fresh step budget, as if the script
  // had just been compiled; a call made from inside a running routine (a field lookup that runs
  // the field's script) shares them. Throws ScriptRuntimeError with the position on failure.
  Value Run(int routine, std::string_view argument);
  // As Run, but the result stays in the interpreter: the reference is valid until the next call.
  // Keeps the result's text buffer for the next call, so a routine called once per field value
  // does not allocate.
  const Value& RunKeepingResult(int routine, std::string_view argument);

  // Statements and loop passes one outermost call may take.
  void set_step_limit(int64_t limit) { step_limit_ = limit; }

  const Program& program() const { return program_; }
  ScriptEnvironment& environment() { return environment_; }

 private:
  enum class Flow { kNormal, kBreak, kContinue, kExit };

  Value Eval(const Expr& e);
  Value EvalUncharged(const Expr& e);
  // Evaluates `e`, returning a reference to the variable or constant itself when it is one, so
  // that reading a long text does not copy it.
  const Value& EvalRef(const Expr& e, Value& scratch);
  Value CallBuiltin(const Expr& e);
  Value CallBuiltinComputed(const Expr& e);
  // The result is left in the routine's result slot, valid until the next call.
  Value& CallRoutine(int routine, const Expr* call, std::string_view argument);
  Value& RunOutermostOrNested(int routine, std::string_view argument);
  Flow Exec(const Stmt& s);
  Flow ExecList(const StmtList& list);
  Flow ExecFor(const Stmt& s);
  Flow ExecLoop(const Stmt& s);
  Flow ExecCase(const Stmt& s);
  Value& Slot(const VarRef& ref);
  Value Read(const VarRef& ref);
  void Store(const VarRef& ref, Value&& value);
  void Store(const VarRef& ref, const Value& value) { Store(ref, Value(value)); }
  void Step();
  [[noreturn]] void Fail(const std::string& message) const;

  const Program& program_;
  ScriptEnvironment& environment_;
  std::unique_ptr<Value[]> stack_;
  size_t stack_size_ = 0;
  size_t sp_ = 0;    // first free slot
  size_t base_ = 0;  // frame of the running routine
  std::vector<Value> globals_;
  int depth_ = 0;
  int64_t steps_ = 0;
  int64_t step_limit_ = kDefaultStepLimit;
  uintptr_t stack_origin_ = 0;
  // Where the operation under way is written, for the position of a run-time error.
  int line_ = 0;
  int column_ = 0;
};

}  // namespace vexlode
