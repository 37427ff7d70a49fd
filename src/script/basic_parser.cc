// The Basic-like front end.
//
//   script   = { DIM names | FUNCTION ... END FUNCTION | SUB ... END SUB | statement }
//   FUNCTION name [(params)] [AS type] / statements / END FUNCTION
// Statements end at the line end or ":". DIM, assignment ([LET] name = expr), calls (CALL
// optional, brackets optional), IF/THEN/ELSEIF/ELSE/END IF and the one-line IF, FOR/TO/STEP/NEXT,
// DO [WHILE|UNTIL]/LOOP [WHILE|UNTIL], WHILE/WEND, SELECT CASE (values, ranges with TO, IS with
// a comparison, CASE ELSE), EXIT FUNCTION/SUB/FOR/DO. Comments start with ' or REM.
// Operators from loosest to tightest: OR XOR; AND; NOT; comparisons; &; + -; MOD; \; * /;
// unary minus; ^. Names need no declaration: an unknown name is a variable of the routine.
// A FUNCTION's value is what is assigned to its own name, to Result or to MainCode, so the
// routine that "New function" writes ("MainCode = value") returns its argument.
#include <unordered_set>

#include "script/library.h"
#include "script/parser.h"

namespace vexlode {

namespace {

// The loop kind that an EXIT FOR or EXIT DO must match. A WHILE/WEND loop is pushed as kDo, so
// EXIT DO leaves it.
enum class LoopKind { kFor, kDo };

// A recursive-descent parser that has one method per precedence level, each calling the next
// tighter one. Statement dispatches on its first word and builds Stmt nodes through the Parser
// base. main_locals_ and loops_ carry state between calls.
class BasicParser : public Parser {
 public:
  using Parser::Parser;

  // Routines, DIM and OPTION lines may appear at top level. OPTION lines are skipped up to the
  // line end. FinishCalls runs only once every routine and top-level statement has been parsed.
  void ParseScript() override {
    // Slot 0 is the slot that RoutineDeclaration gives the result type. The main block has only
    // this one Variant slot before any variable is declared.
    main_block_.slot_types.assign(1, VarType::kVariant);
    while (true) {
      SkipNewlines();
      if (Peek().kind == Token::Kind::kEnd) break;
      if (AtWord("function") || AtWord("sub")) {
        RoutineDeclaration();
      } else if (AtWord("dim")) {
        Dim();
        EndOfStatement();
      } else if (AtWord("option")) {
        while (Peek().kind != Token::Kind::kNewline && Peek().kind != Token::Kind::kEnd) Next();
      } else {
        // Statements outside routines form the main block: checked, never run.
        current_ = &main_block_;
        // Swapping in main_locals_ keeps the main block's variables alive from one top-level
        // statement to the next while keeping them out of the routines' scope. The second swap
        // puts them back before the next routine is parsed.
        locals_.swap(main_locals_);
        auto s = Statement();
        EndOfStatement();
        locals_.swap(main_locals_);
        current_ = nullptr;
      }
    }
    FinishCalls();
  }

 private:
  // Checked against lower-case words. Result, MainCode and ENDIF are not in the set.
  bool IsKeyword(const std::string& w) const override {
    static const std::unordered_set<std::string> kWords = {
        "and",    "as",   "byref", "byval", "call",  "case",     "dim",  "do",  "else",
        "elseif", "end",  "exit",  "false", "for",   "function", "if",   "is",  "let",
        "loop",   "mod",  "next",  "not",   "or",    "select",   "step", "sub", "then",
        "to",     "true", "until", "wend",  "while", "xor"};
    return kWords.count(w) != 0;
  }

  void SkipNewlines() {
    while (Peek().kind == Token::Kind::kNewline) Next();
  }

  bool AtStatementEnd() const {
    return Peek().kind == Token::Kind::kNewline || Peek().kind == Token::Kind::kEnd;
  }

  // Both a line break and ":" arrive as kNewline tokens, so either ends a statement. End of input
  // is accepted without being consumed.
  void EndOfStatement() {
    if (Peek().kind == Token::Kind::kEnd) return;
    if (Peek().kind != Token::Kind::kNewline) Unexpected("End of line");
    Next();
  }

  // Each name takes only its own AS type: "DIM a, b AS Integer" makes a Variant and b Integer.
  void Dim() {
    ExpectWord("dim");
    do {
      const Token& name = ExpectName("Name");
      VarType type = VarType::kVariant;
      if (AcceptWord("as")) type = TypeNamed(Next());
      DeclareVariable(name, type);
    } while (AcceptSymbol(","));
  }

  // BeginRoutine runs before the parameters are read. The result aliases are added before the
  // parameters are declared, and the parameters before the body, so the parameters are the
  // routine's first declared names.
  void RoutineDeclaration() {
    bool is_function = Next().lower == "function";
    const char* kind = is_function ? "function" : "sub";
    const Token& name = ExpectName("Name");
    Routine& r = BeginRoutine(name, is_function);
    std::vector<std::pair<const Token*, VarType>> params;
    if (AcceptSymbol("(")) {
      if (!AtSymbol(")")) {
        do {
          // Only by-value parameters exist: BYREF fails, and BYVAL is accepted and ignored.
          if (AtWord("byref")) Fail(Peek(), "BYREF parameters are not supported");
          AcceptWord("byval");
          const Token& p = ExpectName("Parameter name");
          VarType type = VarType::kVariant;
          if (AcceptWord("as")) type = TypeNamed(Next());
          params.emplace_back(&p, type);
        } while (AcceptSymbol(","));
      }
      ExpectSymbol(")");
    }
    if (AcceptWord("as")) {
      if (!is_function) Fail(Peek(), "A SUB has no result type");
      r.slot_types[0] = TypeNamed(Next());
    }
    EndOfStatement();
    if (is_function) {
      AddResultAlias(name.lower);
      AddResultAlias("result");
      AddResultAlias("maincode");
    }
    for (const auto& [token, type] : params) DeclareVariable(*token, type);
    r.param_count = static_cast<int>(params.size());
    // The closer must be END followed by this routine's own kind. An END SUB inside a FUNCTION
    // reaches Block's stray-closer check and fails with "END FUNCTION expected but 'END SUB'
    // found".
    r.body = Block([&] { return AtWord("end") && AtWord(kind, 1); },
                   is_function ? "END FUNCTION" : "END SUB");
    ExpectWord("end");
    ExpectWord(kind);
    EndOfStatement();
    EndRoutine();
  }

  // Blank lines and ":" are skipped before each statement. at_end is tested both before and after
  // each statement, so a closer may directly follow a statement. A closer that belongs to another
  // construct fails with the expected closer and the word found. End of input fails as
  // Unexpected(closer).
  template <typename AtEnd>
  StmtList Block(AtEnd at_end, const char* closer) {
    StmtList list;
    while (true) {
      SkipNewlines();
      if (at_end()) break;
      if (Peek().kind == Token::Kind::kEnd) Unexpected(closer);
      if (AtWord("end") || AtWord("next") || AtWord("loop") || AtWord("wend") || AtWord("else") ||
          AtWord("elseif") || AtWord("case")) {
        std::string found = UpperWord(Peek());
        if (AtWord("end") && Peek(1).kind == Token::Kind::kWord) found += " " + UpperWord(Peek(1));
        Fail(Peek(), std::string(closer) + " expected but '" + found + "' found");
      }
      // DIM yields no statement, so nothing is pushed for it.
      if (auto s = Statement()) list.push_back(std::move(s));
      if (at_end()) break;
      EndOfStatement();
    }
    return list;
  }

  // Statements of a one-line IF, separated by ":", up to ELSE or the line end.
  StmtList LineStatements() {
    StmtList list;
    while (true) {
      if (auto s = Statement()) list.push_back(std::move(s));
      // A ":" continues the line only when another statement follows it on the same line. In "IF a
      // THEN x = 1 : y = 2 : ELSE z = 3" the colon before ELSE is consumed by the next check, so
      // the caller sees ELSE.
      if (Peek().kind == Token::Kind::kNewline && Peek().text == ":" && !AtWord("else", 1) &&
          Peek(1).kind != Token::Kind::kNewline && Peek(1).kind != Token::Kind::kEnd) {
        Next();
        continue;
      }
      if (Peek().kind == Token::Kind::kNewline && Peek().text == ":" && AtWord("else", 1)) Next();
      return list;
    }
  }

  // Keyword statements are tried first. After CALL or LET comes a name: an "=" makes it an
  // assignment unless CALL was given, and otherwise it is a call.
  std::unique_ptr<Stmt> Statement() {
    const Token& at = Peek();
    DepthGuard guard(*this, at);
    if (at.kind != Token::Kind::kWord) Unexpected("Statement");
    if (AtWord("dim")) {
      Dim();
      return nullptr;
    }
    if (AcceptWord("if")) return IfStatement(at);
    if (AcceptWord("for")) return ForStatement(at);
    if (AcceptWord("do")) return DoStatement(at);
    // WHILE is a kLoop whose only condition is pre, and its body is pushed as a DO loop.
    if (AcceptWord("while")) {
      auto s = MakeStmt(at, Stmt::Kind::kLoop);
      s->pre = Expression();
      s->body = LoopBody(
          LoopKind::kDo, [&] { return AtWord("wend"); }, "WEND");
      ExpectWord("wend");
      return s;
    }
    if (AcceptWord("select")) return SelectStatement(at);
    if (AcceptWord("exit")) {
      const Token& what = Peek();
      if (AcceptWord("function") || AcceptWord("sub")) return MakeStmt(at, Stmt::Kind::kExit);
      LoopKind kind;
      if (AcceptWord("for")) {
        kind = LoopKind::kFor;
      } else if (AcceptWord("do")) {
        kind = LoopKind::kDo;
      } else {
        Unexpected("FUNCTION, SUB, FOR or DO");
      }
      // Only the innermost loop is checked, so EXIT FOR inside a DO that sits inside a FOR fails,
      // with "EXIT FOR outside a FOR loop".
      if (loops_.empty() || loops_.back() != kind) {
        Fail(what, "EXIT " + UpperWord(what) + " outside a " + UpperWord(what) + " loop");
      }
      return MakeStmt(at, Stmt::Kind::kBreak);
    }
    bool explicit_call = AcceptWord("call");
    AcceptWord("let");
    const Token& name = ExpectName("Statement");
    if (!explicit_call && AtSymbol("=")) {
      Next();
      auto s = MakeStmt(at, Stmt::Kind::kAssign);
      s->var = Variable(name, true);
      s->expr = Expression();
      return s;
    }
    // A call, with or without brackets around its arguments.
    std::vector<std::unique_ptr<Expr>> args;
    if (AtSymbol("(")) {
      Next();
      if (!AtSymbol(")")) {
        do {
          args.push_back(Expression());
        } while (AcceptSymbol(","));
      }
      ExpectSymbol(")");
    } else if (!AtStatementEnd() && !AtWord("else")) {
      do {
        args.push_back(Expression());
      } while (AcceptSymbol(","));
    }
    // An unknown name gives two different errors. "foo" alone reports that "=" was expected, as
    // for a half-written assignment. "foo 1" reports an unknown function.
    if (!IsRoutine(name.lower) && FindBuiltin(syntax_, name.lower) == nullptr) {
      if (args.empty()) Unexpected("'='");
      Fail(name, "Unknown function '" + name.text + "'");
    }
    auto s = MakeStmt(at, Stmt::Kind::kExpr);
    s->expr = MakeCall(name, std::move(args));
    return s;
  }

  // Upper-cases the word through unsigned char, so bytes above 127 do not reach toupper as
  // negative values.
  static std::string UpperWord(const Token& t) {
    std::string s = t.text;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  // The variable called `name`; an unknown name becomes a variable of the routine.
  VarRef Variable(const Token& name, bool assigning) {
    VarRef ref;
    if (FindVariable(name.lower, ref)) return ref;
    if (IsRoutine(name.lower) || (assigning && FindBuiltin(syntax_, name.lower) != nullptr)) {
      Fail(name, "Cannot assign to '" + name.text + "'");
    }
    return DeclareVariable(name, VarType::kVariant);
  }

  // Pushed around the body only, so EXIT checks inside it see this loop as the innermost one. It
  // is popped again when Block returns normally.
  template <typename AtEnd>
  StmtList LoopBody(LoopKind kind, AtEnd at_end, const char* closer) {
    loops_.push_back(kind);
    StmtList body = Block(at_end, closer);
    loops_.pop_back();
    return body;
  }

  std::unique_ptr<Stmt> IfStatement(const Token& at) {
    auto s = MakeStmt(at, Stmt::Kind::kIf);
    s->expr = Expression();
    ExpectWord("then");
    // Only a real line break, or end of input, after THEN selects the block form. With end of
    // input the block form then fails on the missing END IF.
    if (!(Peek().kind == Token::Kind::kNewline && Peek().text == "\n") &&
        Peek().kind != Token::Kind::kEnd) {
      s->body = LineStatements();
      if (AcceptWord("else")) s->else_body = LineStatements();
      return s;
    }
    s->body = Block([&] { return AtWord("elseif") || AtWord("else") || EndIf(); }, "END IF");
    // Each ELSEIF becomes the only statement in the previous branch's else_body. "IF a … ELSEIF b
    // … ELSE …" is therefore If(a) whose else holds If(b), whose else holds the ELSE body.
    Stmt* tail = s.get();
    while (AtWord("elseif")) {
      const Token& where = Next();
      auto branch = MakeStmt(where, Stmt::Kind::kIf);
      branch->expr = Expression();
      ExpectWord("then");
      branch->body = Block([&] { return AtWord("elseif") || AtWord("else") || EndIf(); }, "END IF");
      Stmt* next = branch.get();
      tail->else_body.push_back(std::move(branch));
      tail = next;
    }
    if (AcceptWord("else")) tail->else_body = Block([&] { return EndIf(); }, "END IF");
    // ENDIF written as one word is accepted as well as END IF.
    if (AcceptWord("endif")) return s;
    ExpectWord("end");
    ExpectWord("if");
    return s;
  }

  bool EndIf() const { return (AtWord("end") && AtWord("if", 1)) || AtWord("endif"); }

  std::unique_ptr<Stmt> ForStatement(const Token& at) {
    auto s = MakeStmt(at, Stmt::Kind::kFor);
    const Token& name = ExpectName("Variable");
    s->var = Variable(name, true);
    ExpectSymbol("=");
    s->expr = Expression();
    ExpectWord("to");
    s->limit = Expression();
    if (AcceptWord("step")) s->step = Expression();
    s->body = LoopBody(
        LoopKind::kFor, [&] { return AtWord("next"); }, "NEXT");
    ExpectWord("next");
    // The name after NEXT is optional and compared in lower case: "FOR i … NEXT j" fails with
    // "NEXT i expected".
    if (Peek().kind == Token::Kind::kWord) {
      const Token& again = Next();
      if (again.lower != name.lower) Fail(again, "NEXT " + name.text + " expected");
    }
    return s;
  }

  // The condition may stand at the top, at the bottom, at both or at neither. The *_until flags
  // turn WHILE into UNTIL for their own condition.
  std::unique_ptr<Stmt> DoStatement(const Token& at) {
    auto s = MakeStmt(at, Stmt::Kind::kLoop);
    if (AtWord("while") || AtWord("until")) {
      s->pre_until = Next().lower == "until";
      s->pre = Expression();
    }
    s->body = LoopBody(
        LoopKind::kDo, [&] { return AtWord("loop"); }, "LOOP");
    ExpectWord("loop");
    if (AtWord("while") || AtWord("until")) {
      s->post_until = Next().lower == "until";
      s->post = Expression();
    }
    return s;
  }

  std::unique_ptr<Stmt> SelectStatement(const Token& at) {
    ExpectWord("case");
    auto s = MakeStmt(at, Stmt::Kind::kCase);
    s->expr = Expression();
    // SELECT CASE must end its line before the first CASE.
    EndOfStatement();
    auto at_branch_end = [&] { return AtWord("case") || (AtWord("end") && AtWord("select", 1)); };
    SkipNewlines();
    while (AcceptWord("case")) {
      if (AcceptWord("else")) {
        // CASE ELSE is followed by continue, so further CASE branches after it are still parsed.
        s->else_body = Block(at_branch_end, "END SELECT");
        continue;
      }
      CaseBranch branch;
      do {
        CaseLabel label;
        if (AcceptWord("is")) {
          const Token& t = Peek();
          if (AtSymbol("="))
            label.compare = Op::kEq;
          else if (AtSymbol("<>"))
            label.compare = Op::kNe;
          else if (AtSymbol("<"))
            label.compare = Op::kLt;
          else if (AtSymbol("<="))
            label.compare = Op::kLe;
          else if (AtSymbol(">"))
            label.compare = Op::kGt;
          else if (AtSymbol(">="))
            label.compare = Op::kGe;
          else
            Fail(t, "Comparison expected after IS");
          Next();
          // Labels are parsed at the Additive level. A comparison, &, AND or OR in a label needs
          // brackets: "CASE IS >= 10" and "CASE 1 TO 5" work as written.
          label.low = Additive();
        } else {
          label.low = Additive();
          if (AcceptWord("to")) label.high = Additive();
        }
        branch.labels.push_back(std::move(label));
      } while (AcceptSymbol(","));
      branch.body = Block(at_branch_end, "END SELECT");
      s->branches.push_back(std::move(branch));
    }
    ExpectWord("end");
    ExpectWord("select");
    return s;
  }

  // ---- expressions

  std::unique_ptr<Expr> Expression() {
    DepthGuard guard(*this, Peek());
    auto left = AndExpr();
    // Every binary level loops to the left: "a OR b XOR c" is (a OR b) XOR c.
    while (AtWord("or") || AtWord("xor")) {
      const Token& t = Next();
      left = Binary(t, t.lower == "or" ? Op::kOr : Op::kXor, std::move(left), AndExpr());
    }
    return left;
  }

  std::unique_ptr<Expr> AndExpr() {
    auto left = NotExpr();
    while (AtWord("and")) {
      const Token& t = Next();
      left = Binary(t, Op::kAnd, std::move(left), NotExpr());
    }
    return left;
  }

  std::unique_ptr<Expr> NotExpr() {
    const Token& t = Peek();
    DepthGuard guard(*this, t);
    if (AcceptWord("not")) {
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::kNot;
      e->line = t.line;
      e->column = t.column;
      // The operand is parsed recursively, so "NOT NOT a" nests.
      e->left = NotExpr();
      return e;
    }
    return Comparison();
  }

  std::unique_ptr<Expr> Comparison() {
    auto left = Concat();
    while (true) {
      const Token& t = Peek();
      Op op;
      // Comparisons chain to the left: "a < b = c" compares the result of a < b with c.
      if (!AtComparison(op)) break;
      Next();
      left = Binary(t, op, std::move(left), Concat());
    }
    return left;
  }

  std::unique_ptr<Expr> Concat() {
    auto left = Additive();
    while (AtSymbol("&")) {
      const Token& t = Next();
      left = Binary(t, Op::kConcat, std::move(left), Additive());
    }
    return left;
  }

  std::unique_ptr<Expr> Additive() {
    auto left = Modulo();
    while (AtSymbol("+") || AtSymbol("-")) {
      const Token& t = Next();
      left = Binary(t, t.text == "+" ? Op::kAdd : Op::kSub, std::move(left), Modulo());
    }
    return left;
  }

  std::unique_ptr<Expr> Modulo() {
    auto left = IntDivision();
    while (AtWord("mod")) {
      const Token& t = Next();
      left = Binary(t, Op::kMod, std::move(left), IntDivision());
    }
    return left;
  }

  std::unique_ptr<Expr> IntDivision() {
    auto left = Multiplicative();
    while (AtSymbol("\\")) {
      const Token& t = Next();
      left = Binary(t, Op::kIntDiv, std::move(left), Multiplicative());
    }
    return left;
  }

  std::unique_ptr<Expr> Multiplicative() {
    auto left = Unary();
    while (AtSymbol("*") || AtSymbol("/")) {
      const Token& t = Next();
      left = Binary(t, t.text == "*" ? Op::kMul : Op::kDiv, std::move(left), Unary());
    }
    return left;
  }

  // Unary minus is looser than ^: "-2 ^ 2" is -(2 ^ 2) = -4. A unary plus leaves no node.
  std::unique_ptr<Expr> Unary() {
    const Token& t = Peek();
    DepthGuard guard(*this, t);
    if (AtSymbol("-") || AtSymbol("+")) {
      bool minus = Next().text == "-";
      auto operand = Unary();
      if (!minus) return operand;
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::kNegate;
      e->line = t.line;
      e->column = t.column;
      e->left = std::move(operand);
      return e;
    }
    return Power();
  }

  std::unique_ptr<Expr> Power() {
    auto left = Primary();
    // The right operand is a Primary and the loop groups to the left: "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2 =
    // 64.
    while (AtSymbol("^")) {
      const Token& t = Next();
      left = Binary(t, Op::kPow, std::move(left), Primary());
    }
    return left;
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
        Unexpected("Expression");
      case Token::Kind::kWord:
        break;
      default:
        Unexpected("Expression");
    }
    if (AcceptWord("true")) return Constant(t, Value::Bool(true));
    if (AcceptWord("false")) return Constant(t, Value::Bool(false));
    // "a & NOT b": NOT as an operand takes the rest of the comparison.
    if (AtWord("not")) return NotExpr();
    static const std::pair<const char*, const char*> kConstants[] = {
        {"vbcrlf", "\r\n"}, {"vbcr", "\r"},       {"vblf", "\n"},
        {"vbtab", "\t"},    {"vbnullstring", ""}, {"vbnewline", "\r\n"}};
    for (const auto& [name, text] : kConstants) {
      VarRef shadow;
      // A variable already declared under one of these names hides the constant.
      if (t.lower == name && !FindVariable(t.lower, shadow)) {
        Next();
        return Constant(t, Value::Str(std::string_view(text)));
      }
    }
    const Token& name = ExpectName("Expression");
    std::vector<std::unique_ptr<Expr>> args;
    if (AtSymbol("(")) {
      Next();
      if (!AtSymbol(")")) {
        do {
          args.push_back(Expression());
        } while (AcceptSymbol(","));
      }
      ExpectSymbol(")");
      return MakeCall(name, std::move(args));
    }
    VarRef ref;
    // A bare name resolves in this order: a known variable, then a routine or builtin called with
    // no arguments, then a new variable.
    if (FindVariable(name.lower, ref)) return VariableExpr(name, ref);
    if (IsRoutine(name.lower) || FindBuiltin(syntax_, name.lower) != nullptr) {
      return MakeCall(name, std::move(args));
    }
    return VariableExpr(name, Variable(name, false));
  }

  // The main block's variables, held here while routines are being parsed.
  std::unordered_map<std::string, VarRef> main_locals_;
  // The kinds of the loops that enclose the statement being parsed, innermost last.
  std::vector<LoopKind> loops_;
};

}  // namespace

std::unique_ptr<Parser> MakeBasicParser(std::vector<Token> tokens, Program& program,
                                        std::vector<std::string>& names_read) {
  return std::make_unique<BasicParser>(Syntax::kBasic, std::move(tokens), program, names_read);
}

}  // namespace vexlode
