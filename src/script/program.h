// A compiled project script: the resolved tree that both front ends produce and the interpreter
// walks.
//
// Every name is resolved while compiling: variables become slots (a routine's frame, the script's
// globals or one of the program's bound variables), calls point at a routine or a library entry.
// Running a routine therefore never looks a name up, which keeps a trap script that is called for
// every input line cheap.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/value.h"

namespace vexlode {

enum class Syntax { kPascal, kBasic };

// Program values a script sees as variables (reading reads the value at that moment, assigning
// writes it back).
enum class BoundVar : uint8_t {
  kGS1,
  kGS2,
  kGS3,
  kGS4,
  kGS5,
  kGI1,
  kGI2,
  kGI3,
  kGI4,
  kGI5,
  kCurrentLine,
  kCurrentLevel,
  kCurrentToken,
  kDelimiters,
  kReportName,
  kFilename,
  kCurrentField,
  kCurrentTrap,
};

class Interpreter;
// A library function: receives its evaluated arguments.
using BuiltinFn = Value (*)(Interpreter& in, const Value* const* args, int count);

struct Builtin {
  const char* name;
  int min_args;
  int max_args;
  BuiltinFn fn;
  // Index of an argument that is a variable the function rewrites (Inc, Delete...), or -1: the
  // function's result is stored into that variable.
  int var_arg = -1;
};

enum class SlotKind : uint8_t { kLocal, kGlobal, kBound };

struct VarRef {
  SlotKind kind = SlotKind::kLocal;
  int slot = 0;
  VarType type = VarType::kVariant;
};

struct Expr {
  enum class Kind : uint8_t { kConst, kVar, kBinary, kNegate, kNot, kIndex, kBuiltin, kCall };
  Kind kind = Kind::kConst;
  Op op = Op::kAdd;
  int line = 0;
  int column = 0;
  Value constant;
  VarRef var;                               // kVar; var argument of a kBuiltin
  std::unique_ptr<Expr> left, right;        // operands; kIndex: text and position
  std::vector<std::unique_ptr<Expr>> args;  // kBuiltin, kCall
  const Builtin* builtin = nullptr;
  int routine = -1;  // kCall
};

struct Stmt;
using StmtList = std::vector<std::unique_ptr<Stmt>>;

struct CaseLabel {
  std::unique_ptr<Expr> low;
  std::unique_ptr<Expr> high;  // a range low..high; null for a single value
  Op compare = Op::kEq;        // Basic "CASE IS < x" compares with another operator
};

struct CaseBranch {
  std::vector<CaseLabel> labels;
  StmtList body;
};

struct Stmt {
  enum class Kind : uint8_t {
    kAssign,       // var := expr
    kAssignIndex,  // var[index] := expr
    kExpr,         // a call whose result is dropped
    kIf,           // cond, body, else_body
    kFor,          // var, expr(from), limit, step, body; step_sign fixed when step is null
    kLoop,         // pre-test and/or post-test loop: cond (pre), post (post), until flags
    kCase,
    kBlock,
    kExit,
    kBreak,
    kContinue,
  };
  Kind kind = Kind::kBlock;
  int line = 0;
  int column = 0;
  VarRef var;
  std::unique_ptr<Expr> expr;   // assigned value, call, if condition, for start, case selector
  std::unique_ptr<Expr> index;  // kAssignIndex
  std::unique_ptr<Expr> limit;  // kFor
  std::unique_ptr<Expr> step;   // kFor (Basic STEP)
  int step_sign = 1;            // kFor without STEP: 1 "to", -1 "downto"
  std::unique_ptr<Expr> pre;    // kLoop: tested before each pass, null for none
  std::unique_ptr<Expr> post;   // kLoop: tested after each pass, null for none
  bool pre_until = false;       // the loop runs while the pre test is false
  bool post_until = false;
  StmtList body;
  StmtList else_body;
  std::vector<CaseBranch> branches;  // kCase
};

struct Routine {
  std::string name;
  bool is_function = true;
  int line = 0;
  int column = 0;
  int param_count = 0;
  // Slot 0 is the result, slots 1..param_count the parameters, the rest local variables.
  std::vector<VarType> slot_types;
  StmtList body;
};

struct Program {
  Syntax syntax = Syntax::kPascal;
  std::vector<Routine> routines;  // declaration order
  std::vector<VarType> global_types;
  std::unordered_map<std::string, int> routine_index;  // lower-case name -> position

  // The routine called `name` (any letter case), or -1.
  int FindRoutine(const std::string& name) const;
};

struct CompileResult {
  std::unique_ptr<Program> program;  // null when the script does not compile
  int line = 0;
  int column = 0;
  std::string message;
  // Routines in declaration order; when compiling failed, those read before the error.
  std::vector<std::string> routine_names;
};

// Compiles a whole script text in the given syntax.
CompileResult CompileScript(Syntax syntax, std::string_view source);

}  // namespace vexlode
