// The Pascal-like front end.
//
//   script   = ["program" name ";"] ["uses" names ";"] { var-section | routine } [main] ["."]
//   routine  = ("function" | "procedure") name ["(" params ")"] [":" type] ";" {var-section}
//              "begin" statements "end" ";"
//   main     = "begin" statements "end"
// Statements: assignment (also to a character s[i]), calls, begin/end, if/then/else,
// for/to/downto, while/do, repeat/until, case/of/else, exit, break, continue.
// Operators from loosest to tightest: comparisons; + - or xor; * / div mod and shl shr; not and
// unary minus. A function's value is `result` or its own name.
#include <unordered_set>

#include "script/library.h"
#include "script/parser.h"

namespace vexlode {

namespace {

// A recursive-descent parser built on the shared token helpers of Parser. Each grammar level is
// one method that calls the next tighter level, so precedence follows the call chain Expression →
// Simple → Term → Factor → Primary.
class PascalParser : public Parser {
 public:
  using Parser::Parser;

  // FinishCalls runs last because argument counts of calls to routines declared further down can
  // only be checked once every declaration has been read.
  void ParseScript() override {
    if (AcceptWord("program")) {
      ExpectName("Name");
      ExpectSymbol(";");
    }
    // Units are never loaded from files; the names are accepted and ignored.
    if (AcceptWord("uses")) {
      do {
        ExpectName("Unit name");
      } while (AcceptSymbol(","));
      ExpectSymbol(";");
    }
    // Var sections and routine declarations may come in any order and may alternate; the loop ends
    // at the first word that starts neither.
    while (true) {
      if (AtWord("var")) {
        VarSection();
      } else if (AtWord("function") || AtWord("procedure")) {
        RoutineDeclaration();
      } else {
        break;
      }
    }
    if (AtWord("begin")) {
      BeginMainBlock();
      Next();
      StatementList("end");
      ExpectWord("end");
      EndMainBlock();
      AcceptSymbol(".");
    } else {
      AcceptSymbol(".");
    }
    // Only end of input may follow the optional "." ending the script; any other leftover token
    // fails with "expected 'BEGIN'".
    if (Peek().kind != Token::Kind::kEnd) Unexpected("'BEGIN'");
    FinishCalls();
  }

 private:
  // Expects the lower-case spelling. These words are rejected by ExpectName, and meeting one of
  // them ends a var section.
  bool IsKeyword(const std::string& w) const override {
    static const std::unordered_set<std::string> kWords = {
        "and",  "begin", "break", "case",      "const",   "continue", "div", "do",  "downto",
        "else", "end",   "exit",  "false",     "for",     "function", "if",  "mod", "nil",
        "not",  "of",    "or",    "procedure", "program", "repeat",   "shl", "shr", "then",
        "to",   "true",  "until", "uses",      "var",     "while",    "xor"};
    return kWords.count(w) != 0;
  }

  // Parses groups such as "a, b: integer;" that share one type. The loop goes on while the next
  // token is a word that is not a keyword, so "var a, b: integer; begin" declares a and b and
  // stops at "begin".
  void VarSection() {
    ExpectWord("var");
    do {
      std::vector<const Token*> names;
      do {
        names.push_back(&ExpectName("Name"));
      } while (AcceptSymbol(","));
      ExpectSymbol(":");
      VarType type = TypeNamed(Next());
      for (const Token* n : names) DeclareVariable(*n, type);
      ExpectSymbol(";");
    } while (Peek().kind == Token::Kind::kWord && !IsKeyword(Peek().lower));
  }

  // Parameters are only collected while the header is read. They are declared after the result
  // aliases and the header's ";", and local var sections come after them, which fits the slot
  // layout of Routine: result, then parameters, then locals.
  void RoutineDeclaration() {
    bool is_function = Next().lower == "function";
    const Token& name = ExpectName("Name");
    Routine& r = BeginRoutine(name, is_function);
    std::vector<std::pair<const Token*, VarType>> params;
    if (AcceptSymbol("(")) {
      if (!AtSymbol(")")) {
        do {
          // Only value parameters exist; a leading "const" is accepted and has no effect.
          if (AtWord("var")) Fail(Peek(), "VAR parameters are not supported");
          AcceptWord("const");
          std::vector<const Token*> names;
          do {
            names.push_back(&ExpectName("Parameter name"));
          } while (AcceptSymbol(","));
          // A group without a type is variant, so "(a, b; c: string)" gives a and b variant and c
          // string.
          VarType type = VarType::kVariant;
          if (AcceptSymbol(":")) type = TypeNamed(Next());
          for (const Token* n : names) params.emplace_back(n, type);
        } while (AcceptSymbol(";"));
      }
      ExpectSymbol(")");
    }
    if (AcceptSymbol(":")) {
      if (!is_function) Fail(Peek(), "A procedure has no result type");
      // Slot 0 is the result slot, so the declared result type is set there.
      r.slot_types[0] = TypeNamed(Next());
    }
    ExpectSymbol(";");
    if (is_function) {
      AddResultAlias("result");
      // The function's own name becomes a variable for the result as well; see Statement and
      // Primary for how this interacts with calls.
      AddResultAlias(name.lower);
    }
    for (const auto& [token, type] : params) DeclareVariable(*token, type);
    r.param_count = static_cast<int>(params.size());
    while (AtWord("var")) VarSection();
    ExpectWord("begin");
    r.body = StatementList("end");
    ExpectWord("end");
    ExpectSymbol(";");
    EndRoutine();
  }

  // Statements separated by ";" up to (not including) one of the closing words.
  StmtList StatementList(const char* close1, const char* close2 = nullptr) {
    StmtList list;
    // Extra ";" are skipped, and the last statement before the closing word needs none. Two
    // statements with no ";" between them, as in "a := 1 b := 2", fail with "expected ';'".
    while (true) {
      if (AtWord(close1) || (close2 != nullptr && AtWord(close2))) break;
      if (AcceptSymbol(";")) continue;
      if (auto s = Statement()) list.push_back(std::move(s));
      if (AtWord(close1) || (close2 != nullptr && AtWord(close2))) break;
      if (!AcceptSymbol(";")) Unexpected("';'");
    }
    return list;
  }

  // One statement as the body of if, for, while, or a case branch; may be empty.
  StmtList Single() {
    StmtList list;
    // An empty body is allowed, so "if x then else y := 1" gives an empty then-branch.
    if (AtSymbol(";") || AtWord("else") || AtWord("end") || AtWord("until")) return list;
    if (auto s = Statement()) list.push_back(std::move(s));
    return list;
  }

  std::unique_ptr<Stmt> Statement() {
    const Token& at = Peek();
    // Nested statements recurse through here, so each nesting level counts against the depth
    // guard.
    DepthGuard guard(*this, at);
    // Every statement starts with a word, so a number, string or symbol here fails.
    if (at.kind != Token::Kind::kWord) Unexpected("Statement");
    if (AcceptWord("begin")) {
      auto s = MakeStmt(at, Stmt::Kind::kBlock);
      s->body = StatementList("end");
      ExpectWord("end");
      return s;
    }
    if (AcceptWord("if")) {
      auto s = MakeStmt(at, Stmt::Kind::kIf);
      s->expr = Expression();
      ExpectWord("then");
      s->body = Single();
      if (AcceptWord("else")) s->else_body = Single();
      return s;
    }
    if (AcceptWord("for")) {
      auto s = MakeStmt(at, Stmt::Kind::kFor);
      const Token& name = ExpectName("Variable");
      // The loop variable must be a declared variable; a routine name is rejected as unknown.
      s->var = AssignableVariable(name);
      ExpectSymbol(":=");
      s->expr = Expression();
      // This syntax has no STEP: "downto" sets step_sign to -1, and "to" leaves the default 1.
      if (AcceptWord("downto")) {
        s->step_sign = -1;
      } else {
        ExpectWord("to");
      }
      s->limit = Expression();
      ExpectWord("do");
      // loop_depth_ rises around each loop body so that break and continue inside it are accepted.
      ++loop_depth_;
      s->body = Single();
      --loop_depth_;
      return s;
    }
    if (AcceptWord("while")) {
      auto s = MakeStmt(at, Stmt::Kind::kLoop);
      s->pre = Expression();
      ExpectWord("do");
      ++loop_depth_;
      s->body = Single();
      --loop_depth_;
      return s;
    }
    // A repeat loop is a kLoop with only a post test and post_until set, so its body runs at least
    // once and the loop stops as soon as the condition is true.
    if (AcceptWord("repeat")) {
      auto s = MakeStmt(at, Stmt::Kind::kLoop);
      ++loop_depth_;
      s->body = StatementList("until");
      --loop_depth_;
      ExpectWord("until");
      s->post = Expression();
      s->post_until = true;
      return s;
    }
    if (AcceptWord("case")) return CaseStatement(at);
    if (AcceptWord("exit")) return MakeStmt(at, Stmt::Kind::kExit);
    if (AtWord("break") || AtWord("continue")) {
      // at.text keeps the user's spelling for the message; `at` stays valid after Next because the
      // token list is not changed.
      if (loop_depth_ == 0) Fail(at, "'" + at.text + "' outside a loop");
      Next();
      return MakeStmt(at, at.lower == "break" ? Stmt::Kind::kBreak : Stmt::Kind::kContinue);
    }
    const Token& name = ExpectName("Statement");
    // After a name, ":=" means assignment and "[" means assigning one character; anything else
    // makes the name a call.
    if (AtSymbol(":=")) {
      Next();
      auto s = MakeStmt(at, Stmt::Kind::kAssign);
      s->var = AssignableVariable(name);
      s->expr = Expression();
      return s;
    }
    // The variable is resolved before "[" is consumed; only a single index is allowed on the left
    // side.
    if (AtSymbol("[")) {
      VarRef ref = AssignableVariable(name);
      Next();
      auto s = MakeStmt(at, Stmt::Kind::kAssignIndex);
      s->var = ref;
      s->index = Expression();
      ExpectSymbol("]");
      ExpectSymbol(":=");
      s->expr = Expression();
      return s;
    }
    VarRef ignored;
    // A bare variable name used as a statement fails with "expected ':='". A function's own name
    // is both a routine and a result alias, and here it counts as a call.
    if (!IsRoutine(name.lower) && FindVariable(name.lower, ignored)) Unexpected("':='");
    auto s = MakeStmt(at, Stmt::Kind::kExpr);
    s->expr = CallAfterName(name);
    return s;
  }

  VarRef AssignableVariable(const Token& name) {
    VarRef ref;
    if (!FindVariable(name.lower, ref)) Fail(name, "Unknown identifier '" + name.text + "'");
    return ref;
  }

  // Labels are single values or ranges, several per branch, e.g. "case n of 1, 3..5: x := 1; else
  // x := 2 end". Each branch has one statement, while the else part takes a statement list up to
  // "end".
  std::unique_ptr<Stmt> CaseStatement(const Token& at) {
    auto s = MakeStmt(at, Stmt::Kind::kCase);
    s->expr = Expression();
    ExpectWord("of");
    while (!AtWord("end") && !AtWord("else")) {
      if (AcceptSymbol(";")) continue;
      CaseBranch branch;
      do {
        CaseLabel label;
        label.low = Expression();
        if (AcceptSymbol("..")) label.high = Expression();
        branch.labels.push_back(std::move(label));
      } while (AcceptSymbol(","));
      ExpectSymbol(":");
      branch.body = Single();
      s->branches.push_back(std::move(branch));
      // A ";" must separate branches but may be left out before "else" or "end".
      if (!AtWord("end") && !AtWord("else")) ExpectSymbol(";");
    }
    if (AcceptWord("else")) s->else_body = StatementList("end");
    ExpectWord("end");
    return s;
  }

  // Parentheses are optional, so "f()" and "f" both give an empty argument list; MakeCall resolves
  // the name.
  std::unique_ptr<Expr> CallAfterName(const Token& name) {
    std::vector<std::unique_ptr<Expr>> args;
    if (AcceptSymbol("(")) {
      if (!AtSymbol(")")) {
        do {
          args.push_back(Expression());
        } while (AcceptSymbol(","));
      }
      ExpectSymbol(")");
    }
    return MakeCall(name, std::move(args));
  }

  // Comparisons are left-associative: "a = b = c" is parsed as (a = b) = c. The depth guard
  // matters here because parentheses in Primary recurse back into Expression.
  std::unique_ptr<Expr> Expression() {
    DepthGuard guard(*this, Peek());
    auto left = Simple();
    while (true) {
      const Token& t = Peek();
      Op op;
      if (!AtComparison(op)) break;
      Next();
      left = Binary(t, op, std::move(left), Simple());
    }
    return left;
  }

  // Operators of one level group from the left: "a - b + c" is (a - b) + c.
  std::unique_ptr<Expr> Simple() {
    auto left = Term();
    while (true) {
      const Token& t = Peek();
      Op op;
      if (AtSymbol("+"))
        op = Op::kAdd;
      else if (AtSymbol("-"))
        op = Op::kSub;
      else if (AtWord("or"))
        op = Op::kOr;
      else if (AtWord("xor"))
        op = Op::kXor;
      else
        break;
      Next();
      left = Binary(t, op, std::move(left), Term());
    }
    return left;
  }

  // "and" binds tighter than comparisons, so "a = 1 and b = 2" is parsed as a = (1 and b) = 2; the
  // comparisons need parentheses.
  std::unique_ptr<Expr> Term() {
    auto left = Factor();
    while (true) {
      const Token& t = Peek();
      Op op;
      if (AtSymbol("*"))
        op = Op::kMul;
      else if (AtSymbol("/"))
        op = Op::kDiv;
      else if (AtWord("div"))
        op = Op::kIntDiv;
      else if (AtWord("mod"))
        op = Op::kMod;
      else if (AtWord("and"))
        op = Op::kAnd;
      else if (AtWord("shl"))
        op = Op::kShl;
      else if (AtWord("shr"))
        op = Op::kShr;
      else
        break;
      Next();
      left = Binary(t, op, std::move(left), Factor());
    }
    return left;
  }

  // "not" and the sign apply to a whole factor, indexing included, so "-s[1]" negates s[1]. A
  // unary "+" returns its operand unchanged.
  std::unique_ptr<Expr> Factor() {
    const Token& t = Peek();
    DepthGuard guard(*this, t);
    if (AcceptWord("not")) {
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::kNot;
      e->line = t.line;
      e->column = t.column;
      e->left = Factor();
      return e;
    }
    if (AtSymbol("-") || AtSymbol("+")) {
      bool minus = Next().text == "-";
      auto operand = Factor();
      if (!minus) return operand;
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::kNegate;
      e->line = t.line;
      e->column = t.column;
      e->left = std::move(operand);
      return e;
    }
    auto e = Primary();
    // Indexes chain, so "s[1][1]" nests two kIndex nodes with the earlier expression as left.
    while (AtSymbol("[")) {
      const Token& bracket = Next();
      auto index = std::make_unique<Expr>();
      index->kind = Expr::Kind::kIndex;
      index->line = bracket.line;
      index->column = bracket.column;
      index->left = std::move(e);
      index->right = Expression();
      ExpectSymbol("]");
      e = std::move(index);
    }
    return e;
  }

  std::unique_ptr<Expr> Primary() {
    const Token& t = Peek();
    switch (t.kind) {
      case Token::Kind::kNumber:
        Next();
        return Constant(t, t.number);
      case Token::Kind::kString:
        Next();
        return Constant(t, Value::Str(t.text));
      case Token::Kind::kSymbol:
        if (AcceptSymbol("(")) {
          auto e = Expression();
          ExpectSymbol(")");
          return e;
        }
        // Unexpected never returns, so this does not fall through into the word case.
        Unexpected("Expression");
      case Token::Kind::kWord:
        break;
      default:
        Unexpected("Expression");
    }
    // true, false and nil are keywords, so they must be taken before ExpectName, which would
    // reject them.
    if (AcceptWord("true")) return Constant(t, Value::Bool(true));
    if (AcceptWord("false")) return Constant(t, Value::Bool(false));
    if (AcceptWord("nil")) return Constant(t, Value());
    const Token& name = ExpectName("Expression");
    // A name followed by "(" is always a call, even when it is also a variable, so a function may
    // call itself with arguments.
    if (AtSymbol("(")) return CallAfterName(name);
    VarRef ref;
    // Without brackets a variable wins over a routine: inside a function, its own bare name reads
    // the result slot and does not call the function.
    if (FindVariable(name.lower, ref)) return VariableExpr(name, ref);
    // A routine or library function without arguments (Date, Now, Pi) needs no brackets.
    if (!IsRoutine(name.lower) && FindBuiltin(syntax_, name.lower) == nullptr) {
      Fail(name, "Unknown identifier '" + name.text + "'");
    }
    return MakeCall(name, {});
  }
};

}  // namespace

// Syntax::kPascal becomes syntax_, which Primary passes to FindBuiltin.
std::unique_ptr<Parser> MakePascalParser(std::vector<Token> tokens, Program& program,
                                         std::vector<std::string>& names_read) {
  return std::make_unique<PascalParser>(Syntax::kPascal, std::move(tokens), program, names_read);
}

}  // namespace vexlode
