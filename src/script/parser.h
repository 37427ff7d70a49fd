// What the two front ends share: walking the token list, scopes and name resolution, and building
// calls to routines and library functions.
//
// The Pascal-like and the Basic-like parsers differ only in grammar; both produce the same
// resolved tree (program.h) so that one interpreter runs either. A parser stops at the first
// error; the position and message reach the compile-error text the user sees.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/lexer.h"
#include "script/program.h"

namespace vexlode {

// Thrown inside a parser at the first error; CompileScript turns it into a CompileResult.
struct ParseFailure {
  int line;
  int column;
  std::string message;
};

class Parser {
 public:
  Parser(Syntax syntax, std::vector<Token> tokens, Program& program,
         std::vector<std::string>& names_read);
  virtual ~Parser() = default;

  // Parses the whole script into the program; throws ParseFailure.
  virtual void ParseScript() = 0;

 protected:
  const Token& Peek(size_t ahead = 0) const;
  const Token& Next();
  bool AtWord(const char* lower, size_t ahead = 0) const;
  bool AtSymbol(const char* symbol, size_t ahead = 0) const;
  // True at one of the six comparison symbols (=, <>, <, <=, >, >=), which both languages share;
  // `op` tells which.
  bool AtComparison(Op& op) const;
  bool AcceptWord(const char* lower);
  bool AcceptSymbol(const char* symbol);
  const Token& ExpectWord(const char* lower);
  const Token& ExpectSymbol(const char* symbol);
  // A name that is not a keyword of the syntax.
  const Token& ExpectName(const char* what);
  [[noreturn]] void Fail(const Token& at, const std::string& message) const;
  [[noreturn]] void Unexpected(const std::string& expected) const;
  std::string Describe(const Token& t) const;

  virtual bool IsKeyword(const std::string& lower) const = 0;
  VarType TypeNamed(const Token& t) const;

  // Routines: the k-th declaration fills program.routines[k] (names were pre-scanned so that a
  // routine may be called above its declaration).
  Routine& BeginRoutine(const Token& name, bool is_function);
  void EndRoutine();
  // A hidden routine for the main block, which is checked but never run.
  void BeginMainBlock();
  void EndMainBlock();
  VarRef DeclareVariable(const Token& name, VarType type);
  void AddResultAlias(const std::string& lower);
  // Variable lookup: the routine's own names, then the script's globals, then the program's
  // bound variables. False when the name is none of them.
  bool FindVariable(const std::string& lower, VarRef& out) const;
  bool IsRoutine(const std::string& lower) const;

  std::unique_ptr<Expr> Constant(const Token& at, Value v) const;
  std::unique_ptr<Expr> VariableExpr(const Token& at, const VarRef& ref) const;
  std::unique_ptr<Expr> Binary(const Token& at, Op op, std::unique_ptr<Expr> a,
                               std::unique_ptr<Expr> b) const;
  // A call of routine or library function `name` with the given arguments (null args: written
  // without parentheses).
  std::unique_ptr<Expr> MakeCall(const Token& name, std::vector<std::unique_ptr<Expr>> args);
  std::unique_ptr<Stmt> MakeStmt(const Token& at, Stmt::Kind kind) const;
  // Checks the argument counts of calls to routines declared below them.
  void FinishCalls();

  // Guards against scripts nested so deeply that parsing would exhaust the machine stack.
  class DepthGuard {
   public:
    DepthGuard(Parser& p, const Token& at);
    ~DepthGuard() { --parser_.depth_; }

   private:
    Parser& parser_;
  };

  Syntax syntax_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  Program& program_;
  std::vector<std::string>& names_read_;
  std::unordered_map<std::string, VarRef> globals_;
  std::unordered_map<std::string, VarRef> locals_;
  Routine* current_ = nullptr;
  Routine main_block_;
  int declared_ = 0;  // routines declared so far
  int depth_ = 0;
  int loop_depth_ = 0;

 private:
  struct PendingCall {
    Expr* call;
    int line;
    int column;
  };
  std::vector<PendingCall> pending_;
};

std::unique_ptr<Parser> MakePascalParser(std::vector<Token> tokens, Program& program,
                                         std::vector<std::string>& names_read);
std::unique_ptr<Parser> MakeBasicParser(std::vector<Token> tokens, Program& program,
                                        std::vector<std::string>& names_read);

// Pre-scans the tokens for routine declarations (a word after "function", "procedure" or "sub"
// that does not close a block), so that calls can be resolved before the routine is read.
std::vector<std::string> ScanRoutineNames(Syntax syntax, const std::vector<Token>& tokens);

}  // namespace vexlode
