// The one value type of both script languages, and the conversions and operators on it.
//
// Script variables are dynamically typed: a value is empty, a truth value, a 64-bit integer, an
// extended-precision number or a text. Declared types only choose a variable's starting value and
// the conversion applied when it is assigned. The rules here are shared by the Pascal-like and the
// Basic-like syntax so that a routine means the same in either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"

namespace vexlode {

// A failure while a script runs. The interpreter fills in where it happened; helpers that do not
// know leave line 0.
class ScriptRuntimeError : public VexlodeError {
 public:
  explicit ScriptRuntimeError(const std::string& message, int line = 0, int column = 0)
      : VexlodeError(message), line(line), column(column) {}
  int line;
  int column;
};

// Longest text a script may build; stops a doubling loop long before memory runs out.
inline constexpr size_t kMaxScriptString = size_t{64} << 20;
inline std::string TextTooLongMessage() {
  return "Text too long: a text in a script holds at most " + std::to_string(kMaxScriptString) +
         " characters";
}

enum class VarType : uint8_t { kVariant, kString, kInteger, kNumber, kBoolean };

struct Value {
  enum class Kind : uint8_t { kEmpty, kBool, kInt, kNum, kStr };

  Value() = default;
  static Value Bool(bool b) {
    Value v;
    v.kind = Kind::kBool;
    v.b = b;
    return v;
  }
  static Value Int(int64_t i) {
    Value v;
    v.kind = Kind::kInt;
    v.i = i;
    return v;
  }
  static Value Num(long double f) {
    Value v;
    v.kind = Kind::kNum;
    v.f = f;
    return v;
  }
  static Value Str(std::string_view s) {
    Value v;
    v.kind = Kind::kStr;
    v.s.assign(s);
    return v;
  }
  static Value Str(std::string&& s) {
    Value v;
    v.kind = Kind::kStr;
    v.s = std::move(s);
    return v;
  }
  // Makes this value the text `s`, reusing the text buffer it already holds.
  void SetStr(std::string_view text) {
    kind = Kind::kStr;
    s.assign(text);
  }

  bool IsNumeric() const { return kind != Kind::kStr; }

  Kind kind = Kind::kEmpty;
  bool b = false;
  int64_t i = 0;
  long double f = 0;
  std::string s;
};

// Reads a number from text: blanks around it, an optional sign, digits with the point or the
// current decimal separator, an optional exponent. An integer when there is neither fraction nor
// exponent and it fits 64 bits. False when the text is not a number.
bool ParseNumber(std::string_view text, Value& out);

// Text form: integers in decimal, numbers with up to 15 significant digits and the current decimal
// separator, truth values "True" and "False", empty as "".
std::string ToText(const Value& v);
void AppendText(const Value& v, std::string& out);
// Numeric view: empty is 0, a truth value 1 or 0, a text must read as a number (else the error
// "'x' is not a number").
Value ToNumber(const Value& v);
long double ToFloat(const Value& v);
// Integer view; numbers are truncated and must fit 64 bits.
int64_t ToInteger(const Value& v);
// Truth view: numbers are true when not 0, texts "True"/"False" in any case or numbers.
bool ToBool(const Value& v);
// Converts for storage into a variable of a declared type.
Value Coerce(const Value& v, VarType type);
Value InitialValue(VarType type);

enum class Op : uint8_t {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kIntDiv,
  kMod,
  kPow,
  kConcat,
  kEq,
  kNe,
  kLt,
  kLe,
  kGt,
  kGe,
  kAnd,
  kOr,
  kXor,
  kShl,
  kShr,
};

// `+` joins when either side is a text; `&` always joins. Arithmetic on two integers stays integer
// unless it overflows; `/` always gives a number. `and`, `or`, `xor` are logical on truth values
// and bitwise on integers.
Value BinaryOp(Op op, const Value& a, const Value& b);
Value Negate(const Value& a);
Value Not(const Value& a);
// Texts compare byte by byte; a text against a number compares as numbers when the text reads as
// one, else as texts. Returns <0, 0, >0.
int Compare(const Value& a, const Value& b);

}  // namespace vexlode
