/*
 * Supports the script parser with a token cursor, error reporting, variable scopes, builders for
 * expression and statement nodes, and a scan that lists routine names ahead of parsing. Every
 * error is thrown as a ParseFailure carrying the offending token's line and column, so parsing
 * stops at the first fault. BeginRoutine needs program_.routines to already hold each routine's
 * name in declaration order, which is the order ScanRoutineNames finds them in. A call to a user
 * routine is recorded in pending_, and its argument count is checked by FinishCalls once every
 * routine's parameter count is known. Names resolve to locals first, then globals, then the bound
 * program variables.
 */
#include "script/parser.h"

#include "script/library.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// DepthGuard fails past this many nested levels, so a deeply nested script ends in an error
// instead of exhausting the stack.
constexpr int kMaxNesting = 600;

struct BoundName {
  const char* name;
  BoundVar var;
};

// Searched last by FindVariable, so a local or global of the same name hides these; the slot of a
// bound reference is the BoundVar value cast to int.
constexpr BoundName kBoundNames[] = {
    {"gs1", BoundVar::kGS1},
    {"gs2", BoundVar::kGS2},
    {"gs3", BoundVar::kGS3},
    {"gs4", BoundVar::kGS4},
    {"gs5", BoundVar::kGS5},
    {"gi1", BoundVar::kGI1},
    {"gi2", BoundVar::kGI2},
    {"gi3", BoundVar::kGI3},
    {"gi4", BoundVar::kGI4},
    {"gi5", BoundVar::kGI5},
    {"currentline", BoundVar::kCurrentLine},
    {"currentlevel", BoundVar::kCurrentLevel},
    {"currenttoken", BoundVar::kCurrentToken},
    {"delimiters", BoundVar::kDelimiters},
    {"reportname", BoundVar::kReportName},
    {"filename", BoundVar::kFilename},
    {"currentfield", BoundVar::kCurrentField},
    {"currenttrap", BoundVar::kCurrentTrap},
};

}  // namespace

// Lookup is case-insensitive because the index is keyed by lower-case names; -1 means no such
// routine.
int Program::FindRoutine(const std::string& name) const {
  auto it = routine_index.find(LowerCase(name));
  return it == routine_index.end() ? -1 : it->second;
}

Parser::Parser(Syntax syntax, std::vector<Token> tokens, Program& program,
               std::vector<std::string>& names_read)
    : syntax_(syntax), tokens_(std::move(tokens)), program_(program), names_read_(names_read) {}

// A look past the end yields the last token, so reading ahead never leaves the vector; tokens_
// must not be empty.
const Token& Parser::Peek(size_t ahead) const {
  size_t k = pos_ + ahead;
  return k < tokens_.size() ? tokens_[k] : tokens_.back();
}

// Returns the token before advancing; at the last token the cursor stays put, so repeated calls
// keep returning it.
const Token& Parser::Next() {
  const Token& t = Peek();
  if (pos_ < tokens_.size() - 1) ++pos_;
  return t;
}

// Compares the token's lower-case form, so callers must pass `lower` in lower case.
bool Parser::AtWord(const char* lower, size_t ahead) const {
  const Token& t = Peek(ahead);
  return t.kind == Token::Kind::kWord && t.lower == lower;
}

bool Parser::AtSymbol(const char* symbol, size_t ahead) const {
  const Token& t = Peek(ahead);
  return t.kind == Token::Kind::kSymbol && t.text == symbol;
}

// Does not consume the token; each symbol must equal the whole token text, so "<" never matches a
// "<=" token.
bool Parser::AtComparison(Op& op) const {
  static const std::pair<const char*, Op> kComparisons[] = {
      {"=", Op::kEq}, {"<>", Op::kNe}, {"<", Op::kLt}, {"<=", Op::kLe}, {">", Op::kGt}, {">=", Op::kGe}};
  for (const auto& [symbol, which] : kComparisons) {
    if (AtSymbol(symbol)) {
      op = which;
      return true;
    }
  }
  return false;
}

bool Parser::AcceptWord(const char* lower) {
  if (!AtWord(lower)) return false;
  Next();
  return true;
}

bool Parser::AcceptSymbol(const char* symbol) {
  if (!AtSymbol(symbol)) return false;
  Next();
  return true;
}

// The keyword is shown upper-cased, e.g. "'THEN' expected but end of line found".
const Token& Parser::ExpectWord(const char* lower) {
  if (!AtWord(lower)) Unexpected("'" + UpperCase(lower) + "'");
  return Next();
}

const Token& Parser::ExpectSymbol(const char* symbol) {
  if (!AtSymbol(symbol)) Unexpected(std::string("'") + symbol + "'");
  return Next();
}

// Keywords are rejected here, so a reserved word can never become a declared name.
const Token& Parser::ExpectName(const char* what) {
  const Token& t = Peek();
  if (t.kind != Token::Kind::kWord || IsKeyword(t.lower)) Unexpected(what);
  return Next();
}

std::string Parser::Describe(const Token& t) const {
  switch (t.kind) {
    case Token::Kind::kEnd:
      return "end of script";
    case Token::Kind::kNewline:
      // A newline token whose text is ":" is a statement separator and is reported as such.
      return t.text == ":" ? "':'" : "end of line";
    case Token::Kind::kString:
      return "string constant";
    default:
      return "'" + t.text + "'";
  }
}

// Never returns; callers such as TypeNamed rely on the throw before using a failed lookup.
void Parser::Fail(const Token& at, const std::string& message) const {
  throw ParseFailure{at.line, at.column, message};
}

void Parser::Unexpected(const std::string& expected) const {
  Fail(Peek(), expected + " expected but " + Describe(Peek()) + " found");
}

VarType Parser::TypeNamed(const Token& t) const {
  static const std::unordered_map<std::string, VarType> kTypes = {
      {"string", VarType::kString},     {"char", VarType::kString},
      {"ansistring", VarType::kString}, {"widestring", VarType::kString},
      {"integer", VarType::kInteger},   {"longint", VarType::kInteger},
      {"int64", VarType::kInteger},     {"cardinal", VarType::kInteger},
      {"word", VarType::kInteger},      {"byte", VarType::kInteger},
      {"smallint", VarType::kInteger},  {"long", VarType::kInteger},
      {"double", VarType::kNumber},     {"extended", VarType::kNumber},
      {"real", VarType::kNumber},       {"single", VarType::kNumber},
      {"currency", VarType::kNumber},   {"tdatetime", VarType::kNumber},
      {"date", VarType::kNumber},       {"boolean", VarType::kBoolean},
      {"variant", VarType::kVariant},   {"object", VarType::kVariant},
  };
  auto it = kTypes.find(t.lower);
  // Checked after the lookup so that a non-word token fails even if its text matches a type name,
  // e.g. a string constant "integer".
  if (t.kind != Token::Kind::kWord || it == kTypes.end()) {
    Fail(t, "Unknown type " + Describe(t));
  }
  return it->second;
}

// declared_ walks routines in order, so a routine declared where the scan did not list it (inside
// another, say) fails the name match. An index entry that points to another position means the
// name occurs earlier.
Routine& Parser::BeginRoutine(const Token& name, bool is_function) {
  if (declared_ >= static_cast<int>(program_.routines.size()) ||
      !EqualsIgnoreCase(program_.routines[static_cast<size_t>(declared_)].name, name.text)) {
    Fail(name, "Routine '" + name.text + "' cannot be declared here");
  }
  auto it = program_.routine_index.find(name.lower);
  if (it != program_.routine_index.end() && it->second != declared_) {
    Fail(name, "Routine '" + name.text + "' is already declared");
  }
  Routine& r = program_.routines[static_cast<size_t>(declared_++)];
  r.name = name.text;
  r.is_function = is_function;
  r.line = name.line;
  r.column = name.column;
  // Slot 0 is reserved for the result, so parameters and locals start at slot 1.
  r.slot_types.assign(1, VarType::kVariant);
  names_read_.push_back(name.text);
  current_ = &r;
  locals_.clear();
  return r;
}

void Parser::EndRoutine() {
  current_ = nullptr;
  locals_.clear();
}

void Parser::BeginMainBlock() {
  // The main block gets a fresh Routine with the same reserved slot 0, separate from
  // program_.routines.
  main_block_ = Routine();
  main_block_.slot_types.assign(1, VarType::kVariant);
  current_ = &main_block_;
  locals_.clear();
}

void Parser::EndMainBlock() { EndRoutine(); }

// With no current routine the variable is global, and its slot is the next index into
// global_types, e.g. the third global gets slot 2. Duplicates fail only within one scope, so a
// local may hide a global.
VarRef Parser::DeclareVariable(const Token& name, VarType type) {
  if (IsKeyword(name.lower)) Fail(name, "Name expected but " + Describe(name) + " found");
  VarRef ref;
  ref.type = type;
  if (current_ == nullptr) {
    if (globals_.count(name.lower)) Fail(name, "'" + name.text + "' is already declared");
    ref.kind = SlotKind::kGlobal;
    ref.slot = static_cast<int>(program_.global_types.size());
    program_.global_types.push_back(type);
    globals_[name.lower] = ref;
  } else {
    if (locals_.count(name.lower)) Fail(name, "'" + name.text + "' is already declared");
    ref.kind = SlotKind::kLocal;
    ref.slot = static_cast<int>(current_->slot_types.size());
    current_->slot_types.push_back(type);
    locals_[name.lower] = ref;
  }
  return ref;
}

// Makes `lower` name slot 0 with that slot's current type; current_ must be set.
void Parser::AddResultAlias(const std::string& lower) {
  VarRef ref;
  ref.kind = SlotKind::kLocal;
  ref.slot = 0;
  ref.type = current_->slot_types[0];
  locals_[lower] = ref;
}

bool Parser::FindVariable(const std::string& lower, VarRef& out) const {
  auto it = locals_.find(lower);
  if (it != locals_.end()) {
    out = it->second;
    return true;
  }
  it = globals_.find(lower);
  if (it != globals_.end()) {
    out = it->second;
    return true;
  }
  for (const BoundName& b : kBoundNames) {
    if (lower == b.name) {
      out.kind = SlotKind::kBound;
      out.slot = static_cast<int>(b.var);
      out.type = VarType::kVariant;
      return true;
    }
  }
  return false;
}

bool Parser::IsRoutine(const std::string& lower) const {
  return program_.routine_index.count(lower) != 0;
}

std::unique_ptr<Expr> Parser::Constant(const Token& at, Value v) const {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Kind::kConst;
  e->line = at.line;
  e->column = at.column;
  e->constant = std::move(v);
  return e;
}

std::unique_ptr<Expr> Parser::VariableExpr(const Token& at, const VarRef& ref) const {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Kind::kVar;
  e->line = at.line;
  e->column = at.column;
  e->var = ref;
  return e;
}

std::unique_ptr<Expr> Parser::Binary(const Token& at, Op op, std::unique_ptr<Expr> a,
                                     std::unique_ptr<Expr> b) const {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Kind::kBinary;
  e->op = op;
  e->line = at.line;
  e->column = at.column;
  e->left = std::move(a);
  e->right = std::move(b);
  return e;
}

std::unique_ptr<Expr> Parser::MakeCall(const Token& name, std::vector<std::unique_ptr<Expr>> args) {
  auto e = std::make_unique<Expr>();
  e->line = name.line;
  e->column = name.column;
  auto it = program_.routine_index.find(name.lower);
  if (it != program_.routine_index.end()) {
    e->kind = Expr::Kind::kCall;
    e->routine = it->second;
    e->args = std::move(args);
    // The argument count cannot be checked yet because the callee may be declared later; the raw
    // pointer stays valid because moving the unique_ptr does not move the Expr.
    pending_.push_back({e.get(), name.line, name.column});
    return e;
  }
  // User routines are looked up first, so they hide a built-in of the same name.
  const Builtin* b = FindBuiltin(syntax_, name.lower);
  if (b == nullptr) Fail(name, "Unknown function '" + name.text + "'");
  int n = static_cast<int>(args.size());
  if (n < b->min_args || n > b->max_args) {
    Fail(name, "Wrong number of arguments for '" + name.text + "'");
  }
  // The argument at var_arg must be a plain variable; its reference is copied into e->var. For
  // var_arg 0, the error reads "argument 1".
  if (b->var_arg >= 0) {
    const Expr& target = *args[static_cast<size_t>(b->var_arg)];
    if (target.kind != Expr::Kind::kVar) {
      Fail(name, "Variable expected as argument " + std::to_string(b->var_arg + 1) + " of '" +
                     name.text + "'");
    }
    e->var = target.var;
  }
  e->kind = Expr::Kind::kBuiltin;
  e->builtin = b;
  e->args = std::move(args);
  return e;
}

std::unique_ptr<Stmt> Parser::MakeStmt(const Token& at, Stmt::Kind kind) const {
  auto s = std::make_unique<Stmt>();
  s->kind = kind;
  s->line = at.line;
  s->column = at.column;
  return s;
}

// Must run after every routine is declared, when param_count is final; the first mismatch throws.
void Parser::FinishCalls() {
  for (const PendingCall& p : pending_) {
    const Routine& r = program_.routines[static_cast<size_t>(p.call->routine)];
    if (static_cast<int>(p.call->args.size()) != r.param_count) {
      throw ParseFailure{p.line, p.column, "Wrong number of arguments for '" + r.name + "'"};
    }
  }
}

Parser::DepthGuard::DepthGuard(Parser& p, const Token& at) : parser_(p) {
  if (++parser_.depth_ > kMaxNesting) {
    // A constructor that throws gets no destructor run, so the increment is undone here to keep
    // depth_ balanced.
    --parser_.depth_;
    parser_.Fail(at, "Script nested too deeply");
  }
}

// Lists every word that follows a declaring keyword, in token order and duplicates included;
// BeginRoutine reports duplicates later. The loop bound guarantees a following token exists, and a
// non-word there is skipped.
std::vector<std::string> ScanRoutineNames(Syntax syntax, const std::vector<Token>& tokens) {
  std::vector<std::string> names;
  for (size_t k = 0; k + 1 < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.kind != Token::Kind::kWord) continue;
    bool declares = syntax == Syntax::kPascal ? (t.lower == "function" || t.lower == "procedure")
                                              : (t.lower == "function" || t.lower == "sub");
    if (!declares) continue;
    // "END FUNCTION" and "EXIT SUB" close or leave a routine; they declare nothing.
    if (syntax == Syntax::kBasic && k > 0 && tokens[k - 1].kind == Token::Kind::kWord &&
        (tokens[k - 1].lower == "end" || tokens[k - 1].lower == "exit")) {
      continue;
    }
    const Token& name = tokens[k + 1];
    if (name.kind == Token::Kind::kWord) names.push_back(name.text);
  }
  return names;
}

}  // namespace vexlode
