/*
 * Splits one line of SQL text into tokens for the expression and statement code. Tokenize resets
 * its position and calls ScanToken until the text ends or a character cannot be read. ScanToken
 * skips spaces and chooses a token by its first character: a quote, comma, hash, letter, digit,
 * parenthesis or operator symbol. Words go to ClassifyWord, which tries the keyword tables, the
 * word operators, the constants and the function names before falling back to a column name. An in
 * reads its whole parenthesised list at once through ReadInList. OperatorArity tells the evaluator
 * how many stack values each operator takes.
 */
#include "sql/tvel_sql_tokenizer.h"

#include <charconv>
#include <ctime>

#include "util/text_utils.h"

namespace vexlode {

namespace {

// ASCII only, so a byte above 127 starts no word; it reaches the operator switch and fails the
// scan.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct WordEntry {
  std::string_view word;
  TvelOperator op;
};

// Statement keywords, compared in upper case.
constexpr WordEntry kKeywords[] = {
    {"SELECT", TvelOperator::kSelect}, {"AS", TvelOperator::kAs},
    {"UPDATE", TvelOperator::kUpdate}, {"INSERT", TvelOperator::kInsert},
    {"INTO", TvelOperator::kInto},     {"DELETE", TvelOperator::kDelete},
    {"COMMIT", TvelOperator::kCommit}, {"FROM", TvelOperator::kFrom},
    {"WHERE", TvelOperator::kWhere},   {"ASC", TvelOperator::kAsc},
    {"DESC", TvelOperator::kDesc},     {"SET", TvelOperator::kSet},
    {"VALUES", TvelOperator::kValues}, {"CREATE", TvelOperator::kCreate},
    {"TABLE", TvelOperator::kTable},   {"DROP", TvelOperator::kDrop},
    {"ALTER", TvelOperator::kAlter},   {"ADD", TvelOperator::kAdd_},
    {"COLUMN", TvelOperator::kColumn}, {"HAVING", TvelOperator::kHaving},
};

struct TwoWordEntry {
  std::string_view first;
  std::string_view second;
  TvelOperator op;
};

// Only the first word triggers a look-ahead for the second, and each first word appears once, so
// ClassifyWord stops after the first entry that matches.
constexpr TwoWordEntry kTwoWordKeywords[] = {
    {"SAVE", "TABLE", TvelOperator::kSaveTable}, {"RELEASE", "TABLE", TvelOperator::kReleaseTable},
    {"ASSIGN", "TO", TvelOperator::kAssignTo},   {"CONNECT", "TO", TvelOperator::kConnectTo},
    {"ORDER", "BY", TvelOperator::kOrderBy},     {"GROUP", "BY", TvelOperator::kGroupBy},
};

// Functions and the word operators of precedence 7, compared in lower case.
constexpr WordEntry kFunctions[] = {
    {"not", TvelOperator::kNot},
    {"like", TvelOperator::kLike},
    {"in", TvelOperator::kIn},
    {"sin", TvelOperator::kSin},
    {"cos", TvelOperator::kCos},
    {"sqr", TvelOperator::kSqr},
    {"sqrt", TvelOperator::kSqrt},
    {"easter", TvelOperator::kEaster},
    {"weeknumber", TvelOperator::kWeekNumber},
    {"year", TvelOperator::kYear},
    {"month", TvelOperator::kMonth},
    {"day", TvelOperator::kDay},
    {"soundex", TvelOperator::kSoundex},
    {"lower", TvelOperator::kLower},
    {"upper", TvelOperator::kUpper},
    {"trim", TvelOperator::kTrim},
    {"asnumber", TvelOperator::kAsNumber},
    {"dateadd", TvelOperator::kDateAdd},
    {"left", TvelOperator::kLeft},
    {"right", TvelOperator::kRight},
    {"mid", TvelOperator::kMid},
    {"substr_after", TvelOperator::kSubstrAfter},
    {"substr_before", TvelOperator::kSubstrBefore},
    {"format", TvelOperator::kFormat},
    {"length", TvelOperator::kLength},
    {"fix", TvelOperator::kFix},
    {"trunc", TvelOperator::kFix},
    {"ceil", TvelOperator::kCeil},
    {"floor", TvelOperator::kFloor},
    {"isnumeric", TvelOperator::kIsNumeric},
    {"isdate", TvelOperator::kIsDate},
    {"replace", TvelOperator::kReplace},
};

// Kind, operator and precedence are always set together. Precedences used in this file: 0 for
// operands, keywords, and, or; 1 for parentheses; 3 for minus and the comparisons; 4 for plus; 5
// for divide; 6 for multiply; 7 for functions and word operators.
void SetOperator(TToken& token, TvelTokenKind kind, TvelOperator op, int precedence) {
  token.kind = kind;
  token.op = op;
  token.precedence = precedence;
}

// Keeps only the last two decimal digits, padded with a zero: 7 gives "07" and 123 gives "23".
// Callers pass the month, day, hour, minute and second.
std::string TwoDigits(int n) {
  std::string text(2, '0');
  text[0] = static_cast<char>('0' + n / 10 % 10);
  text[1] = static_cast<char>('0' + n % 10);
  return text;
}

}  // namespace

// Operands, punctuation and keywords fall to the default and take nothing. In takes one value
// because its list travels in the token, and fix (also read as trunc) takes two.
int OperatorArity(TvelOperator op) {
  switch (op) {
    case TvelOperator::kEqual:
    case TvelOperator::kNotEqual:
    case TvelOperator::kGreater:
    case TvelOperator::kGreaterEqual:
    case TvelOperator::kLess:
    case TvelOperator::kLessEqual:
    case TvelOperator::kSubtract:
    case TvelOperator::kAdd:
    case TvelOperator::kDivide:
    case TvelOperator::kMultiply:
    case TvelOperator::kAnd:
    case TvelOperator::kOr:
    case TvelOperator::kLike:
    case TvelOperator::kLeft:
    case TvelOperator::kRight:
    case TvelOperator::kSubstrAfter:
    case TvelOperator::kSubstrBefore:
    case TvelOperator::kFormat:
    case TvelOperator::kFix:
      return 2;
    case TvelOperator::kMid:
    case TvelOperator::kReplace:
    case TvelOperator::kDateAdd:
      return 3;
    case TvelOperator::kNot:
    case TvelOperator::kIn:
    case TvelOperator::kSin:
    case TvelOperator::kCos:
    case TvelOperator::kSqr:
    case TvelOperator::kSqrt:
    case TvelOperator::kEaster:
    case TvelOperator::kWeekNumber:
    case TvelOperator::kYear:
    case TvelOperator::kMonth:
    case TvelOperator::kDay:
    case TvelOperator::kSoundex:
    case TvelOperator::kLower:
    case TvelOperator::kUpper:
    case TvelOperator::kTrim:
    case TvelOperator::kAsNumber:
    case TvelOperator::kLength:
    case TvelOperator::kCeil:
    case TvelOperator::kFloor:
    case TvelOperator::kIsNumeric:
    case TvelOperator::kIsDate:
      return 1;
    default:
      return 0;
  }
}

// The position is reset here, so one tokenizer can be reused for many texts. The text is only
// viewed, not copied, and the tokens are appended without clearing the list.
bool TvelSQLTokenizer::Tokenize(std::string_view text, TvelTokenList& tokens) {
  text_ = text;
  position_ = 0;
  for (;;) {
    // A fresh token each time, so fields set for one kind of token never carry over to the next.
    TToken token;
    switch (ScanToken(token)) {
      case Scan::kEnd:
        return true;
      case Scan::kFailed:
        return false;
      case Scan::kToken:
        tokens.push_back(std::move(token));
        break;
    }
  }
}

TvelSQLTokenizer::Scan TvelSQLTokenizer::ScanToken(TToken& token) {
  while (position_ < text_.size() && text_[position_] == ' ') ++position_;
  // Only the space is skipped; a tab reaches the operator switch and fails the scan.
  if (position_ >= text_.size()) return Scan::kEnd;
  const char c = text_[position_];
  // A literal runs to the next quote and has no escape, so it cannot contain a quote; '' gives an
  // empty text, and a missing closing quote fails the scan.
  if (c == '\'') {
    size_t close = text_.find('\'', position_ + 1);
    if (close == std::string_view::npos) return Scan::kFailed;
    token.name.assign(text_.substr(position_ + 1, close - position_ - 1));
    token.value.SetText(token.name);
    SetOperator(token, TvelTokenKind::kOperand, TvelOperator::kString, 0);
    position_ = close + 1;
    return Scan::kToken;
  }
  // The comma also carries "," as its value.
  if (c == ',') {
    token.name = ",";
    token.value.SetText(",");
    SetOperator(token, TvelTokenKind::kComma, TvelOperator::kComma, 0);
    ++position_;
    return Scan::kToken;
  }
  if (c == '#') {
    token.name = "#";
    SetOperator(token, TvelTokenKind::kHash, TvelOperator::kHash, 0);
    ++position_;
    return Scan::kToken;
  }
  // "a.amount" is one word, while a leading underscore is no letter, so "_x" fails in the operator
  // switch.
  if (IsLetter(c)) {
    size_t end = position_ + 1;
    while (end < text_.size() &&
           (IsLetter(text_[end]) || IsDigit(text_[end]) || text_[end] == '_' || text_[end] == '.'))
      ++end;
    token.name.assign(text_.substr(position_, end - position_));
    position_ = end;
    ClassifyWord(token);
    return Scan::kToken;
  }
  // Only digits and points, with no sign (the minus is an operator) and no exponent. from_chars
  // must consume the whole run, so "1.2.3" stops after "1.2" and fails the scan.
  if (IsDigit(c)) {
    size_t end = position_ + 1;
    while (end < text_.size() && (IsDigit(text_[end]) || text_[end] == '.')) ++end;
    token.name.assign(text_.substr(position_, end - position_));
    double number;
    auto result = std::from_chars(token.name.data(), token.name.data() + token.name.size(), number);
    if (result.ec != std::errc() || result.ptr != token.name.data() + token.name.size())
      return Scan::kFailed;
    token.value.SetDouble(number);
    SetOperator(token, TvelTokenKind::kOperand, TvelOperator::kNumber, 0);
    position_ = end;
    return Scan::kToken;
  }
  if (c == '(' || c == ')') {
    token.name.assign(1, c);
    if (c == '(') {
      SetOperator(token, TvelTokenKind::kOpen, TvelOperator::kOpen, 1);
    } else {
      SetOperator(token, TvelTokenKind::kClose, TvelOperator::kClose, 1);
    }
    ++position_;
    return Scan::kToken;
  }
  // One character of look-ahead for the two-character operators.
  const bool last = position_ + 1 >= text_.size();
  const char next = last ? '\0' : text_[position_ + 1];
  TvelOperator op;
  // The minus, the equals sign and every comparison share this precedence.
  int precedence = 3;
  size_t length = 1;
  switch (c) {
    case '*':
      op = TvelOperator::kMultiply;
      precedence = 6;
      break;
    case '+':
      op = TvelOperator::kAdd;
      precedence = 4;
      break;
    case '-':
      op = TvelOperator::kSubtract;
      break;
    case '/':
      op = TvelOperator::kDivide;
      precedence = 5;
      break;
    case '=':
      op = TvelOperator::kEqual;
      break;
    case '<':
      // A '<' or '>' as the last character of the text fails instead of forming an operator.
      if (last) return Scan::kFailed;
      op = TvelOperator::kLess;
      if (next == '=') {
        op = TvelOperator::kLessEqual;
        length = 2;
      } else if (next == '>') {
        op = TvelOperator::kNotEqual;
        length = 2;
      }
      break;
    case '>':
      if (last) return Scan::kFailed;
      op = TvelOperator::kGreater;
      if (next == '=') {
        op = TvelOperator::kGreaterEqual;
        length = 2;
      }
      break;
    // Any other character ends tokenizing with failure.
    default:
      return Scan::kFailed;
  }
  token.name.assign(text_.substr(position_, length));
  SetOperator(token, TvelTokenKind::kOperator, op, precedence);
  position_ += length;
  return Scan::kToken;
}

// The order matters: statement keywords are checked first, so a column cannot be named like one.
// After them come the two-word keywords, and/or, pi, date/time and the functions; whatever is left
// becomes a name.
void TvelSQLTokenizer::ClassifyWord(TToken& token) {
  const std::string upper = UpperCase(token.name);
  for (const WordEntry& entry : kKeywords) {
    if (upper == entry.word) {
      SetOperator(token, TvelTokenKind::kKeyword, entry.op, 0);
      return;
    }
  }
  // The second word must be letters followed by a space or the end of the text: "order by amount"
  // gives one token "order by", but "order by," does not match. position_ moves only on a match,
  // and the name keeps the original case with one space.
  for (const TwoWordEntry& entry : kTwoWordKeywords) {
    if (upper != entry.first) continue;
    // The second word: after spaces, letters only, followed by a space or the end of the text.
    size_t start = position_;
    while (start < text_.size() && text_[start] == ' ') ++start;
    size_t end = start;
    while (end < text_.size() && IsLetter(text_[end])) ++end;
    if (end > start && (end == text_.size() || text_[end] == ' ') &&
        UpperCase(text_.substr(start, end - start)) == entry.second) {
      token.name += ' ';
      token.name.append(text_.substr(start, end - start));
      SetOperator(token, TvelTokenKind::kKeyword, entry.op, 0);
      position_ = end;
      return;
    }
    // No other entry shares this first word, so the search ends here and the word goes on to the
    // lower-case checks; "order" alone becomes a name.
    break;
  }
  const std::string lower = LowerCase(token.name);
  // And and or get precedence 0, below every other operator.
  if (lower == "or" || lower == "and") {
    SetOperator(token, TvelTokenKind::kOperator,
                lower == "or" ? TvelOperator::kOr : TvelOperator::kAnd, 0);
    return;
  }
  if (lower == "pi") {
    token.value.SetDouble(3.1415926535897932385);
    SetOperator(token, TvelTokenKind::kOperand, TvelOperator::kNumber, 0);
    return;
  }
  // The clock is read once, when the text is tokenized, and not for each row. The year is padded
  // to four digits and the other parts to two, joined by hyphens for the date and colons for the
  // time.
  if (lower == "date" || lower == "time") {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    std::string text;
    if (lower == "date") {
      text = std::to_string(parts.tm_year + 1900);
      while (text.size() < 4) text.insert(0, "0");
      text += "-" + TwoDigits(parts.tm_mon + 1) + "-" + TwoDigits(parts.tm_mday);
    } else {
      text =
          TwoDigits(parts.tm_hour) + ":" + TwoDigits(parts.tm_min) + ":" + TwoDigits(parts.tm_sec);
    }
    token.value.SetText(text);
    SetOperator(token, TvelTokenKind::kOperand, TvelOperator::kString, 0);
    return;
  }
  for (const WordEntry& entry : kFunctions) {
    if (lower == entry.word) {
      // When the list cannot be read, break skips the return below, so the word becomes an
      // ordinary name and position_ stays right after it.
      if (entry.op == TvelOperator::kIn && !ReadInList(token)) break;
      SetOperator(token, TvelTokenKind::kOperator, entry.op, 7);
      return;
    }
  }
  SetOperator(token, TvelTokenKind::kOperand, TvelOperator::kName, 0);
}

// The list must open with '(' after spaces. The matching ')' is found by counting the nesting
// depth, so "((1), 2)" ends at the outer parenthesis.
bool TvelSQLTokenizer::ReadInList(TToken& token) {
  size_t start = position_;
  while (start < text_.size() && text_[start] == ' ') ++start;
  if (start >= text_.size() || text_[start] != '(') return false;
  int depth = 0;
  size_t close = std::string_view::npos;
  for (size_t i = start; i < text_.size(); ++i) {
    if (text_[i] == '(') {
      ++depth;
    } else if (text_[i] == ')') {
      if (--depth == 0) {
        close = i;
        break;
      }
    }
  }
  if (close == std::string_view::npos) return false;
  std::string inner(text_.substr(start + 1, close - start - 1));
  // Only the space separates in this language, but the collected list is trimmed of any blank.
  size_t first = inner.find_first_not_of(" \t\r\n");
  size_t last = inner.find_last_not_of(" \t\r\n");
  inner = first == std::string::npos ? std::string() : inner.substr(first, last - first + 1);

  std::string list;
  // After trimming, a list that begins with "select " in any case goes to the handler; with no
  // handler installed, it fails.
  if (inner.size() >= 7 && EqualsIgnoreCase(std::string_view(inner).substr(0, 7), "select ")) {
    if (!handler_ || !handler_(inner, list)) return false;
  } else {
    // The inner tokenizer has no sub-select handler installed.
    TvelTokenList items;
    TvelSQLTokenizer inner_tokenizer;
    if (!inner_tokenizer.Tokenize(inner, items)) return false;
    list = "[";
    for (const TToken& item : items) {
      // Token names are joined with no spaces and each comma becomes "][": "(1, 'a b', x)" gives
      // "[1][a b][x]" and "(a + 1)" gives "[a+1]". Quotes are gone, so a text item and a name look
      // alike, and "()" gives "[]".
      list += item.kind == TvelTokenKind::kComma ? std::string("][") : item.name;
    }
    list += "]";
  }
  // The position moves past the closing parenthesis, so the list is not scanned again as tokens.
  token.list = std::move(list);
  position_ = close + 1;
  return true;
}

}  // namespace vexlode
