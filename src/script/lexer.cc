/*
 * Turns script source into a token list in one left-to-right pass. Run skips blanks and comments,
 * then picks a scanner for a word, number, string, hex literal or symbol by the next character.
 * Each scanner appends its token through Emit, which stamps the position from pos_ and
 * line_start_, and then advances pos_. Newline keeps line_ and line_start_ in step. Pascal treats
 * line ends as blanks, while Basic emits them as tokens. A scanner that fails records the error
 * and sets failed_; otherwise Run closes the list with an end token.
 */
#include "script/lexer.h"

#include <cstdio>

#include "util/text_utils.h"

namespace vexlode {

namespace {

// Only ASCII letters count. A byte of 128 or above is not a word character, so it reaches Symbol
// and is rejected by its code.
bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Lexer {
 public:
  // Holds references to the output vector and error record, and a view of the source, so all three
  // must outlive the lexer.
  Lexer(Syntax syntax, std::string_view src, std::vector<Token>& out, LexError& error)
      : syntax_(syntax), src_(src), out_(out), error_(error) {}

  bool Run() {
    while (true) {
      // A failed block comment stops the skip, so failed_ has to be checked before anything else
      // is read.
      SkipBlanksAndComments();
      if (failed_) return false;
      if (pos_ >= src_.size()) break;
      char c = src_[pos_];
      // Only Basic gets here with a line end, because the Pascal skip consumes them; CR, LF and
      // CRLF all produce the text "\n".
      if (c == '\r' || c == '\n') {
        Token& t = Emit(Token::Kind::kNewline);
        t.text = "\n";
        t.lower = "\n";
        Newline();
        continue;
      }
      if (IsWordStart(c)) {
        // A "_" that ends its line joins two lines; any other "_" starts a name.
        if (syntax_ == Syntax::kBasic && c == '_' && ContinuesLine()) continue;
        size_t start = pos_;
        // The token is emitted before scanning so that its column is the word's first character.
        Token& t = Emit(Token::Kind::kWord);
        while (pos_ < src_.size() && IsWordChar(src_[pos_])) Advance();
        // Basic type suffixes such as Mid$ belong to the name.
        if (syntax_ == Syntax::kBasic && pos_ < src_.size() && src_[pos_] == '$') Advance();
        t.text.assign(src_.substr(start, pos_ - start));
        t.lower = LowerCase(t.text);
        // REM makes the rest of the line a comment: its token is removed and the line end is left
        // for the next pass to emit. Only the exact word matches, so "remark" stays a name.
        if (syntax_ == Syntax::kBasic && t.lower == "rem") {
          out_.pop_back();
          while (pos_ < src_.size() && src_[pos_] != '\r' && src_[pos_] != '\n') Advance();
        }
        continue;
      }
      // A "." starts a number only when a digit follows and the token before is not a ".". After a
      // "." token the dot stays a symbol.
      if (IsDigit(c) ||
          (c == '.' && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1]) && !PreviousIsDot())) {
        if (!Number()) return false;
        continue;
      }
      if (syntax_ == Syntax::kPascal && (c == '\'' || c == '#')) {
        if (!PascalString()) return false;
        continue;
      }
      if (syntax_ == Syntax::kPascal && c == '$') {
        // The Pascal "$" prefix is one character long.
        if (!Hex(1)) return false;
        continue;
      }
      if (syntax_ == Syntax::kBasic && c == '"') {
        if (!BasicString()) return false;
        continue;
      }
      if (syntax_ == Syntax::kBasic && c == '&' && pos_ + 1 < src_.size() &&
          (src_[pos_ + 1] == 'h' || src_[pos_ + 1] == 'H')) {
        // The Basic "&H" prefix is two characters long, in either letter case.
        if (!Hex(2)) return false;
        continue;
      }
      if (!Symbol()) return false;
    }
    Emit(Token::Kind::kEnd);
    return true;
  }

 private:
  // The returned reference is invalidated by the next append, so each scanner fills its token
  // before emitting another. Columns are 1-based: a token at offset 4 from its line start gets
  // column 5.
  Token& Emit(Token::Kind kind) {
    out_.emplace_back();
    Token& t = out_.back();
    t.kind = kind;
    t.line = line_;
    t.column = static_cast<int>(pos_ - line_start_) + 1;
    return t;
  }

  void Advance() { ++pos_; }

  // The caller must have pos_ on a CR or LF. A CR directly followed by LF counts as a single line
  // end.
  void Newline() {
    if (src_[pos_] == '\r' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    line_start_ = pos_;
  }

  // Reports at an already emitted token, so an unterminated string points at its opening quote
  // rather than at the line end.
  bool FailAt(const Token& t, const std::string& message) {
    error_.line = t.line;
    error_.column = t.column;
    error_.message = message;
    failed_ = true;
    return false;
  }

  // Reports at the current reading position.
  bool Fail(const std::string& message) {
    error_.line = line_;
    error_.column = static_cast<int>(pos_ - line_start_) + 1;
    error_.message = message;
    failed_ = true;
    return false;
  }

  bool PreviousIsDot() const { return !out_.empty() && out_.back().text == "."; }

  // A "_" followed only by blanks up to the line end joins the next line to this one.
  bool ContinuesLine() {
    // Only spaces and tabs may follow the "_". On success the line end is consumed without
    // emitting a token, so the statement carries on; a "_" at the very end of the input also
    // counts. Otherwise pos_ is left untouched.
    size_t p = pos_ + 1;
    while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t')) ++p;
    if (p < src_.size() && src_[p] != '\r' && src_[p] != '\n') return false;
    pos_ = p;
    if (pos_ < src_.size()) Newline();
    return true;
  }

  void SkipBlanksAndComments() {
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      // Form feed and vertical tab count as blanks in both syntaxes.
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
        ++pos_;
      } else if ((c == '\r' || c == '\n') && syntax_ == Syntax::kPascal) {
        Newline();
      } else if (syntax_ == Syntax::kPascal && c == '/' && pos_ + 1 < src_.size() &&
                 src_[pos_ + 1] == '/') {
        while (pos_ < src_.size() && src_[pos_] != '\r' && src_[pos_] != '\n') ++pos_;
      } else if (syntax_ == Syntax::kPascal && c == '{') {
        // An unterminated comment sets failed_, and the skip stops so that Run can return.
        if (!BlockComment("}")) return;
      } else if (syntax_ == Syntax::kPascal && c == '(' && pos_ + 1 < src_.size() &&
                 src_[pos_ + 1] == '*') {
        if (!BlockComment("*)")) return;
      } else if (syntax_ == Syntax::kBasic && c == '\'') {
        while (pos_ < src_.size() && src_[pos_] != '\r' && src_[pos_] != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  // Remembers where the comment opened, for the error. The opener is as long as `close`: "{" with
  // "}", "(*" with "*)". Comments do not nest, so the first closer ends the comment, and the line
  // ends inside it are still counted.
  bool BlockComment(std::string_view close) {
    int line = line_;
    int column = static_cast<int>(pos_ - line_start_) + 1;
    pos_ += close.size() == 1 ? 1 : 2;
    while (pos_ < src_.size()) {
      if (src_.substr(pos_, close.size()) == close) {
        pos_ += close.size();
        return true;
      }
      if (src_[pos_] == '\r' || src_[pos_] == '\n') {
        Newline();
      } else {
        ++pos_;
      }
    }
    error_.line = line;
    error_.column = column;
    error_.message = "Unterminated comment";
    failed_ = true;
    return false;
  }

  bool Number() {
    size_t start = pos_;
    Token& t = Emit(Token::Kind::kNumber);
    while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
    // "1..5" is a range in Pascal, not a number followed by ".5".
    if (pos_ + 1 < src_.size() && src_[pos_] == '.' && IsDigit(src_[pos_ + 1])) {
      ++pos_;
      while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
    } else if (pos_ < src_.size() && src_[pos_] == '.' && syntax_ == Syntax::kBasic) {
      ++pos_;
    }
    // The exponent is taken only when a digit follows it, after an optional sign. Otherwise the
    // "e" stays and the letter check below rejects it, e.g. "1e" gives "Invalid number '1e'".
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < src_.size() && (src_[p] == '+' || src_[p] == '-')) ++p;
      if (p < src_.size() && IsDigit(src_[p])) {
        pos_ = p;
        while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
      }
    }
    t.text.assign(src_.substr(start, pos_ - start));
    // Literals always use the point, whatever the decimal separator of the moment.
    bool has_point = t.text.find('.') != std::string::npos;
    bool ok;
    if (has_point || t.text.find_first_of("eE") != std::string::npos) {
      Value v;
      std::string text = t.text;
      if (!text.empty() && text.back() == '.') text.pop_back();
      ok = ParseNumber(text, v);
      // A point or an exponent always makes a non-integer number, so "2.0" is the number 2 and not
      // the integer 2.
      if (ok && v.kind == Value::Kind::kInt) v = Value::Num(static_cast<long double>(v.i));
      // ParseNumber also accepts the point, so the current separator does not matter here.
      t.number = v;
    } else {
      ok = ParseNumber(t.text, t.number);
    }
    if (!ok) return Fail("Invalid number '" + t.text + "'");
    // A letter touching the digits is an error rather than the start of a new word: "12abc"
    // reports "Invalid number '12a'".
    if (pos_ < src_.size() && IsWordStart(src_[pos_])) {
      return Fail("Invalid number '" + t.text + std::string(1, src_[pos_]) + "'");
    }
    return true;
  }

  // `prefix` is the length of "$" or "&H". Sixteen digits fill 64 bits, and a seventeenth is
  // rejected. Values with the top bit set turn negative in the conversion to int64_t, so
  // "$FFFFFFFFFFFFFFFF" gives -1. With no digits at all, "$" alone is an invalid number.
  bool Hex(size_t prefix) {
    size_t start = pos_;
    Token& t = Emit(Token::Kind::kNumber);
    pos_ += prefix;
    uint64_t n = 0;
    size_t digits = 0;
    while (pos_ < src_.size() && IsHexDigit(src_[pos_])) {
      char c = src_[pos_++];
      int d = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      if (++digits > 16) return Fail("Number too large");
      n = n * 16 + static_cast<uint64_t>(d);
    }
    t.text.assign(src_.substr(start, pos_ - start));
    if (digits == 0) return Fail("Invalid number '" + t.text + "'");
    t.number = Value::Int(static_cast<int64_t>(n));
    return true;
  }

  // 'text' with '' for a quote, joined with #nn character codes: 'a'#13#10'b'.
  bool PascalString() {
    // The token's text receives the decoded characters, and its number is marked as text.
    Token& t = Emit(Token::Kind::kString);
    t.number.kind = Value::Kind::kStr;
    std::string value;
    // Quoted parts and character codes join only when they touch, so 'a'#13#10'b' is one string of
    // four characters. With a blank between two parts, the next part starts a new token.
    while (pos_ < src_.size() && (src_[pos_] == '\'' || src_[pos_] == '#')) {
      if (src_[pos_] == '#') {
        ++pos_;
        int code = 0;
        size_t digits = 0;
        if (pos_ < src_.size() && src_[pos_] == '$') {
          ++pos_;
          // A code takes at most four digits, decimal or "$" hexadecimal, and must be 0 to 255:
          // "#1000" fails.
          while (pos_ < src_.size() && IsHexDigit(src_[pos_]) && digits < 4) {
            char c = src_[pos_++];
            code = code * 16 + (IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
            ++digits;
          }
        } else {
          while (pos_ < src_.size() && IsDigit(src_[pos_]) && digits < 4) {
            code = code * 10 + (src_[pos_++] - '0');
            ++digits;
          }
        }
        if (digits == 0 || code > 255) return Fail("Invalid character code");
        value.push_back(static_cast<char>(code));
        continue;
      }
      ++pos_;
      while (true) {
        // A string cannot span lines, and the error points at the token's start.
        if (pos_ >= src_.size() || src_[pos_] == '\r' || src_[pos_] == '\n') {
          return FailAt(out_.back(), "Unterminated string");
        }
        if (src_[pos_] == '\'') {
          if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '\'') {
            value.push_back('\'');
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        value.push_back(src_[pos_++]);
      }
    }
    out_.back().text = std::move(value);
    return true;
  }

  // A doubled quote inside the string stands for one quote, and the string may not cross a line
  // end.
  bool BasicString() {
    Token& t = Emit(Token::Kind::kString);
    ++pos_;
    std::string value;
    while (true) {
      if (pos_ >= src_.size() || src_[pos_] == '\r' || src_[pos_] == '\n') {
        return FailAt(out_.back(), "Unterminated string");
      }
      if (src_[pos_] == '"') {
        if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '"') {
          value.push_back('"');
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      value.push_back(src_[pos_++]);
    }
    t.text = std::move(value);
    return true;
  }

  // The two-character symbols are tried first, so ":=" is not read as ":" then "=", and "<=" is
  // not read as "<" then "=".
  bool Symbol() {
    static constexpr std::string_view kPascalTwo[] = {":=", "<=", ">=", "<>", ".."};
    static constexpr std::string_view kBasicTwo[] = {"<=", ">=", "<>"};
    static constexpr std::string_view kPascalOne = "+-*/=<>()[],;:.^@";
    static constexpr std::string_view kBasicOne = "+-*/\\^&=<>(),:.";
    std::string_view rest = src_.substr(pos_);
    if (syntax_ == Syntax::kPascal) {
      for (std::string_view two : kPascalTwo) {
        if (rest.substr(0, 2) == two) return EmitSymbol(two);
      }
    } else {
      for (std::string_view two : kBasicTwo) {
        if (rest.substr(0, 2) == two) return EmitSymbol(two);
      }
    }
    std::string_view one = syntax_ == Syntax::kPascal ? kPascalOne : kBasicOne;
    if (one.find(rest[0]) != std::string_view::npos) {
      // ":" separates statements in Basic, like a line end.
      if (syntax_ == Syntax::kBasic && rest[0] == ':') {
        Token& t = Emit(Token::Kind::kNewline);
        t.text = ":";
        t.lower = ":";
        ++pos_;
        return true;
      }
      return EmitSymbol(rest.substr(0, 1));
    }
    unsigned char c = static_cast<unsigned char>(rest[0]);
    // Control characters and non-ASCII bytes are reported by their code, since printing them raw
    // would not be readable.
    if (c < 32 || c >= 127) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "#%u", c);
      return Fail(std::string("Invalid character ") + buf);
    }
    return Fail("Invalid character '" + std::string(1, rest[0]) + "'");
  }

  bool EmitSymbol(std::string_view s) {
    Token& t = Emit(Token::Kind::kSymbol);
    t.text.assign(s);
    // Symbols have no letters, so their lower-case form is the same text.
    t.lower = t.text;
    pos_ += s.size();
    return true;
  }

  Syntax syntax_;
  std::string_view src_;
  std::vector<Token>& out_;
  LexError& error_;
  // A byte offset into src_.
  size_t pos_ = 0;
  // The offset of the current line's first byte; columns are measured from it.
  size_t line_start_ = 0;
  int line_ = 1;
  // Set by every error path so that Run stops at its next check.
  bool failed_ = false;
};

}  // namespace

bool Tokenize(Syntax syntax, std::string_view source, std::vector<Token>& tokens, LexError& error) {
  // Starts from an empty list, so on failure `tokens` holds only what this call read.
  tokens.clear();
  Lexer lexer(syntax, source, tokens, error);
  return lexer.Run();
}

}  // namespace vexlode
