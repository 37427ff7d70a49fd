#include "script/value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/separators.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The upper bound is exclusive because 2^63 itself does not fit an int64_t, while -2^63 does;
// 9.3e18 fails the test.
bool FitsInt64(long double f) { return f >= -9223372036854775808.0L && f < 9223372036854775808.0L; }

void CheckLength(size_t length) {
  if (length > kMaxScriptString) throw ScriptRuntimeError(TextTooLongMessage());
}

// Both operands are converted first, so a text that is no number throws here. Two integers stay
// integer for +, - and * unless the result overflows; the maximum int64 + 1 falls through to long
// double and yields a number. / and ^ always go through long double: 7 / 2 gives 3.5.
Value Arith(Op op, const Value& a, const Value& b) {
  Value x = ToNumber(a);
  Value y = ToNumber(b);
  if (x.kind == Value::Kind::kInt && y.kind == Value::Kind::kInt && op != Op::kDiv &&
      op != Op::kPow) {
    int64_t r = 0;
    bool overflow = false;
    switch (op) {
      case Op::kAdd:
        overflow = __builtin_add_overflow(x.i, y.i, &r);
        break;
      case Op::kSub:
        overflow = __builtin_sub_overflow(x.i, y.i, &r);
        break;
      case Op::kMul:
        overflow = __builtin_mul_overflow(x.i, y.i, &r);
        break;
      default:
        break;
    }
    // On overflow `r` is discarded and the same operator is redone below in long double.
    if (!overflow) return Value::Int(r);
  }
  long double p = ToFloat(x);
  long double q = ToFloat(y);
  switch (op) {
    case Op::kAdd:
      return Value::Num(p + q);
    case Op::kSub:
      return Value::Num(p - q);
    case Op::kMul:
      return Value::Num(p * q);
    case Op::kDiv:
      if (q == 0) throw ScriptRuntimeError("Division by zero");
      return Value::Num(p / q);
    case Op::kPow:
      return Value::Num(std::pow(p, q));
    default:
      return Value();
  }
}

// The logical form is used only when at least one side is a truth value: True and 5 reads 5 as
// true and gives True, while 6 and 3 works on bits and gives 2.
Value IntegerOp(Op op, const Value& a, const Value& b) {
  if (op == Op::kAnd || op == Op::kOr || op == Op::kXor) {
    bool logical = (a.kind == Value::Kind::kBool || b.kind == Value::Kind::kBool);
    if (logical) {
      bool p = ToBool(a);
      bool q = ToBool(b);
      if (op == Op::kAnd) return Value::Bool(p && q);
      if (op == Op::kOr) return Value::Bool(p || q);
      return Value::Bool(p != q);
    }
  }
  int64_t p = ToInteger(a);
  int64_t q = ToInteger(b);
  switch (op) {
    case Op::kIntDiv:
    case Op::kMod:
      if (q == 0) throw ScriptRuntimeError("Division by zero");
      // Dividing the minimum int64 by -1 would overflow, so this case is done apart: the remainder
      // is 0 and the quotient is negated through uint64_t, which turns the minimum int64 into
      // itself.
      if (q == -1)
        return Value::Int(op == Op::kMod ? 0 : static_cast<int64_t>(0 - static_cast<uint64_t>(p)));
      // The quotient is truncated toward zero and the remainder takes the dividend's sign: -7 mod
      // 3 gives -1 and -7 div 2 gives -3.
      return Value::Int(op == Op::kMod ? p % q : p / q);
    case Op::kAnd:
      return Value::Int(p & q);
    case Op::kOr:
      return Value::Int(p | q);
    case Op::kXor:
      return Value::Int(p ^ q);
    case Op::kShl:
      // A shift count outside 0..63 gives 0. The shift is done on the unsigned value, so shr fills
      // with zeros: -8 shr 1 gives a large positive number.
      return Value::Int(q < 0 || q > 63 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(p) << q));
    case Op::kShr:
      return Value::Int(q < 0 || q > 63 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(p) >> q));
    default:
      return Value();
  }
}

}  // namespace

// Builds a normalized copy with '.' as the point, without a '+' sign and with 'e' as the exponent
// mark, because std::from_chars reads neither a leading '+' nor a locale separator.
bool ParseNumber(std::string_view text, Value& out) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  if (b == e) return false;
  std::string buf;
  buf.reserve(e - b);
  bool is_float = false;
  size_t i = b;
  if (text[i] == '+' || text[i] == '-') {
    if (text[i] == '-') buf.push_back('-');
    ++i;
  }
  size_t digits = 0;
  while (i < e && text[i] >= '0' && text[i] <= '9') buf.push_back(text[i++]), ++digits;
  if (i < e && (text[i] == '.' || text[i] == DecimalSeparator())) {
    is_float = true;
    buf.push_back('.');
    ++i;
    while (i < e && text[i] >= '0' && text[i] <= '9') buf.push_back(text[i++]), ++digits;
  }
  if (digits == 0) return false;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    is_float = true;
    buf.push_back('e');
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) buf.push_back(text[i++]);
    size_t exp_digits = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') buf.push_back(text[i++]), ++exp_digits;
    // An exponent mark needs digits: "1e" and "1e+" are not numbers.
    if (exp_digits == 0) return false;
  }
  if (i != e) return false;
  const char* first = buf.data();
  const char* last = buf.data() + buf.size();
  // The integer reading comes first; "9223372036854775808" is out of range for it and is read
  // below as a number instead.
  if (!is_float) {
    int64_t n = 0;
    auto r = std::from_chars(first, last, n);
    if (r.ec == std::errc() && r.ptr == last) {
      out = Value::Int(n);
      return true;
    }
  }
  long double f = 0;
  auto r = std::from_chars(first, last, f);
  if (r.ptr != last) return false;
  // A result out of range becomes infinity with the sign of the text.
  if (r.ec == std::errc::result_out_of_range) {
    f = buf[0] == '-' ? -std::numeric_limits<long double>::infinity()
                      : std::numeric_limits<long double>::infinity();
  } else if (r.ec != std::errc()) {
    return false;
  }
  out = Value::Num(f);
  return true;
}

// Appends rather than returns, so a join writes both sides into one buffer.
void AppendText(const Value& v, std::string& out) {
  switch (v.kind) {
    case Value::Kind::kEmpty:
      return;
    case Value::Kind::kBool:
      out.append(v.b ? "True" : "False");
      return;
    case Value::Kind::kInt: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.i);
      out.append(buf, r.ptr);
      return;
    }
    case Value::Kind::kNum: {
      if (std::isnan(v.f)) {
        out.append("NAN");
        return;
      }
      if (std::isinf(v.f)) {
        out.append(v.f < 0 ? "-INF" : "INF");
        return;
      }
      char buf[64];
      // Fifteen significant digits in general form: 0.1 + 0.2 prints as "0.3" and 1e20 as "1e+20".
      auto r = std::to_chars(buf, buf + sizeof buf, v.f, std::chars_format::general, 15);
      size_t start = out.size();
      out.append(buf, r.ptr);
      char sep = DecimalSeparator();
      // Only the characters just appended are scanned, so text already in `out` keeps its points.
      if (sep != '.') {
        for (size_t k = start; k < out.size(); ++k) {
          if (out[k] == '.') out[k] = sep;
        }
      }
      return;
    }
    case Value::Kind::kStr:
      out.append(v.s);
      return;
  }
}

std::string ToText(const Value& v) {
  if (v.kind == Value::Kind::kStr) return v.s;
  std::string out;
  AppendText(v, out);
  return out;
}

// An empty text counts as 0. The error message shows at most 40 characters of the text, followed
// by "...".
Value ToNumber(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kEmpty:
      return Value::Int(0);
    case Value::Kind::kBool:
      return Value::Int(v.b ? 1 : 0);
    case Value::Kind::kInt:
    case Value::Kind::kNum:
      return v;
    case Value::Kind::kStr: {
      Value out;
      if (v.s.empty()) return Value::Int(0);
      if (!ParseNumber(v.s, out)) {
        std::string shown = v.s.size() > 40 ? v.s.substr(0, 40) + "..." : v.s;
        throw ScriptRuntimeError("'" + shown + "' is not a number");
      }
      return out;
    }
  }
  return Value::Int(0);
}

long double ToFloat(const Value& v) {
  if (v.kind == Value::Kind::kNum) return v.f;
  if (v.kind == Value::Kind::kInt) return static_cast<long double>(v.i);
  Value n = ToNumber(v);
  return n.kind == Value::Kind::kNum ? n.f : static_cast<long double>(n.i);
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and values beyond the int64 range
// throw.
int64_t ToInteger(const Value& v) {
  if (v.kind == Value::Kind::kInt) return v.i;
  Value n = ToNumber(v);
  if (n.kind == Value::Kind::kInt) return n.i;
  long double t = std::trunc(n.f);
  if (std::isnan(t) || !FitsInt64(t)) throw ScriptRuntimeError("Number out of integer range");
  return static_cast<int64_t>(t);
}

bool ToBool(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kEmpty:
      return false;
    case Value::Kind::kBool:
      return v.b;
    case Value::Kind::kInt:
      return v.i != 0;
    case Value::Kind::kNum:
      return v.f != 0;
    case Value::Kind::kStr:
      if (EqualsIgnoreCase(v.s, "true")) return true;
      if (EqualsIgnoreCase(v.s, "false") || v.s.empty()) return false;
      // Any other text must read as a number or ToFloat throws: "0.0" is false and "abc" is an
      // error.
      return ToFloat(v) != 0;
  }
  return false;
}

Value Coerce(const Value& v, VarType type) {
  switch (type) {
    case VarType::kVariant:
      return v;
    case VarType::kString:
      if (v.kind == Value::Kind::kStr) return v;
      return Value::Str(ToText(v));
    case VarType::kInteger:
      return Value::Int(ToInteger(v));
    case VarType::kNumber:
      return Value::Num(ToFloat(v));
    case VarType::kBoolean:
      return Value::Bool(ToBool(v));
  }
  return v;
}

Value InitialValue(VarType type) {
  switch (type) {
    case VarType::kVariant:
      return Value();
    case VarType::kString:
      return Value::Str(std::string());
    case VarType::kInteger:
      return Value::Int(0);
    case VarType::kNumber:
      return Value::Num(0);
    case VarType::kBoolean:
      return Value::Bool(false);
  }
  return Value();
}

// Mixed text and number compare as numbers only when the text parses and the other side is not
// empty: "10" against 9 gives 1, and "abc" against 9 compares "abc" with "9" as texts.
int Compare(const Value& a, const Value& b) {
  bool a_text = a.kind == Value::Kind::kStr;
  bool b_text = b.kind == Value::Kind::kStr;
  if (a_text && b_text) return a.s.compare(b.s) < 0 ? -1 : (a.s == b.s ? 0 : 1);
  if (a_text || b_text) {
    // Empty against text compares as texts: an unset variable equals "".
    const Value& text = a_text ? a : b;
    const Value& other = a_text ? b : a;
    Value n;
    if (other.kind == Value::Kind::kEmpty || !ParseNumber(text.s, n)) {
      std::string x = ToText(a);
      std::string y = ToText(b);
      return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    }
  }
  Value x = ToNumber(a);
  Value y = ToNumber(b);
  // Two integers compare exactly here, without the conversion to long double.
  if (x.kind == Value::Kind::kInt && y.kind == Value::Kind::kInt) {
    return x.i < y.i ? -1 : (x.i == y.i ? 0 : 1);
  }
  long double p = ToFloat(x);
  long double q = ToFloat(y);
  return p < q ? -1 : (p == q ? 0 : 1);
}

Value BinaryOp(Op op, const Value& a, const Value& b) {
  switch (op) {
    case Op::kAdd:
      // A text on either side turns + into a join: "1" + 2 gives "12", while 1 + 2 gives 3.
      if (a.kind == Value::Kind::kStr || b.kind == Value::Kind::kStr) {
        return BinaryOp(Op::kConcat, a, b);
      }
      return Arith(op, a, b);
    case Op::kConcat: {
      Value r;
      r.kind = Value::Kind::kStr;
      AppendText(a, r.s);
      AppendText(b, r.s);
      CheckLength(r.s.size());
      return r;
    }
    case Op::kSub:
    case Op::kMul:
    case Op::kDiv:
    case Op::kPow:
      return Arith(op, a, b);
    case Op::kIntDiv:
    case Op::kMod:
    case Op::kAnd:
    case Op::kOr:
    case Op::kXor:
    case Op::kShl:
    case Op::kShr:
      return IntegerOp(op, a, b);
    case Op::kEq:
      return Value::Bool(Compare(a, b) == 0);
    case Op::kNe:
      return Value::Bool(Compare(a, b) != 0);
    case Op::kLt:
      return Value::Bool(Compare(a, b) < 0);
    case Op::kLe:
      return Value::Bool(Compare(a, b) <= 0);
    case Op::kGt:
      return Value::Bool(Compare(a, b) > 0);
    case Op::kGe:
      return Value::Bool(Compare(a, b) >= 0);
  }
  return Value();
}

Value Negate(const Value& a) {
  Value n = ToNumber(a);
  // Negating the minimum int64 would overflow, so that one value becomes a number.
  if (n.kind == Value::Kind::kInt && n.i != std::numeric_limits<int64_t>::min()) {
    return Value::Int(-n.i);
  }
  return Value::Num(-ToFloat(n));
}

Value Not(const Value& a) {
  // An empty value holds b == false, so not of an empty value gives True.
  if (a.kind == Value::Kind::kBool || a.kind == Value::Kind::kEmpty) return Value::Bool(!a.b);
  if (a.kind == Value::Kind::kStr) {
    if (EqualsIgnoreCase(a.s, "true") || EqualsIgnoreCase(a.s, "false")) {
      return Value::Bool(!ToBool(a));
    }
  }
  // Anything else is complemented bit by bit: not 0 gives -1 and not "5" gives -6.
  return Value::Int(~ToInteger(a));
}

}  // namespace vexlode
