/*
 * Executes a compiled Program by walking its statement and expression trees. Run and
 * RunKeepingResult go through RunOutermostOrNested, which on an outermost call sets up the shared
 * value stack and resets the budget, stack indexes and globals, and on a nested call continues
 * above the running frames. CallRoutine lays out a frame, evaluates arguments in the caller's
 * frame, then runs the body through ExecList and Exec, whose Flow results carry break, continue
 * and exit outward. Expressions go through Eval, which charges long texts against the budget,
 * while line_ and column_ follow the work so errors carry a position.
 */
#include "script/interpreter.h"

namespace vexlode {

namespace {

// Values on the shared stack; a frame takes one slot per result, parameter and local variable.
constexpr size_t kStackSlots = 16384;
// Machine stack one outermost call may use, measured from where it started. Frames differ in size
// between builds (a sanitized build has far larger ones), so recursion is also bounded here.
constexpr uintptr_t kMaxNativeStack = uintptr_t{2} << 20;
// Size of the fixed argument-pointer arrays that CallBuiltin and CallBuiltinComputed build on the
// machine stack; the library tables take at most three arguments per function.
constexpr int kMaxBuiltinArgs = 4;

// Address of the calling function's frame; CallRoutine subtracts it from stack_origin_ to get the
// bytes used, which is a positive count on a stack that grows toward lower addresses.
uintptr_t FrameAddress() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

}  // namespace

// Globals only get their size here; their values are set at the start of each outermost run.
Interpreter::Interpreter(const Program& program, ScriptEnvironment& environment)
    : program_(program), environment_(environment) {
  globals_.resize(program_.global_types.size());
}

Interpreter::~Interpreter() = default;

// The error is thrown without a position; RunOutermostOrNested fills in line_ and column_ when the
// error's line is still 0.
void Interpreter::Fail(const std::string& message) const { throw ScriptRuntimeError(message); }

// Counts one statement or loop pass against the budget shared by the whole outermost run. With the
// default limit of 50,000,000, the 50,000,001st step throws.
void Interpreter::Step() {
  if (++steps_ > step_limit_) {
    Fail("Script stopped after " + std::to_string(step_limit_) + " steps (an endless loop?)");
  }
}

// Moves the text buffer out of the result slot, so the caller owns the value and the slot starts
// empty on the next call.
Value Interpreter::Run(int routine, std::string_view argument) {
  return std::move(RunOutermostOrNested(routine, argument));
}

const Value& Interpreter::RunKeepingResult(int routine, std::string_view argument) {
  return RunOutermostOrNested(routine, argument);
}

// An outermost run (depth_ 0) starts everything afresh; a nested run, made while a routine is
// running, builds its frame above sp_ and shares the step count and the globals.
Value& Interpreter::RunOutermostOrNested(int routine, std::string_view argument) {
  const bool outermost = depth_ == 0;
  if (outermost) {
    // The stack is allocated once and kept for later runs, so string slots keep their buffers
    // between calls.
    if (!stack_) {
      stack_ = std::make_unique<Value[]>(kStackSlots);
      stack_size_ = kStackSlots;
    }
    steps_ = 0;
    sp_ = 0;
    base_ = 0;
    // Records the machine-stack position here, so the native-stack limit counts only what this run
    // uses.
    stack_origin_ = FrameAddress();
    for (size_t k = 0; k < globals_.size(); ++k) {
      globals_[k] = InitialValue(program_.global_types[k]);
    }
  }
  // The state to restore if this run fails; on success CallRoutine has already put sp_, base_ and
  // depth_ back.
  const size_t saved_sp = sp_;
  const size_t saved_base = base_;
  const int saved_depth = depth_;
  const int saved_line = line_;
  const int saved_column = column_;
  try {
    Value& result = CallRoutine(routine, nullptr, argument);
    line_ = saved_line;
    column_ = saved_column;
    return result;
  } catch (ScriptRuntimeError& error) {
    // Only an error with no position yet takes the current one, so an error positioned by a nested
    // run keeps the position it already has.
    if (error.line == 0) {
      error.line = line_;
      error.column = column_;
    }
    // Restores the indexes this run found, so the interpreter stays consistent for the next run or
    // for an outer run that catches the error.
    sp_ = saved_sp;
    base_ = saved_base;
    depth_ = saved_depth;
    line_ = saved_line;
    column_ = saved_column;
    throw;
  }
}

// The frame starts at sp_, with slot 0 holding the result, slots 1 onward the parameters, then the
// locals; slot_types gives each slot's type.
Value& Interpreter::CallRoutine(int routine, const Expr* call, std::string_view argument) {
  const Routine& r = program_.routines[static_cast<size_t>(routine)];
  const size_t frame = sp_;
  const size_t needed = r.slot_types.size();
  if (call != nullptr) {
    line_ = call->line;
    column_ = call->column;
  }
  // Three limits, all reported as too-deep recursion. Example: with 16384 slots, a routine using
  // 100 slots fails the slot check on its 164th nested call, before the depth limit of 256.
  if (depth_ >= kMaxCallDepth || frame + needed > stack_size_ ||
      stack_origin_ - FrameAddress() > kMaxNativeStack) {
    Fail("Script recursion too deep (more than " + std::to_string(kMaxCallDepth) +
         " nested calls)");
  }
  for (size_t k = 0; k < needed; ++k) {
    Value& slot = stack_[frame + k];
    VarType type = r.slot_types[k];
    if (type == VarType::kString) {
      // Emptied in place: the slot keeps its text buffer for this call's value.
      slot.kind = Value::Kind::kStr;
      slot.s.clear();
    } else {
      // Every other type is reset to its initial value, so locals never keep a value from an
      // earlier call.
      slot = InitialValue(type);
    }
  }
  // sp_ moves past the new frame before the arguments are evaluated, so a call inside an argument
  // builds its frame above this one and cannot overwrite it.
  sp_ = frame + needed;
  if (call != nullptr) {
    for (size_t a = 0; a < call->args.size(); ++a) {
      // base_ is still the caller's here, so variables in the argument expressions resolve in the
      // caller's frame.
      Value v = Eval(*call->args[a]);
      // Each argument is converted to its parameter's type as it is stored.
      stack_[frame + 1 + a] = Coerce(v, r.slot_types[1 + a]);
    }
    // Argument evaluation moved the position, so it is set back to the call for errors raised by
    // the body.
    line_ = call->line;
    column_ = call->column;
  } else if (r.param_count > 0) {
    Value& slot = stack_[frame + 1];
    slot.SetStr(argument);
    VarType type = r.slot_types[1];
    if (type != VarType::kString && type != VarType::kVariant) slot = Coerce(slot, type);
  }
  const size_t saved_base = base_;
  base_ = frame;
  ++depth_;
  // The Flow result is not used: exit, or a break or continue outside any loop, just ends the body
  // here.
  ExecList(r.body);
  --depth_;
  base_ = saved_base;
  // The frame is released, but its result slot keeps its value until the next call reuses that
  // slot, which is why the returned reference is short-lived.
  sp_ = frame;
  return stack_[frame];
}

// Locals are indexed from the running frame, globals from globals_. Bound variables have no slot,
// so callers handle them before calling this.
Value& Interpreter::Slot(const VarRef& ref) {
  if (ref.kind == SlotKind::kLocal) return stack_[base_ + static_cast<size_t>(ref.slot)];
  return globals_[static_cast<size_t>(ref.slot)];
}

Value Interpreter::Read(const VarRef& ref) {
  if (ref.kind == SlotKind::kBound) {
    // Bound variables live in the environment and are read through it as a returned value.
    return environment_.GetBound(static_cast<BoundVar>(ref.slot));
  }
  return Slot(ref);
}

// A variant target, or a text stored into a text variable, takes the value by move. Any other
// typed target gets the value converted, e.g. text "7" stored into an integer variable.
void Interpreter::Store(const VarRef& ref, Value&& value) {
  if (ref.kind == SlotKind::kBound) {
    environment_.SetBound(static_cast<BoundVar>(ref.slot), value);
    return;
  }
  Value& slot = Slot(ref);
  if (ref.type == VarType::kVariant ||
      (ref.type == VarType::kString && value.kind == Value::Kind::kStr)) {
    slot = std::move(value);
  } else {
    slot = Coerce(value, ref.type);
  }
}

// Constants and slot variables are returned by reference with no copy, and no step charge for
// their length. The reference is valid only until that slot is next written; other expressions are
// evaluated into `scratch`.
const Value& Interpreter::EvalRef(const Expr& e, Value& scratch) {
  if (e.kind == Expr::Kind::kConst) return e.constant;
  if (e.kind == Expr::Kind::kVar && e.var.kind != SlotKind::kBound) return Slot(e.var);
  scratch = Eval(e);
  return scratch;
}

// Every value that comes out through here is a new copy, which is why text length is charged here.
// Example: a 640-character result adds 10 steps, and a 63-character one adds none.
Value Interpreter::Eval(const Expr& e) {
  Value result = EvalUncharged(e);
  // A value is a copy: a long text costs steps by its length, so a loop that copies a large text
  // over and over ends within the budget in seconds instead of running for hours.
  if (result.kind == Value::Kind::kStr && result.s.size() >= kBytesPerStep) {
    steps_ += static_cast<int64_t>(result.s.size() / kBytesPerStep);
    if (steps_ > step_limit_) {
      Fail("Script stopped after " + std::to_string(step_limit_) +
           " steps: it copied too much text (every " + std::to_string(kBytesPerStep) +
           " characters copied count as one step)");
    }
  }
  return result;
}

Value Interpreter::EvalUncharged(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::kConst:
      return e.constant;
    case Expr::Kind::kVar:
      return Read(e.var);
    case Expr::Kind::kBinary: {
      Value sa;
      Value sb;
      // Operands come back as references where possible, so comparing or joining long texts does
      // not copy them first.
      const Value& a = EvalRef(*e.left, sa);
      const Value& b = EvalRef(*e.right, sb);
      // The position is set after both operands, so an error in the operator itself points at this
      // expression, not inside an operand.
      line_ = e.line;
      column_ = e.column;
      return BinaryOp(e.op, a, b);
    }
    case Expr::Kind::kNegate: {
      Value v = Eval(*e.left);
      line_ = e.line;
      column_ = e.column;
      return Negate(v);
    }
    case Expr::Kind::kNot: {
      Value v = Eval(*e.left);
      line_ = e.line;
      column_ = e.column;
      return Not(v);
    }
    // Indexing is 1-based and forgiving. "abc"[2] gives "b", while index 0 or 4 gives an empty
    // text instead of an error.
    case Expr::Kind::kIndex: {
      Value st;
      const Value& text = EvalRef(*e.left, st);
      Value index = Eval(*e.right);
      line_ = e.line;
      column_ = e.column;
      int64_t k = ToInteger(index);
      if (text.kind == Value::Kind::kStr) {
        if (k < 1 || static_cast<uint64_t>(k) > text.s.size()) return Value::Str(std::string());
        return Value::Str(std::string_view(text.s).substr(static_cast<size_t>(k - 1), 1));
      }
      // A non-text value is indexed in its text form.
      std::string s = ToText(text);
      if (k < 1 || static_cast<uint64_t>(k) > s.size()) return Value::Str(std::string());
      return Value::Str(s.substr(static_cast<size_t>(k - 1), 1));
    }
    case Expr::Kind::kBuiltin:
      return CallBuiltin(e);
    case Expr::Kind::kCall:
      // Moves the routine's result out of its slot.
      return std::move(CallRoutine(e.routine, &e, {}));
  }
  return Value();
}

// Passes builtin arguments as pointers to avoid copies; the fast path below only handles constants
// and non-bound variables.
Value Interpreter::CallBuiltin(const Expr& e) {
  const int count = static_cast<int>(e.args.size());
  const Value* args[kMaxBuiltinArgs];
  // Variables and constants are passed as they are; only computed arguments need a value of
  // their own, and a call without any (the usual Trim(value)) sets none up.
  bool computed = false;
  for (int k = 0; k < count; ++k) {
    const Expr& arg = *e.args[static_cast<size_t>(k)];
    if (arg.kind == Expr::Kind::kConst) {
      args[k] = &arg.constant;
    } else if (arg.kind == Expr::Kind::kVar && arg.var.kind != SlotKind::kBound) {
      args[k] = &Slot(arg.var);
    } else {
      // No argument has been evaluated yet, because taking a constant's or slot's address has no
      // effect. The computed path can therefore evaluate all arguments from the start.
      computed = true;
      break;
    }
  }
  if (computed) return CallBuiltinComputed(e);
  line_ = e.line;
  column_ = e.column;
  Value result = e.builtin->fn(*this, args, count);
  // A builtin with var_arg set also writes its result back to the variable in e.var, as Delete,
  // Insert, Inc and Dec do.
  if (e.builtin->var_arg >= 0) Store(e.var, result);
  return result;
}

Value Interpreter::CallBuiltinComputed(const Expr& e) {
  const int count = static_cast<int>(e.args.size());
  Value scratch[kMaxBuiltinArgs];
  const Value* args[kMaxBuiltinArgs];
  // Each computed argument lives in its own scratch entry, so every pointer stays valid until the
  // builtin returns.
  for (int k = 0; k < count; ++k) args[k] = &EvalRef(*e.args[static_cast<size_t>(k)], scratch[k]);
  line_ = e.line;
  column_ = e.column;
  Value result = e.builtin->fn(*this, args, count);
  if (e.builtin->var_arg >= 0) Store(e.var, result);
  return result;
}

// Runs statements in order and stops at the first one that does not finish normally, passing its
// Flow up to the enclosing loop or routine.
Interpreter::Flow Interpreter::ExecList(const StmtList& list) {
  for (const auto& s : list) {
    Flow f = Exec(*s);
    if (f != Flow::kNormal) return f;
  }
  return Flow::kNormal;
}

Interpreter::Flow Interpreter::Exec(const Stmt& s) {
  // Each statement costs one step, and its position is recorded before any part of it runs.
  Step();
  line_ = s.line;
  column_ = s.column;
  switch (s.kind) {
    case Stmt::Kind::kAssign: {
      const Expr& from = *s.expr;
      // A copy between two slot variables avoids building a temporary value; the target's buffer
      // is reused by copy assignment.
      if (from.kind == Expr::Kind::kVar && from.var.kind != SlotKind::kBound &&
          s.var.kind != SlotKind::kBound) {
        // A variable copied into another: assigning in place keeps the target's text buffer.
        const Value& source = Slot(from.var);
        if (s.var.type == VarType::kVariant ||
            (s.var.type == VarType::kString && source.kind == Value::Kind::kStr)) {
          Value& target = Slot(s.var);
          // Assigning a variable to itself is skipped.
          if (&target != &source) target = source;
          return Flow::kNormal;
        }
      }
      Value v = Eval(*s.expr);
      line_ = s.line;
      column_ = s.column;
      Store(s.var, std::move(v));
      return Flow::kNormal;
    }
    // Replaces one character of a text variable. Example: with s = "abc", s[2] := 'x' gives "axc".
    // Unlike reading, an index outside 1..length fails, as does a value that is not exactly one
    // character.
    case Stmt::Kind::kAssignIndex: {
      Value v = Eval(*s.expr);
      Value index = Eval(*s.index);
      line_ = s.line;
      column_ = s.column;
      int64_t k = ToInteger(index);
      std::string text = ToText(Read(s.var));
      std::string ch = ToText(v);
      if (k < 1 || static_cast<uint64_t>(k) > text.size()) Fail("String index out of range");
      if (ch.size() != 1) Fail("One character expected");
      text[static_cast<size_t>(k - 1)] = ch[0];
      Store(s.var, Value::Str(std::move(text)));
      return Flow::kNormal;
    }
    case Stmt::Kind::kExpr:
      Eval(*s.expr);
      return Flow::kNormal;
    case Stmt::Kind::kIf: {
      Value c = Eval(*s.expr);
      line_ = s.line;
      column_ = s.column;
      // The condition's truth picks the branch; an else branch that is absent runs as an empty
      // list.
      return ExecList(ToBool(c) ? s.body : s.else_body);
    }
    case Stmt::Kind::kFor:
      return ExecFor(s);
    case Stmt::Kind::kLoop:
      return ExecLoop(s);
    case Stmt::Kind::kCase:
      return ExecCase(s);
    case Stmt::Kind::kBlock:
      return ExecList(s.body);
    case Stmt::Kind::kExit:
      return Flow::kExit;
    case Stmt::Kind::kBreak:
      return Flow::kBreak;
    case Stmt::Kind::kContinue:
      return Flow::kContinue;
  }
  return Flow::kNormal;
}

Interpreter::Flow Interpreter::ExecFor(const Stmt& s) {
  // Start, limit and step are each evaluated once, before the first pass; changing them in the
  // body does not change the loop.
  Value start = Eval(*s.expr);
  Value limit = ToNumber(Eval(*s.limit));
  Value step = s.step ? ToNumber(Eval(*s.step)) : Value::Int(s.step_sign);
  line_ = s.line;
  column_ = s.column;
  // The direction comes from the step's sign. A zero step counts as upward, so such a loop ends
  // only through the body or the step budget.
  const bool down = ToFloat(step) < 0;
  Store(s.var, ToNumber(start));
  while (true) {
    Value current = Read(s.var);
    int c = Compare(current, limit);
    // The variable is read back on each pass, so the body can change it. Example: for i := 1 to 3
    // runs with 1, 2 and 3, and stops once i reaches 4.
    if (down ? c < 0 : c > 0) break;
    // A pass costs a step of its own, so even a loop with an empty body uses up the budget.
    Step();
    Flow f = ExecList(s.body);
    // A continue is not checked here, so it falls through to the increment like a normal pass.
    if (f == Flow::kBreak) break;
    if (f == Flow::kExit) return f;
    line_ = s.line;
    column_ = s.column;
    Store(s.var, BinaryOp(Op::kAdd, ToNumber(Read(s.var)), step));
  }
  return Flow::kNormal;
}

Interpreter::Flow Interpreter::ExecLoop(const Stmt& s) {
  while (true) {
    if (s.pre) {
      Value c = Eval(*s.pre);
      line_ = s.line;
      column_ = s.column;
      // The loop ends when the condition equals the flag: with pre_until false it runs while the
      // condition holds, and with it true it runs until the condition holds.
      if (ToBool(c) == s.pre_until) break;
    }
    Step();
    Flow f = ExecList(s.body);
    if (f == Flow::kBreak) break;
    if (f == Flow::kExit) return f;
    // The post-condition is checked after a continue as well; with neither condition the loop ends
    // only by break, exit or the step budget.
    if (s.post) {
      Value c = Eval(*s.post);
      line_ = s.line;
      column_ = s.column;
      if (ToBool(c) == s.post_until) break;
    }
  }
  return Flow::kNormal;
}

Interpreter::Flow Interpreter::ExecCase(const Stmt& s) {
  // The selector is evaluated once; label expressions are evaluated lazily, in order, until one
  // matches.
  Value selector = Eval(*s.expr);
  for (const CaseBranch& branch : s.branches) {
    for (const CaseLabel& label : branch.labels) {
      Value low = Eval(*label.low);
      bool match;
      if (label.high) {
        Value high = Eval(*label.high);
        // A range label matches inclusively at both ends, e.g. selector 7 matches 5..9 and 9..12.
        match = Compare(selector, low) >= 0 && Compare(selector, high) <= 0;
      } else {
        // A single label is tested with its own operator, so a label can test equality or another
        // comparison.
        match = ToBool(BinaryOp(label.compare, selector, low));
      }
      // The first matching label wins, and later branches are not evaluated.
      if (match) return ExecList(branch.body);
    }
  }
  return ExecList(s.else_body);
}

}  // namespace vexlode
