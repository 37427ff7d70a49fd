/*
 * Compiles and evaluates SQL-like expressions. A token list, either tokenized from text or copied
 * from a slice, is turned into postfix Steps by operator-precedence conversion. That pass also
 * sizes a fixed value stack for the deepest point of evaluation. Run walks the Steps on that
 * stack: operand names are bound and fetched through a handler, re-binding whenever the handler's
 * binding epoch changes. Binary handles comparisons, LIKE, arithmetic and and/or, and Function
 * handles the remaining operators, including text, formatting and the date helpers. AndParts,
 * NameEquality and NameAgainstNumber let callers inspect the shape of the postfix list without
 * evaluating it.
 */
#include "sql/tvel_sql_expression.h"

#include <algorithm>
#include <cfenv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sql/tvel_sql_dates.h"
#include "util/separators.h"

namespace vexlode {

// Each call adds a new entry, so binding the same name twice yields two handles; a handle is its
// index in names_.
int TvelFunctionFieldHandler::BindField(std::string_view name) {
  names_.emplace_back(name);
  return static_cast<int>(names_.size()) - 1;
}

// The handle must come from BindField. With no lookup, or when the lookup fails, the value becomes
// a text reference to the stored name itself.
void TvelFunctionFieldHandler::FetchField(int handle, TvelValue& value) {
  const std::string& name = names_[static_cast<size_t>(handle)];
  if (!lookup_ || !lookup_(name, value)) value.SetTextRef(name);
}

namespace {

// Compares raw bytes, and a shorter common prefix sorts first: "abc" before "abcd". memcmp is
// skipped for zero length, where the data pointers may be null.
int CompareBytes(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Rounds to the nearest integer, ties to even, and checks the 32-bit range.
bool RoundToInt32(double d, int32_t& out) {
  if (!std::isfinite(d)) return false;
  // The range test uses the rounded value, so 2147483647.4 still passes.
  double r = std::nearbyint(d);
  if (r < INT32_MIN || r > INT32_MAX) return false;
  out = static_cast<int32_t>(r);
  return true;
}

bool ValueInt32(const TvelValue& value, int32_t& out) {
  double d;
  bool is_int;
  int32_t i;
  if (!ValueNumber(value, d, is_int, i)) return false;
  if (is_int) {
    out = i;
    return true;
  }
  return RoundToInt32(d, out);
}

bool ValueDouble(const TvelValue& value, double& out) {
  bool is_int;
  int32_t i;
  return ValueNumber(value, out, is_int, i);
}

// Stores an integer result, or a double when it leaves the 32-bit range.
void SetInteger(TvelValue& value, int64_t n) {
  // Example: 2147483647 + 1 does not fit, so it is stored as the double 2147483648.
  if (n >= INT32_MIN && n <= INT32_MAX) {
    value.SetInt(static_cast<int32_t>(n));
  } else {
    value.SetDouble(static_cast<double>(n));
  }
}

// Infinite and NaN results make the operation fail and leave the value unchanged.
bool SetFinite(TvelValue& value, double d) {
  if (!std::isfinite(d)) return false;
  value.SetDouble(d);
  return true;
}

// Supports '%' only at the start or end, with case-folded matching: "%ab%" means contains, "ab%"
// starts with, "%ab" ends with. There is no '_' wildcard.
bool Like(std::string_view value, std::string_view pattern) {
  const bool starts = !pattern.empty() && pattern.front() == '%';
  const bool ends = !pattern.empty() && pattern.back() == '%';
  if (starts && ends) {
    // Both "%" and "%%" fall here and never match.
    if (pattern.size() <= 2) return false;
    return FindFolded(value, pattern.substr(1, pattern.size() - 2)) != std::string_view::npos;
  }
  if (ends) {
    std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    return value.size() >= prefix.size() && EqualsFolded(value.substr(0, prefix.size()), prefix);
  }
  if (starts) {
    std::string_view suffix = pattern.substr(1);
    return value.size() >= suffix.size() &&
           EqualsFolded(value.substr(value.size() - suffix.size()), suffix);
  }
  // A '%' anywhere else makes the pattern match nothing.
  if (pattern.find('%') != std::string_view::npos) return false;
  return EqualsFolded(value, pattern);
}

// Vowels, H, W, Y and non-letters give 0.
int SoundexDigit(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
  switch (c) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
      return 1;
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
      return 2;
    case 'D':
    case 'T':
      return 3;
    case 'L':
      return 4;
    case 'M':
    case 'N':
      return 5;
    case 'R':
      return 6;
    default:
      return 0;
  }
}

// Packs the upper-cased first byte plus up to three code digits weighted 26, 156 and 936 into one
// integer. For "Rob": R is 82, 'o' gives 0, 'b' gives 1, so the result is 82 + 26 = 108. An empty
// text gives 0.
int32_t Soundex(std::string_view text) {
  if (text.empty()) return 0;
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (first >= 'a' && first <= 'z') first = static_cast<unsigned char>(first - 32);
  int32_t result = first;
  static constexpr int32_t kWeights[] = {26, 156, 936};
  int added = 0;
  int last = 0;
  for (size_t i = 1; i < text.size() && added < 3; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes outside 'A'..'z' are skipped entirely.
    if (c < 65 || c > 122) continue;
    int digit = SoundexDigit(c);
    // A zero digit does not reset `last`, so equal codes separated by vowels count only once.
    if (digit == 0 || digit == last) continue;
    result += digit * kWeights[added++];
    last = digit;
  }
  return result;
}

// An empty old_text copies source unchanged. Otherwise matches are found case-folded, and
// searching resumes after each match, so inserted text is never rescanned: "aXa" with "x" to "yy"
// gives "ayya".
void ReplaceFolded(std::string_view source, std::string_view old_text, std::string_view new_text,
                   std::string& out) {
  out.clear();
  if (old_text.empty()) {
    out.assign(source);
    return;
  }
  size_t from = 0;
  for (;;) {
    size_t found = FindFolded(source.substr(from), old_text);
    if (found == std::string_view::npos) break;
    out.append(source.substr(from, found));
    out.append(new_text);
    from += found + old_text.size();
  }
  out.append(source.substr(from));
}

// One printf-style conversion of a format text: the literal text around it and its parts.
struct FormatSpec {
  // before and after hold the literal text around the single conversion, with "%%" already reduced
  // to '%'.
  std::string before, after;
  bool found = false;
  bool left_justify = false;
  // -1 in width and precision means "not given".
  int width = -1;
  int precision = -1;
  char type = 0;  // lower case
};

// Accepts any literal text with at most one conversion of the form %[-][width][.precision]type.
// For example, "Total %-8.2f kg" gives before "Total ", left_justify, width 8, precision 2, type
// 'f' and after " kg". It returns false for a second conversion, a trailing '%', or a type outside
// "dxsefgnm".
bool ParseFormat(std::string_view format, FormatSpec& spec) {
  size_t i = 0;
  std::string* literal = &spec.before;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      literal->push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      literal->push_back('%');
      i += 2;
      continue;
    }
    if (spec.found) return false;  // one value only: a second conversion has nothing to format
    ++i;
    if (i < format.size() && format[i] == '-') {
      spec.left_justify = true;
      ++i;
    }
    auto read_number = [&](int& n) {
      if (i >= format.size() || format[i] < '0' || format[i] > '9') return;
      n = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Caps width and precision at 1000 so long digit runs cannot overflow int.
        n = std::min(n * 10 + (format[i] - '0'), 1000);
        ++i;
      }
    };
    read_number(spec.width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A bare "." means precision 0, so "%.f" prints no decimals.
      spec.precision = 0;
      read_number(spec.precision);
    }
    if (i >= format.size()) return false;
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    if (std::strchr("dxsefgnm", type) == nullptr) return false;
    spec.type = type;
    spec.found = true;
    ++i;
    literal = &spec.after;
  }
  return true;
}

// Inserts from the right, so earlier positions stay valid: "-1234567.89" becomes "-1,234,567.89".
void InsertGrouping(std::string& digits, char separator) {
  // digits holds an optional sign, integer digits and possibly a fraction starting at '.'.
  size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  size_t end = digits.find('.');
  if (end == std::string::npos) end = digits.size();
  for (size_t pos = end; pos > start + 3;) {
    pos -= 3;
    digits.insert(pos, 1, separator);
  }
}

// Replaces every '.' with the separator from DecimalSeparator(); it does nothing when that
// separator is already '.'.
void ApplyDecimal(std::string& text) {
  char decimal = DecimalSeparator();
  if (decimal == '.') return;
  for (char& c : text) {
    if (c == '.') c = decimal;
  }
}

// Tries a stack buffer first. A larger magnitude under %f can need more room, so the returned
// length n sizes a second pass; the extra terminator byte is then dropped. A negative n gives an
// empty string.
std::string FormatFixed(double d, int decimals) {
  char buffer[400];
  int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, d);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
    std::string big(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", decimals, d);
    big.resize(big.size() - 1);
    return big;
  }
  return std::string(buffer, static_cast<size_t>(n));
}

// Starts from US defaults ("$", ',' grouping, '.' decimal, 2 digits, symbol first, parentheses for
// negatives). The current C locale replaces them only when it defines a non-empty currency symbol.
// The absolute value is formatted and the sign is added last: -1234.5 with the defaults gives
// "($1,234.50)".
std::string FormatMoney(double d, int precision) {
  const std::lconv* conv = std::localeconv();
  std::string symbol = "$";
  char thousands = ',';
  char decimal = '.';
  int digits = 2;
  bool precedes = true;
  bool spaced = false;
  bool parentheses = true;  // the usual US form of a negative amount
  if (conv != nullptr && conv->currency_symbol != nullptr && conv->currency_symbol[0] != '\0') {
    symbol = conv->currency_symbol;
    thousands =
        (conv->mon_thousands_sep && conv->mon_thousands_sep[0]) ? conv->mon_thousands_sep[0] : '\0';
    decimal =
        (conv->mon_decimal_point && conv->mon_decimal_point[0]) ? conv->mon_decimal_point[0] : '.';
    if (conv->frac_digits != CHAR_MAX) digits = conv->frac_digits;
    if (conv->p_cs_precedes != CHAR_MAX) precedes = conv->p_cs_precedes != 0;
    spaced = conv->p_sep_by_space == 1;
    // Only n_sign_posn 0 selects parentheses; any other position puts '-' in front of the whole
    // text.
    parentheses = conv->n_sign_posn == 0;
  }
  // An explicit precision overrides the locale digits, capped at 18.
  if (precision >= 0) digits = std::min(precision, 18);
  std::string number = FormatFixed(std::fabs(d), digits);
  if (thousands != '\0') InsertGrouping(number, thousands);
  if (decimal != '.') {
    size_t point = number.rfind('.');
    if (point != std::string::npos) number[point] = decimal;
  }
  std::string text =
      precedes ? symbol + (spaced ? " " : "") + number : number + (spaced ? " " : "") + symbol;
  if (d < 0) text = parentheses ? "(" + text + ")" : "-" + text;
  return text;
}

std::string FormatExponent(double d, int precision) {
  // Precision counts significant digits (default 15, clamped to 1..18), so %E gets one fewer after
  // the point.
  int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*E", digits - 1, d);
  std::string text = buffer;
  // Exponents are written with at least three digits.
  size_t e = text.find('E');
  // e + 2 skips the 'E' and its sign: "1.5E+02" becomes "1.5E+002".
  if (e != std::string::npos && e + 2 <= text.size()) {
    std::string exponent = text.substr(e + 2);
    while (exponent.size() < 3) exponent.insert(0, "0");
    text = text.substr(0, e + 2) + exponent;
  }
  return text;
}

// Always returns true. `out` starts as the plain value text and stays that way whenever the format
// or the value does not suit the conversion.
bool FormatValue(const TvelValue& value, std::string_view value_text, std::string_view format,
                 std::string& out) {
  out.assign(value_text);
  if (format.empty()) return true;
  FormatSpec spec;
  if (!ParseFormat(format, spec)) return true;
  // With no conversion, the result is the literal format text alone.
  if (!spec.found) {
    out = spec.before;
    return true;
  }
  // The branch is picked by the last character of the whole format, and each branch then checks
  // spec.type.
  const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(format.back())));
  std::string body;
  if (last == 'd' || last == 'x') {
    int64_t n;
    if (value.kind() == TvelValueKind::kInt) {
      n = value.AsInt();
    } else if (value.kind() == TvelValueKind::kDouble) {
      double d = value.AsDouble();
      // Doubles qualify only when whole and within the 32-bit range.
      if (d != std::trunc(d) || d < INT32_MIN || d > INT32_MAX) return true;
      n = static_cast<int64_t>(d);
    } else if (!ParseInteger(value_text, n)) {
      return true;
    }
    // The default precision of 1 is the minimum digit count. The cap of 100 keeps the output
    // within the 160-byte buffer.
    int precision = spec.precision < 0 ? 1 : std::min(spec.precision, 100);
    char buffer[160];
    if (spec.type == 'd') {
      std::snprintf(buffer, sizeof buffer, "%.*lld", precision, static_cast<long long>(n));
    } else if (spec.type == 'x') {
      // Prints the low 32 bits as unsigned, so -1 gives "FFFFFFFF".
      std::snprintf(buffer, sizeof buffer, "%.*X", precision,
                    static_cast<unsigned>(static_cast<uint32_t>(static_cast<int32_t>(n))));
    } else {
      return true;
    }
    body = buffer;
  } else if (last == 's') {
    if (spec.type != 's') return true;
    body.assign(value_text);
    // A precision truncates the text to that many bytes.
    if (spec.precision >= 0 && body.size() > static_cast<size_t>(spec.precision))
      body.resize(static_cast<size_t>(spec.precision));
  } else {
    double d;
    if (value.IsNumber()) {
      d = value.AsDouble();
    } else if (!ParsePointNumber(value_text, d)) {
      return true;
    }
    switch (spec.type) {
      case 'e':
        body = FormatExponent(d, spec.precision);
        ApplyDecimal(body);
        break;
      case 'f':
        body = FormatFixed(d, spec.precision < 0 ? 2 : std::min(spec.precision, 18));
        ApplyDecimal(body);
        break;
      case 'g': {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*G",
                      spec.precision < 0 ? 15 : std::clamp(spec.precision, 1, 18), d);
        body = buffer;
        ApplyDecimal(body);
        break;
      }
      case 'n':
        body = FormatFixed(d, spec.precision < 0 ? 2 : std::min(spec.precision, 18));
        InsertGrouping(body, ThousandSeparator());
        ApplyDecimal(body);
        break;
      case 'm':
        body = FormatMoney(d, spec.precision);
        break;
      default:
        return true;  // an integer or text conversion does not suit a double
    }
  }
  // Pads with spaces up to the width, which ParseFormat capped at 1000, on the right when '-' was
  // given.
  if (spec.width > 0 && body.size() < static_cast<size_t>(spec.width)) {
    size_t pad = static_cast<size_t>(spec.width) - body.size();
    if (spec.left_justify) {
      body.append(pad, ' ');
    } else {
      body.insert(0, pad, ' ');
    }
  }
  out = spec.before + body + spec.after;
  return true;
}

}  // namespace

// Null sorts before every non-null value, and two Nulls are equal. Two texts compare by bytes; if
// either side is Bool, both compare by truth value; two ints compare exactly; everything else
// compares as doubles. Returns false when a needed conversion fails.
bool CompareValues(const TvelValue& left, const TvelValue& right, int& order) {
  if (left.IsNull() || right.IsNull()) {
    order = Order(left.IsNull() ? 0 : 1, right.IsNull() ? 0 : 1);
    return true;
  }
  if (left.IsText() && right.IsText()) {
    order = CompareBytes(left.TextView(), right.TextView());
    return true;
  }
  if (left.kind() == TvelValueKind::kBool || right.kind() == TvelValueKind::kBool) {
    bool a, b;
    if (!ValueTruth(left, a) || !ValueTruth(right, b)) return false;
    order = Order(static_cast<int>(a), static_cast<int>(b));
    return true;
  }
  if (left.kind() == TvelValueKind::kInt && right.kind() == TvelValueKind::kInt) {
    order = Order(left.AsInt(), right.AsInt());
    return true;
  }
  double a, b;
  if (!ValueDouble(left, a) || !ValueDouble(right, b)) return false;
  order = Order(a, b);
  return true;
}

// stack_ keeps its size here; Convert resizes it.
void TvelSQLExpression2::Clear() {
  text_.clear();
  tokens_.clear();
  postfix_.clear();
  too_deep_ = false;
  count_ = 0;
}

bool TvelSQLExpression2::SetExpression(std::string_view text) {
  Clear();
  text_.assign(text);
  TvelSQLTokenizer tokenizer;
  bool tokenized = tokenizer.Tokenize(text_, tokens_);
  // Convert runs even after a tokenizing failure, so postfix_ reflects whatever tokens were
  // produced; both results decide the return value.
  bool converted = Convert();
  return tokenized && converted;
}

// Indices are clamped to the list, and first > last gives an empty expression. text_ is rebuilt
// from token names joined by single spaces, so the original spacing is not kept.
bool TvelSQLExpression2::SetTokens(const TvelTokenList& tokens, int first, int last) {
  Clear();
  if (first < 0) first = 0;
  if (last >= static_cast<int>(tokens.size())) last = static_cast<int>(tokens.size()) - 1;
  for (int i = first; i <= last; ++i) {
    if (!text_.empty()) text_ += ' ';
    text_ += tokens[static_cast<size_t>(i)].name;
    tokens_.push_back(tokens[static_cast<size_t>(i)]);
  }
  return Convert();
}

// Steps keep pointers into tokens_, so tokens_ must not change until the next Clear.
bool TvelSQLExpression2::Convert() {
  std::vector<const TToken*> pending;
  bool ok = true;
  auto move_top = [&]() {
    postfix_.push_back(Step{pending.back(), pending.back()->op});
    pending.pop_back();
  };
  auto pop_to_open = [&]() {
    while (!pending.empty() && pending.back()->kind != TvelTokenKind::kOpen) move_top();
  };
  for (const TToken& token : tokens_) {
    switch (token.kind) {
      case TvelTokenKind::kOperand:
        postfix_.push_back(Step{&token, token.op});
        break;
      case TvelTokenKind::kOperator:
        // Equal precedence also pops, which makes operators left-associative: "a - b - c" becomes
        // a b - c -.
        while (!pending.empty() && pending.back()->kind != TvelTokenKind::kOpen &&
               pending.back()->precedence >= token.precedence) {
          move_top();
        }
        pending.push_back(&token);
        break;
      case TvelTokenKind::kOpen:
        pending.push_back(&token);
        break;
      case TvelTokenKind::kClose:
        pop_to_open();
        // An unmatched close bracket stops conversion with failure, but the depth check below
        // still runs.
        if (pending.empty()) {
          ok = false;
          goto converted;
        }
        pending.pop_back();
        break;
      case TvelTokenKind::kComma:
        // A comma ends a function argument: what is pending inside the argument applies to it.
        pop_to_open();
        break;
      // These tokens produce no step.
      case TvelTokenKind::kHash:
      case TvelTokenKind::kKeyword:
        break;
    }
  }
  pop_to_open();
  // An open bracket left pending means it was never closed.
  if (!pending.empty()) ok = false;
converted:
  // The evaluation stack is fixed; refuse an expression that would overflow it.
  int depth = 0;
  int needed = 1;
  for (const Step& step : postfix_) {
    // Simulates the stack: each step pops its arity and pushes one value. For "a + b * c" (postfix
    // a b c * +) the depths are 1, 2, 3, 2, 1, so the stack needs 3 slots.
    int arity = step.token->kind == TvelTokenKind::kOperand ? 0 : OperatorArity(step.op);
    needed = std::max(needed, arity);  // missing leading arguments are filled in first
    depth = std::max(0, depth - arity) + 1;
    if (depth > kStackSize) {
      too_deep_ = true;
      // Clearing postfix_ makes every later Evaluate return Null.
      postfix_.clear();
      stack_.clear();
      return false;
    }
    needed = std::max(needed, depth);
  }
  stack_.clear();
  // Releases the old capacity before sizing exactly; an empty postfix gets no slots.
  stack_.shrink_to_fit();
  stack_.resize(static_cast<size_t>(postfix_.empty() ? 0 : needed));
  return ok;
}

// The returned reference points into stack_ or null_ and stays valid only until the next
// evaluation. Values left below the top are ignored.
const TvelValue& TvelSQLExpression2::Evaluate() {
  count_ = 0;
  if (postfix_.empty() || !Run(0, static_cast<int>(postfix_.size()) - 1) || count_ == 0) {
    null_.SetNull();
    return null_;
  }
  return stack_[count_ - 1];
}

// Shortcut for an expression that is a single field name. It binds lazily, as Run does, and
// succeeds only when the fetched value is text. The view points into stack_[0] and stays valid
// until the next evaluation.
bool TvelSQLExpression2::ColumnText(std::string_view& text) {
  if (postfix_.size() != 1 || handler_ == nullptr || stack_.empty()) return false;
  Step& step = postfix_[0];
  if (step.token->kind != TvelTokenKind::kOperand || step.op == TvelOperator::kNumber ||
      step.op == TvelOperator::kString) {
    return false;
  }
  const uint64_t epoch = handler_->BindingEpoch();
  if (step.epoch != epoch) {
    step.binding = handler_->BindField(step.token->name);
    step.epoch = epoch;
  }
  if (step.binding < 0) return false;
  count_ = 1;
  handler_->FetchField(step.binding, stack_[0]);
  if (stack_[0].kind() != TvelValueKind::kText) return false;
  text = stack_[0].TextView();
  return true;
}

// Like ColumnText, but it only reports the name and needs no handler.
bool TvelSQLExpression2::OneName(std::string_view& name) const {
  if (postfix_.size() != 1 || stack_.empty()) return false;
  const Step& step = postfix_[0];
  if (step.token->kind != TvelTokenKind::kOperand || step.op == TvelOperator::kNumber ||
      step.op == TvelOperator::kString) {
    return false;
  }
  name = step.token->name;
  return true;
}

// Recognizes "name op number" and "number op name" with a comparison operator. The range test
// relies on kEqual..kLessEqual being contiguous in TvelOperator.
bool TvelSQLExpression2::NameAgainstNumber(std::string_view& name, TvelOperator& op,
                                           double& number) const {
  if (postfix_.size() != 3 || stack_.size() < 2) return false;
  const Step& compare = postfix_[2];
  if (compare.token->kind != TvelTokenKind::kOperator || compare.op < TvelOperator::kEqual ||
      compare.op > TvelOperator::kLessEqual) {
    return false;
  }
  auto is_name = [](const Step& step) {
    return step.token->kind == TvelTokenKind::kOperand && step.op != TvelOperator::kNumber &&
           step.op != TvelOperator::kString;
  };
  auto is_number = [](const Step& step) {
    return step.token->kind == TvelTokenKind::kOperand && step.op == TvelOperator::kNumber;
  };
  op = compare.op;
  if (is_name(postfix_[0]) && is_number(postfix_[1])) {
    name = postfix_[0].token->name;
    number = postfix_[1].token->value.AsDouble();
    return true;
  }
  if (!is_number(postfix_[0]) || !is_name(postfix_[1])) return false;
  name = postfix_[1].token->name;
  number = postfix_[0].token->value.AsDouble();
  // "10 < amount" is "amount > 10".
  switch (op) {
    case TvelOperator::kGreater:
      op = TvelOperator::kLess;
      break;
    case TvelOperator::kGreaterEqual:
      op = TvelOperator::kLessEqual;
      break;
    case TvelOperator::kLess:
      op = TvelOperator::kGreater;
      break;
    case TvelOperator::kLessEqual:
      op = TvelOperator::kGreaterEqual;
      break;
    default:
      break;
  }
  return true;
}

// Executes steps first..last inclusive, pushing onto stack_ from the current count_. Callers reset
// count_ before a fresh evaluation.
bool TvelSQLExpression2::Run(int first, int last) {
  for (int i = first; i <= last; ++i) {
    Step& step = postfix_[static_cast<size_t>(i)];
    const TToken& token = *step.token;
    if (token.kind == TvelTokenKind::kOperand) {
      if (count_ >= static_cast<int>(stack_.size())) return false;
      TvelValue& slot = stack_[count_++];
      switch (step.op) {
        case TvelOperator::kNumber:
          // Number literals always go on the stack as doubles.
          slot.SetDouble(token.value.AsDouble());
          break;
        case TvelOperator::kString:
          slot.SetTextRef(token.value.TextView());
          break;
        default:
          if (handler_ != nullptr) {
            uint64_t epoch = handler_->BindingEpoch();
            // A binding is reused until the handler's epoch changes, so a name is bound once per
            // epoch.
            if (step.epoch != epoch) {
              step.binding = handler_->BindField(token.name);
              step.epoch = epoch;
            }
            if (step.binding >= 0) {
              handler_->FetchField(step.binding, slot);
              break;
            }
          }
          // With no handler, or a negative binding, the name itself is pushed as text.
          slot.SetTextRef(token.name);
          break;
      }
      continue;
    }
    const int arity = OperatorArity(step.op);
    if (arity == 0) continue;
    // Popping an empty stack gives Null: missing leading arguments are Nulls.
    if (count_ < arity) {
      if (arity > static_cast<int>(stack_.size())) return false;
      int missing = arity - count_;
      // Copies from the top down so no value is overwritten: with count 1 and arity 2, [x] becomes
      // [Null, x].
      for (int i = count_ - 1; i >= 0; --i) stack_[i + missing] = stack_[i];
      for (int i = 0; i < missing; ++i) stack_[i].SetNull();
      count_ = arity;
    }
    TvelValue* args = &stack_[count_ - arity];
    // Operators ordered up to kLike with two arguments go to Binary; all others go to Function.
    bool ok = arity == 2 && step.op <= TvelOperator::kLike ? Binary(step.op, args[0], args[1])
                                                           : Function(step.op, args, token);
    if (!ok) return false;
    // The result stays in args[0], so the stack shrinks by arity - 1.
    count_ -= arity - 1;
  }
  return true;
}

// Splits a top-level chain of "and" operators into its operand subexpressions, each given as a
// postfix range. Returns an empty list when the postfix does not form exactly one tree.
std::vector<TvelSQLExpression2::Part> TvelSQLExpression2::AndParts() const {
  // start[i]: the first step of the subtree whose last step is i.
  std::vector<int> start(postfix_.size());
  std::vector<int> stack;
  for (size_t i = 0; i < postfix_.size(); ++i) {
    const Step& step = postfix_[i];
    if (step.token->kind == TvelTokenKind::kOperand) {
      start[i] = static_cast<int>(i);
    } else {
      const int arity = OperatorArity(step.op);
      if (arity == 0 || static_cast<int>(stack.size()) < arity) return {};
      // A subtree starts where its leftmost argument's subtree starts.
      start[i] = stack[stack.size() - static_cast<size_t>(arity)];
      stack.resize(stack.size() - static_cast<size_t>(arity));
    }
    stack.push_back(start[i]);
  }
  if (stack.size() != 1) return {};
  std::vector<Part> parts;
  // Walks the "and" nodes from the root, right operands first, so the parts come out reversed.
  std::vector<int> roots{static_cast<int>(postfix_.size()) - 1};
  while (!roots.empty()) {
    int root = roots.back();
    roots.pop_back();
    if (postfix_[static_cast<size_t>(root)].op == TvelOperator::kAnd &&
        postfix_[static_cast<size_t>(root)].token->kind != TvelTokenKind::kOperand) {
      // The right operand ends just before the "and", and the left one ends just before the right
      // one starts. For "a = 1 and b = 2" (postfix 0..6), root 6 yields parts {3,5} and then
      // {0,2}.
      const int right = root - 1;
      const int left = start[static_cast<size_t>(right)] - 1;
      roots.push_back(left);
      roots.push_back(right);
    } else {
      parts.push_back(Part{start[static_cast<size_t>(root)], root});
    }
  }
  return parts;
}

// Returns field names in postfix order, leaving out number and string literals.
std::vector<std::string_view> TvelSQLExpression2::PartNames(Part part) const {
  std::vector<std::string_view> names;
  for (int i = part.first; i <= part.last; ++i) {
    const Step& step = postfix_[static_cast<size_t>(i)];
    if (step.token->kind == TvelTokenKind::kOperand && step.op != TvelOperator::kNumber &&
        step.op != TvelOperator::kString) {
      names.push_back(step.token->name);
    }
  }
  return names;
}

// Matches exactly "name name =", so the names are the part's first two steps.
bool TvelSQLExpression2::NameEquality(Part part, std::string_view& left,
                                      std::string_view& right) const {
  if (part.last - part.first != 2) return false;
  const Step& op = postfix_[static_cast<size_t>(part.last)];
  if (op.token->kind != TvelTokenKind::kOperator || op.op != TvelOperator::kEqual) return false;
  std::vector<std::string_view> names = PartNames(Part{part.first, part.first + 1});
  if (names.size() != 2) return false;
  left = names[0];
  right = names[1];
  return true;
}

// Evaluates a part on its own, starting from an empty stack. It is true when the part leaves one
// value that Binary's and/or can combine: a Bool, an Int, or a number that rounds into the 32-bit
// range. Null fails.
bool TvelSQLExpression2::PartAndsCleanly(Part part) {
  count_ = 0;
  if (!Run(part.first, part.last) || count_ != 1) return false;
  const TvelValue& value = stack_[0];
  if (value.kind() == TvelValueKind::kBool || value.kind() == TvelValueKind::kInt) return true;
  double number;
  bool is_int;
  int32_t integer;
  if (!ValueNumber(value, number, is_int, integer)) return false;  // Null included
  return is_int || RoundToInt32(number, integer);
}

bool TvelSQLExpression2::Binary(TvelOperator op, TvelValue& left, const TvelValue& right) {
  int order;
  switch (op) {
    case TvelOperator::kEqual:
      if (!CompareValues(left, right, order)) return false;
      left.SetBool(order == 0);
      return true;
    case TvelOperator::kNotEqual:
      if (!CompareValues(left, right, order)) return false;
      left.SetBool(order != 0);
      return true;
    case TvelOperator::kGreater:
      if (!CompareValues(left, right, order)) return false;
      left.SetBool(order > 0);
      return true;
    case TvelOperator::kGreaterEqual:
      if (!CompareValues(left, right, order)) return false;
      left.SetBool(order >= 0);
      return true;
    case TvelOperator::kLess:
      if (!CompareValues(left, right, order)) return false;
      left.SetBool(order < 0);
      return true;
    case TvelOperator::kLessEqual:
      if (!CompareValues(left, right, order)) return false;
      left.SetBool(order <= 0);
      return true;
    case TvelOperator::kLike: {
      std::string_view value, pattern;
      // scratch_[0] and scratch_[1] keep the two converted texts apart.
      if (!ValueText(left, scratch_[0], value) || !ValueText(right, scratch_[1], pattern))
        return false;
      left.SetBool(Like(value, pattern));
      return true;
    }
    default:
      break;
  }
  // Null propagates through arithmetic and and/or.
  if (left.IsNull() || right.IsNull()) {
    left.SetNull();
    return true;
  }
  // "+" on two texts concatenates. A text plus a number goes on to numeric addition.
  if (op == TvelOperator::kAdd && left.IsText() && right.IsText()) {
    std::string& joined = scratch_[3];
    joined.assign(left.TextView());
    joined.append(right.TextView());
    left.SwapInText(joined);
    return true;
  }
  double a, b;
  bool a_int, b_int;
  int32_t ai, bi;
  if (!ValueNumber(left, a, a_int, ai) || !ValueNumber(right, b, b_int, bi)) return false;
  switch (op) {
    case TvelOperator::kAdd:
      // Two ints add in 64 bits, so overflow turns into a double through SetInteger.
      if (a_int && b_int) {
        SetInteger(left, static_cast<int64_t>(ai) + bi);
        return true;
      }
      return SetFinite(left, a + b);
    case TvelOperator::kSubtract:
      if (a_int && b_int) {
        SetInteger(left, static_cast<int64_t>(ai) - bi);
        return true;
      }
      return SetFinite(left, a - b);
    case TvelOperator::kMultiply:
      if (a_int && b_int) {
        SetInteger(left, static_cast<int64_t>(ai) * bi);
        return true;
      }
      return SetFinite(left, a * b);
    case TvelOperator::kDivide:
      // Division by zero fails. Division is always done in doubles: 7 / 2 gives 3.5.
      if (b == 0) return false;
      return SetFinite(left, a / b);
    case TvelOperator::kAnd:
    case TvelOperator::kOr: {
      // Two Bools combine logically. Otherwise both sides are rounded to int32 and combined
      // bitwise: 6 and 3 gives 2.
      if (left.kind() == TvelValueKind::kBool && right.kind() == TvelValueKind::kBool) {
        left.SetBool(op == TvelOperator::kAnd ? left.AsBool() && right.AsBool()
                                              : left.AsBool() || right.AsBool());
        return true;
      }
      if (!a_int && !RoundToInt32(a, ai)) return false;
      if (!b_int && !RoundToInt32(b, bi)) return false;
      left.SetInt(op == TvelOperator::kAnd ? (ai & bi) : (ai | bi));
      return true;
    }
    default:
      return false;
  }
}

// args points at the first argument on the stack, and the result replaces args[0]. Argument i
// converts to text in scratch_[i], and results are built in scratch_[3], so no argument's text is
// overwritten while the result is being built.
bool TvelSQLExpression2::Function(TvelOperator op, TvelValue* args, const TToken& token) {
  TvelValue& result = args[0];
  std::string& out = scratch_[3];
  std::string_view text;
  auto text_arg = [&](int i, std::string_view& view) {
    return ValueText(args[i], scratch_[i], view);
  };
  switch (op) {
    case TvelOperator::kNot: {
      if (result.IsNull()) return true;
      if (result.kind() == TvelValueKind::kBool) {
        result.SetBool(!result.AsBool());
        return true;
      }
      int32_t n;
      if (!ValueInt32(result, n)) return false;
      // A number gets the bitwise complement: not 0 gives -1.
      result.SetInt(~n);
      return true;
    }
    case TvelOperator::kIn: {
      if (!text_arg(0, text)) return false;
      out.assign("[");
      out.append(text);
      out.append("]");
      // Looks for the text in brackets inside token.list, case-folded: "b" matches a list
      // containing "[B]".
      result.SetBool(FindFolded(token.list, out) != std::string_view::npos);
      return true;
    }
    case TvelOperator::kLower:
    case TvelOperator::kUpper: {
      if (!text_arg(0, text)) return false;
      out.assign(text);
      for (char& c : out) {
        // Changes ASCII letters only.
        if (op == TvelOperator::kLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (op == TvelOperator::kUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kTrim: {
      if (!text_arg(0, text)) return false;
      while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
      while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
      out.assign(text);
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kLength:
      if (!text_arg(0, text)) return false;
      SetInteger(result, static_cast<int64_t>(text.size()));
      return true;
    case TvelOperator::kLeft:
    case TvelOperator::kRight: {
      int32_t count;
      if (!text_arg(0, text) || !ValueInt32(args[1], count)) return false;
      // A zero or negative count gives an empty text, and a count past the end gives the whole
      // text.
      size_t n = count <= 0 ? 0 : std::min(text.size(), static_cast<size_t>(count));
      out.assign(op == TvelOperator::kLeft ? text.substr(0, n) : text.substr(text.size() - n));
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kMid: {
      int32_t start, count;
      if (!text_arg(0, text) || !ValueInt32(args[1], start) || !ValueInt32(args[2], count))
        return false;
      // Start is 1-based, and starts below 1 read from the first byte without shortening count:
      // mid("abcdef", 2, 3) gives "bcd".
      size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
      out.clear();
      if (count > 0 && from < text.size())
        out.assign(text.substr(from, static_cast<size_t>(count)));
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kSubstrAfter:
    case TvelOperator::kSubstrBefore: {
      std::string_view sought;
      if (!text_arg(0, text) || !text_arg(1, sought)) return false;
      // An empty or missing search text gives an empty result.
      size_t at = sought.empty() ? std::string_view::npos : FindFolded(text, sought);
      out.clear();
      if (at != std::string_view::npos) {
        out.assign(op == TvelOperator::kSubstrAfter ? text.substr(at + sought.size())
                                                    : text.substr(0, at));
      }
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kReplace: {
      std::string_view old_text, new_text;
      if (!text_arg(0, text) || !text_arg(1, old_text) || !text_arg(2, new_text)) return false;
      ReplaceFolded(text, old_text, new_text, out);
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kSoundex:
      if (!text_arg(0, text)) return false;
      result.SetInt(Soundex(text));
      return true;
    case TvelOperator::kAsNumber: {
      if (!text_arg(0, text)) return false;
      double d;
      if (ParsePointNumber(text, d)) {
        result.SetDouble(d);
      } else {
        // Unparsable text becomes the integer 0.
        result.SetInt(0);
      }
      return true;
    }
    case TvelOperator::kIsNumeric: {
      if (!text_arg(0, text)) return false;
      double d;
      result.SetBool(ParsePointNumber(text, d));
      return true;
    }
    case TvelOperator::kFix: {
      int32_t decimals;
      if (!text_arg(0, text) || !ValueInt32(args[1], decimals)) return false;
      double d;
      // Numbers are used directly; other text is parsed, and text that does not parse is returned
      // unchanged. Decimals are clamped to 0..18.
      bool number = result.IsNumber() ? (d = result.AsDouble(), true) : ParsePointNumber(text, d);
      if (number) {
        out = FormatFixed(d, std::clamp(decimals, 0, 18));
      } else {
        out.assign(text);
      }
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kFormat: {
      std::string_view format;
      if (!text_arg(0, text) || !text_arg(1, format)) return false;
      // FormatValue always leaves usable text in out, so its return value needs no check.
      FormatValue(result, text, format, out);
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kSin:
    case TvelOperator::kCos:
    case TvelOperator::kSqr:
    case TvelOperator::kSqrt:
    case TvelOperator::kCeil:
    case TvelOperator::kFloor: {
      double d;
      if (!ValueDouble(result, d)) return false;
      switch (op) {
        case TvelOperator::kSin:
          return SetFinite(result, std::sin(d));
        case TvelOperator::kCos:
          return SetFinite(result, std::cos(d));
        case TvelOperator::kSqr:
          return SetFinite(result, d * d);
        case TvelOperator::kSqrt:
          if (d < 0) return false;
          return SetFinite(result, std::sqrt(d));
        default: {
          double r = op == TvelOperator::kCeil ? std::ceil(d) : std::floor(d);
          // Ceil and Floor yield an Int and fail outside the 32-bit range.
          if (!std::isfinite(r) || r < INT32_MIN || r > INT32_MAX) return false;
          result.SetInt(static_cast<int32_t>(r));
          return true;
        }
      }
    }
    case TvelOperator::kYear:
    case TvelOperator::kMonth:
    case TvelOperator::kDay: {
      if (!text_arg(0, text)) return false;
      // Reads the same fixed positions as ReadDateText, but without validating the date; an
      // unreadable part gives 0.
      size_t from = op == TvelOperator::kYear ? 0 : (op == TvelOperator::kMonth ? 5 : 8);
      size_t length = op == TvelOperator::kYear ? 4 : 2;
      int64_t n = 0;
      if (from >= text.size() || !ParseInteger(text.substr(from, length), n)) n = 0;
      result.SetInt(static_cast<int32_t>(n));
      return true;
    }
    case TvelOperator::kIsDate: {
      if (!text_arg(0, text)) return false;
      TvelDate date;
      result.SetBool(ReadDateText(text, date));
      return true;
    }
    case TvelOperator::kWeekNumber: {
      if (!text_arg(0, text)) return false;
      TvelDate date;
      // An invalid date gives week 0.
      result.SetInt(ReadDateText(text, date) ? WeekNumber(date) : 0);
      return true;
    }
    case TvelOperator::kDateAdd: {
      std::string_view interval;
      int32_t number;
      std::string_view date_text;
      if (!text_arg(0, interval) || !ValueInt32(args[1], number) || !text_arg(2, date_text))
        return false;
      // Arguments are interval, number, date. When reading or shifting fails, the original date
      // text is returned unchanged.
      out.assign(date_text);
      TvelDate date;
      if (ReadDateText(date_text, date) && AddToDate(interval, number, date)) {
        out = DateText(date);
      }
      result.SwapInText(out);
      return true;
    }
    case TvelOperator::kEaster: {
      int32_t year;
      if (!ValueInt32(result, year)) return false;
      TvelDate date;
      out.clear();
      // An invalid year gives an empty text.
      if (EasterSunday(year, date)) out = DateText(date);
      result.SwapInText(out);
      return true;
    }
    default:
      // An operator not handled here makes evaluation fail.
      return false;
  }
}

}  // namespace vexlode
