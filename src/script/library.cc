/*
 * Provides the built-in functions of both script syntaxes, the tables that name them, and the date
 * and number formatting they share. Each function takes the interpreter, an array of argument
 * pointers and their count; it converts arguments through the small helpers and returns a new
 * Value. FindBuiltin searches the syntax's own table before the shared one, so names such as sqr
 * and int mean different things in each syntax. Text functions that can grow a result check its
 * length with CheckCount before building it. Dates are day numbers with the time of day as
 * fraction, read through Split.
 */
#include "script/library.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "script/interpreter.h"
#include "util/civil_date.h"
#include "util/separators.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

using Args = const Value* const*;

// Convert the k-th argument to text, integer or float; functions with optional arguments test the
// count before reading them.
std::string S(Args a, int k) { return ToText(*a[k]); }
int64_t I(Args a, int k) { return ToInteger(*a[k]); }
long double F(Args a, int k) { return ToFloat(*a[k]); }

// A text argument without copying it when it already is a text.
std::string_view SV(Args a, int k, std::string& holder) {
  // A text argument is returned as a view with no copy. Any other kind is converted into `holder`,
  // which must outlive the returned view.
  if (a[k]->kind == Value::Kind::kStr) return a[k]->s;
  holder = ToText(*a[k]);
  return holder;
}

void CheckCount(int64_t n) {
  // Rejects a result length above kMaxScriptString before any memory is taken for it.
  if (n > static_cast<int64_t>(kMaxScriptString)) throw ScriptRuntimeError(TextTooLongMessage());
}

// A whole number as an integer when it fits, else as a number.
Value Whole(long double f) {
  // The bounds sit just inside the int64_t range, so the cast is defined. Example: Trunc(3.7)
  // gives the integer 3, while Trunc(1e19) or a NaN stays a float.
  if (std::isfinite(f) && f >= -9.2e18L && f <= 9.2e18L) return Value::Int(static_cast<int64_t>(f));
  return Value::Num(f);
}

// std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
long double RoundHalfAway(long double f) { return std::round(f); }

// Copy(s, index, count) with 1-based index: positions outside the text give nothing.
Value SubText(std::string_view s, int64_t index, int64_t count) {
  // An index below 1 is moved to 1 without shortening the count, so Copy("abcdef", 0, 2) gives
  // "ab". The count is cut at the end: Copy("abc", 2, 10) gives "bc".
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<int64_t>(s.size())) return Value::Str(std::string());
  size_t from = static_cast<size_t>(index - 1);
  size_t n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(s.size() - from)));
  return Value::Str(s.substr(from, n));
}

int64_t Find(std::string_view sub, std::string_view s, int64_t from) {
  // Returns the 1-based position, or 0 when not found, when `sub` is empty, or when `from` lies
  // outside the text. Example: Find("c", "abc", 1) gives 3.
  if (sub.empty() || from < 1 || from > static_cast<int64_t>(s.size())) return 0;
  size_t p = s.find(sub, static_cast<size_t>(from - 1));
  return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

// Every byte up to the space is trimmed, control characters included; bytes above 127 are kept.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view s, bool left, bool right) {
  size_t b = 0;
  size_t e = s.size();
  if (left) {
    while (b < e && IsTrimmed(s[b])) ++b;
  }
  if (right) {
    while (e > b && IsTrimmed(s[e - 1])) --e;
  }
  return s.substr(b, e - b);
}

// ---- texts

Value FnLength(Interpreter&, Args a, int) {
  std::string h;
  return Value::Int(static_cast<int64_t>(SV(a, 0, h).size()));
}
Value FnCopy(Interpreter&, Args a, int) {
  std::string h;
  return SubText(SV(a, 0, h), I(a, 1), I(a, 2));
}
Value FnMid(Interpreter&, Args a, int n) {
  std::string h;
  std::string_view s = SV(a, 0, h);
  // Without a count, the text's length is always enough to reach its end.
  return SubText(s, I(a, 1), n > 2 ? I(a, 2) : static_cast<int64_t>(s.size()));
}
Value FnLeft(Interpreter&, Args a, int) {
  std::string h;
  return SubText(SV(a, 0, h), 1, I(a, 1));
}
Value FnRight(Interpreter&, Args a, int) {
  std::string h;
  std::string_view s = SV(a, 0, h);
  int64_t n = I(a, 1);
  if (n <= 0) return Value::Str(std::string());
  // A count at or above the length returns the whole text, and a count of zero or less returns an
  // empty one.
  if (n >= static_cast<int64_t>(s.size())) return Value::Str(s);
  return Value::Str(s.substr(s.size() - static_cast<size_t>(n)));
}
Value FnPos(Interpreter&, Args a, int) {
  std::string h1, h2;
  return Value::Int(Find(SV(a, 0, h1), SV(a, 1, h2), 1));
}
Value FnPosEx(Interpreter&, Args a, int n) {
  std::string h1, h2;
  return Value::Int(Find(SV(a, 0, h1), SV(a, 1, h2), n > 2 ? I(a, 2) : 1));
}
// InStr([start,] text, part), the Basic order of arguments.
Value FnInStr(Interpreter&, Args a, int n) {
  std::string h1, h2;
  // With three arguments the start position comes first. An empty part gives the start itself
  // while it lies within the text: InStr(2, "abc", "") gives 2, and InStr(5, "abc", "") gives 0.
  int64_t start = n == 3 ? I(a, 0) : 1;
  std::string_view s = SV(a, n == 3 ? 1 : 0, h1);
  std::string_view sub = SV(a, n == 3 ? 2 : 1, h2);
  if (sub.empty()) return Value::Int(start <= static_cast<int64_t>(s.size()) ? start : 0);
  return Value::Int(Find(sub, s, start));
}
Value FnUpper(Interpreter&, Args a, int) {
  std::string h;
  return Value::Str(UpperCase(SV(a, 0, h)));
}
Value FnLower(Interpreter&, Args a, int) {
  std::string h;
  return Value::Str(LowerCase(SV(a, 0, h)));
}
Value FnTrim(Interpreter&, Args a, int) {
  std::string h;
  return Value::Str(TrimView(SV(a, 0, h), true, true));
}
Value FnTrimLeft(Interpreter&, Args a, int) {
  std::string h;
  return Value::Str(TrimView(SV(a, 0, h), true, false));
}
Value FnTrimRight(Interpreter&, Args a, int) {
  std::string h;
  return Value::Str(TrimView(SV(a, 0, h), false, true));
}
Value FnReplace(Interpreter&, Args a, int) {
  std::string s = S(a, 0);
  std::string find = S(a, 1);
  std::string replacement = S(a, 2);
  // Only a growing replacement can exceed the limit, so only that case counts the non-overlapping
  // matches first. Example: 10 characters with three matches of "a" replaced by "xyz" give 10 + 3
  // × 2 = 16.
  if (!find.empty() && replacement.size() > find.size()) {
    // Bound the result before building it.
    size_t count = 0;
    for (size_t p = s.find(find); p != std::string::npos; p = s.find(find, p + find.size())) {
      ++count;
    }
    CheckCount(static_cast<int64_t>(s.size() + count * (replacement.size() - find.size())));
  }
  ReplaceAll(s, find, replacement);
  return Value::Str(std::move(s));
}
Value FnStringOfChar(Interpreter&, Args a, int) {
  std::string c = S(a, 0);
  int64_t n = I(a, 1);
  // Only the first character of the text is repeated.
  if (n <= 0 || c.empty()) return Value::Str(std::string());
  CheckCount(n);
  return Value::Str(std::string(static_cast<size_t>(n), c[0]));
}
Value FnSpace(Interpreter&, Args a, int) {
  int64_t n = I(a, 0);
  if (n <= 0) return Value::Str(std::string());
  CheckCount(n);
  return Value::Str(std::string(static_cast<size_t>(n), ' '));
}
Value FnChr(Interpreter&, Args a, int) {
  int64_t n = I(a, 0);
  // Codes run from 0 to 255, one byte each.
  if (n < 0 || n > 255) throw ScriptRuntimeError("Character code out of range");
  return Value::Str(std::string(1, static_cast<char>(n)));
}
Value FnOrd(Interpreter&, Args a, int) {
  std::string h;
  std::string_view s = SV(a, 0, h);
  if (s.empty()) return Value::Int(0);
  // The byte is read unsigned, so the result is 0 to 255, and an empty text gives 0.
  return Value::Int(static_cast<unsigned char>(s[0]));
}
Value FnProperCase(Interpreter&, Args a, int) {
  std::string s = S(a, 0);
  ProperCase(s);
  return Value::Str(std::move(s));
}
Value Pad(Args a, int n, bool left) {
  std::string s = S(a, 0);
  int64_t width = I(a, 1);
  std::string fill = n > 2 ? S(a, 2) : std::string(" ");
  // A width at or below the length, or an empty fill, returns the text unchanged; only the fill's
  // first character is used.
  if (width <= static_cast<int64_t>(s.size()) || fill.empty()) return Value::Str(std::move(s));
  // Checked before the cast to int below, so the width then fits.
  CheckCount(width);
  if (left) {
    PadLeft(s, fill[0], static_cast<int>(width));
  } else {
    PadRight(s, fill[0], static_cast<int>(width));
  }
  return Value::Str(std::move(s));
}
Value FnPadLeft(Interpreter&, Args a, int n) { return Pad(a, n, true); }
Value FnPadRight(Interpreter&, Args a, int n) { return Pad(a, n, false); }
Value FnReverse(Interpreter&, Args a, int) {
  std::string s = S(a, 0);
  return Value::Str(std::string(s.rbegin(), s.rend()));
}
// Delete(var s, index, count): the text without count characters from index.
Value FnDelete(Interpreter&, Args a, int) {
  // Returns the shortened text; the interpreter writes it back to the variable because the table
  // entry names argument 0. A count past the end is cut off by erase, and an index outside the
  // text changes nothing.
  std::string s = S(a, 0);
  int64_t index = I(a, 1);
  int64_t count = I(a, 2);
  if (index >= 1 && index <= static_cast<int64_t>(s.size()) && count > 0) {
    s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
  }
  return Value::Str(std::move(s));
}
// Insert(part, var s, index): the text with part put in before index.
Value FnInsert(Interpreter&, Args a, int) {
  std::string part = S(a, 0);
  std::string s = S(a, 1);
  int64_t index = I(a, 2);
  // The index is clamped to 1 through length + 1, so a position past the end appends the part.
  if (index < 1) index = 1;
  if (index > static_cast<int64_t>(s.size())) index = static_cast<int64_t>(s.size()) + 1;
  CheckCount(static_cast<int64_t>(s.size() + part.size()));
  s.insert(static_cast<size_t>(index - 1), part);
  return Value::Str(std::move(s));
}
Value FnInc(Interpreter&, Args a, int n) {
  // Steps by 1 unless a second argument is given; the result is written back to the variable, as
  // the table entry names argument 0.
  return BinaryOp(Op::kAdd, ToNumber(*a[0]), n > 1 ? ToNumber(*a[1]) : Value::Int(1));
}
Value FnDec(Interpreter&, Args a, int n) {
  return BinaryOp(Op::kSub, ToNumber(*a[0]), n > 1 ? ToNumber(*a[1]) : Value::Int(1));
}

// ---- conversions

Value FnText(Interpreter&, Args a, int) { return Value::Str(S(a, 0)); }
Value FnIntToStr(Interpreter&, Args a, int) { return Value::Str(ToText(Value::Int(I(a, 0)))); }
Value FnStrToInt(Interpreter&, Args a, int) {
  Value v;
  // The text must parse as an integer: "3.5" is an error here.
  if (!ParseNumber(S(a, 0), v) || v.kind != Value::Kind::kInt) {
    throw ScriptRuntimeError("'" + S(a, 0) + "' is not a valid integer");
  }
  return v;
}
Value FnStrToIntDef(Interpreter&, Args a, int) {
  Value v;
  // On failure the default comes back converted to an integer.
  if (!ParseNumber(S(a, 0), v) || v.kind != Value::Kind::kInt) return Value::Int(I(a, 1));
  return v;
}
Value FnStrToFloat(Interpreter&, Args a, int) {
  Value v;
  if (!ParseNumber(S(a, 0), v)) throw ScriptRuntimeError("'" + S(a, 0) + "' is not a valid number");
  // Integers are accepted too and returned as floats.
  return Value::Num(ToFloat(v));
}
Value FnStrToFloatDef(Interpreter&, Args a, int) {
  Value v;
  if (!ParseNumber(S(a, 0), v)) return Value::Num(F(a, 1));
  return Value::Num(ToFloat(v));
}
Value FnFloatToStr(Interpreter&, Args a, int) { return Value::Str(ToText(Value::Num(F(a, 0)))); }
Value FnCInt(Interpreter&, Args a, int) {
  // Rounds halves away from zero before the range check, so CInt(2.5) gives 3.
  long double r = RoundHalfAway(F(a, 0));
  if (!std::isfinite(r) || r < -9.2e18L || r > 9.2e18L) {
    throw ScriptRuntimeError("Number out of integer range");
  }
  return Value::Int(static_cast<int64_t>(r));
}
Value FnCDbl(Interpreter&, Args a, int) { return Value::Num(F(a, 0)); }
// Val: the number at the start of the text, 0 when there is none.
Value FnVal(Interpreter&, Args a, int) {
  // Keeps the longest prefix that parses, after leading blanks. Up to two failing characters in a
  // row are tolerated between parsable prefixes. Example: for "12abc", "12" parses and the scan
  // stops at the third failure, giving 12; a text with no number gives 0.
  std::string s = S(a, 0);
  std::string_view t = TrimView(s, true, false);
  size_t end = 0;
  Value best = Value::Int(0);
  for (size_t k = 1; k <= t.size(); ++k) {
    Value v;
    if (ParseNumber(t.substr(0, k), v)) {
      best = v;
      end = k;
    } else if (k > end + 2) {
      break;
    }
  }
  return best;
}
Value FnIsNumeric(Interpreter&, Args a, int) {
  // A value that is not text counts as numeric unless it is empty.
  if (a[0]->kind != Value::Kind::kStr) return Value::Bool(a[0]->kind != Value::Kind::kEmpty);
  Value v;
  return Value::Bool(ParseNumber(a[0]->s, v));
}
Value FnIntToHex(Interpreter&, Args a, int n) {
  // Negative values show their 64-bit pattern: -1 gives FFFFFFFFFFFFFFFF. The digit count pads
  // with zeros up to at most 16: IntToHex(255, 4) gives "00FF".
  uint64_t v = static_cast<uint64_t>(I(a, 0));
  int64_t digits = n > 1 ? I(a, 1) : 1;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s = UpperCase(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  if (digits > 16) digits = 16;
  if (static_cast<int64_t>(s.size()) < digits)
    s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return Value::Str(std::move(s));
}
Value FnFormatFloat(Interpreter&, Args a, int) {
  return Value::Str(FormatFloatMask(S(a, 0), F(a, 1)));
}
// The same as FormatFloat with the arguments swapped: the value comes first, then the mask.
Value FnFormatBasic(Interpreter&, Args a, int) {
  return Value::Str(FormatFloatMask(S(a, 1), F(a, 0)));
}
Value FnFormatNumber(Interpreter&, Args a, int n) {
  // Builds a grouping mask with 0 to 18 decimals, 2 by default. With the default, 1234.5 gives
  // 1,234.50, written with the current thousand and decimal separators.
  int64_t decimals = n > 1 ? I(a, 1) : 2;
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  std::string mask = "#,##0";
  if (decimals > 0) mask += "." + std::string(static_cast<size_t>(decimals), '0');
  return Value::Str(FormatFloatMask(mask, F(a, 0)));
}

// ---- mathematics

Value FnAbs(Interpreter&, Args a, int) {
  Value v = ToNumber(*a[0]);
  // INT64_MIN has no positive integer counterpart, so it, like any float, goes through fabs.
  if (v.kind == Value::Kind::kInt && v.i != INT64_MIN) return Value::Int(v.i < 0 ? -v.i : v.i);
  return Value::Num(std::fabs(ToFloat(v)));
}
Value FnRound(Interpreter&, Args a, int n) {
  long double x = F(a, 0);
  if (n > 1) {
    int64_t d = I(a, 1);
    if (d < 0) d = 0;
    if (d > 18) d = 18;
    // Rounds on the scaled value: Round(1.25, 1) scales to 12.5, rounds to 13 and gives 1.3.
    // Without the digits argument the result goes through Whole.
    long double scale = std::pow(10.0L, static_cast<long double>(d));
    return Value::Num(RoundHalfAway(x * scale) / scale);
  }
  return Whole(RoundHalfAway(x));
}
Value FnTrunc(Interpreter&, Args a, int) { return Whole(std::trunc(F(a, 0))); }
Value FnFloor(Interpreter&, Args a, int) { return Whole(std::floor(F(a, 0))); }
Value FnCeil(Interpreter&, Args a, int) { return Whole(std::ceil(F(a, 0))); }
Value FnFrac(Interpreter&, Args a, int) {
  long double x = F(a, 0);
  // Keeps the sign: Frac(-1.25) gives -0.25.
  return Value::Num(x - std::trunc(x));
}
Value FnSqrt(Interpreter&, Args a, int) { return Value::Num(std::sqrt(F(a, 0))); }
// Multiplies through BinaryOp, so an integer squared stays an integer.
Value FnSquare(Interpreter&, Args a, int) { return BinaryOp(Op::kMul, *a[0], *a[0]); }
Value FnExp(Interpreter&, Args a, int) { return Value::Num(std::exp(F(a, 0))); }
Value FnLn(Interpreter&, Args a, int) { return Value::Num(std::log(F(a, 0))); }
Value FnLog10(Interpreter&, Args a, int) { return Value::Num(std::log10(F(a, 0))); }
Value FnPower(Interpreter&, Args a, int) { return Value::Num(std::pow(F(a, 0), F(a, 1))); }
// On a tie the first argument is returned.
Value FnMin(Interpreter&, Args a, int) { return Compare(*a[0], *a[1]) <= 0 ? *a[0] : *a[1]; }
Value FnMax(Interpreter&, Args a, int) { return Compare(*a[0], *a[1]) >= 0 ? *a[0] : *a[1]; }
Value FnSin(Interpreter&, Args a, int) { return Value::Num(std::sin(F(a, 0))); }
Value FnCos(Interpreter&, Args a, int) { return Value::Num(std::cos(F(a, 0))); }
Value FnTan(Interpreter&, Args a, int) { return Value::Num(std::tan(F(a, 0))); }
Value FnArcTan(Interpreter&, Args a, int) { return Value::Num(std::atan(F(a, 0))); }
Value FnPi(Interpreter&, Args, int) { return Value::Num(3.14159265358979323846264338327950288L); }
Value FnSign(Interpreter&, Args a, int) {
  long double x = F(a, 0);
  // Returns an integer -1, 0 or 1; a NaN gives 0.
  return Value::Int(x > 0 ? 1 : (x < 0 ? -1 : 0));
}

// ---- dates

const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// The parts of a date value, as Split produces them for the date functions and FormatDateTime.
struct DateParts {
  int64_t year, month, day, hour, minute, second, weekday;  // weekday 1 = Sunday
};

// Values that are not finite, or beyond three million days, are rejected. Seconds are rounded to
// the nearest whole one, and a day that rounds up to 86400 rolls over: 0.99999 days gives
// 86399.136 seconds, which rounds to 86399, but 0.999999 days rounds to 86400 and becomes 00:00:00
// of the next day.
DateParts Split(long double dt) {
  if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6L) throw ScriptRuntimeError("Invalid date");
  long double days = std::floor(dt);
  int64_t seconds = static_cast<int64_t>(std::llround((dt - days) * 86400.0L));
  int64_t day_number = static_cast<int64_t>(days);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day_number;
  }
  DateParts p{};
  CivilFromDays(day_number + kEpochOffset, p.year, p.month, p.day);
  p.hour = seconds / 3600;
  p.minute = seconds / 60 % 60;
  p.second = seconds % 60;
  // 1899-12-30 was a Saturday.
  p.weekday = ((day_number % 7) + 7 + 6) % 7 + 1;
  return p;
}

// The current local time as a date value: whole days from EncodeDate plus the time of day as a
// fraction, e.g. 18:00 adds 0.75.
long double NowLocal() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<long double>(EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) +
         (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0L;
}

// Drops the time of day, leaving midnight.
Value FnDate(Interpreter&, Args, int) { return Value::Num(std::floor(NowLocal())); }
Value FnNow(Interpreter&, Args, int) { return Value::Num(NowLocal()); }
Value FnEncodeDate(Interpreter&, Args a, int) {
  return Value::Num(EncodeDate(I(a, 0), I(a, 1), I(a, 2)));
}
Value FnYear(Interpreter&, Args a, int) { return Value::Int(Split(F(a, 0)).year); }
Value FnMonth(Interpreter&, Args a, int) { return Value::Int(Split(F(a, 0)).month); }
Value FnDay(Interpreter&, Args a, int) { return Value::Int(Split(F(a, 0)).day); }
Value FnDayOfWeek(Interpreter&, Args a, int) { return Value::Int(Split(F(a, 0)).weekday); }
Value FnFormatDateTime(Interpreter&, Args a, int) {
  return Value::Str(FormatDateTime(S(a, 0), F(a, 1)));
}
Value FnDateToStr(Interpreter&, Args a, int) {
  return Value::Str(FormatDateTime("yyyy-mm-dd", F(a, 0)));
}

// ---- TMyLibrary

Value FnGetLine(Interpreter& in, Args a, int) {
  return Value::Str(in.environment().GetLine(I(a, 0)));
}
Value FnGetReportLine(Interpreter& in, Args a, int) {
  return Value::Str(in.environment().GetReportLine(I(a, 0)));
}
Value FnGetToken(Interpreter& in, Args a, int) {
  return Value::Str(in.environment().GetToken(I(a, 0)));
}
Value FnGetFieldByName(Interpreter& in, Args a, int) {
  return Value::Str(in.environment().GetFieldByName(S(a, 0)));
}
Value FnGetField(Interpreter& in, Args a, int) {
  return Value::Str(in.environment().GetField(I(a, 0), I(a, 1), I(a, 2)));
}

// Names are matched in lower case; aliases for the two syntaxes point to the same function. The
// trailing index on delete, insert, inc and dec names the argument whose variable receives the
// result.
const Builtin kShared[] = {
    {"length", 1, 1, FnLength},
    {"len", 1, 1, FnLength},
    {"copy", 3, 3, FnCopy},
    {"mid", 2, 3, FnMid},
    {"mid$", 2, 3, FnMid},
    {"left", 2, 2, FnLeft},
    {"left$", 2, 2, FnLeft},
    {"right", 2, 2, FnRight},
    {"right$", 2, 2, FnRight},
    {"pos", 2, 2, FnPos},
    {"posex", 2, 3, FnPosEx},
    {"instr", 2, 3, FnInStr},
    {"uppercase", 1, 1, FnUpper},
    {"lowercase", 1, 1, FnLower},
    {"ucase", 1, 1, FnUpper},
    {"lcase", 1, 1, FnLower},
    {"upper", 1, 1, FnUpper},
    {"lower", 1, 1, FnLower},
    {"trim", 1, 1, FnTrim},
    {"trimleft", 1, 1, FnTrimLeft},
    {"trimright", 1, 1, FnTrimRight},
    {"ltrim", 1, 1, FnTrimLeft},
    {"rtrim", 1, 1, FnTrimRight},
    {"replace", 3, 3, FnReplace},
    {"stringreplace", 3, 3, FnReplace},
    {"stringofchar", 2, 2, FnStringOfChar},
    {"space", 1, 1, FnSpace},
    {"chr", 1, 1, FnChr},
    {"chr$", 1, 1, FnChr},
    {"ord", 1, 1, FnOrd},
    {"asc", 1, 1, FnOrd},
    {"propercase", 1, 1, FnProperCase},
    {"padleft", 2, 3, FnPadLeft},
    {"padright", 2, 3, FnPadRight},
    {"reversestring", 1, 1, FnReverse},
    {"strreverse", 1, 1, FnReverse},
    {"delete", 3, 3, FnDelete, 0},
    {"insert", 3, 3, FnInsert, 1},
    {"inc", 1, 2, FnInc, 0},
    {"dec", 1, 2, FnDec, 0},
    {"inttostr", 1, 1, FnIntToStr},
    {"strtoint", 1, 1, FnStrToInt},
    {"strtointdef", 2, 2, FnStrToIntDef},
    {"strtofloat", 1, 1, FnStrToFloat},
    {"strtofloatdef", 2, 2, FnStrToFloatDef},
    {"floattostr", 1, 1, FnFloatToStr},
    {"cstr", 1, 1, FnText},
    {"str", 1, 1, FnText},
    {"cint", 1, 1, FnCInt},
    {"clng", 1, 1, FnCInt},
    {"cdbl", 1, 1, FnCDbl},
    {"val", 1, 1, FnVal},
    {"isnumeric", 1, 1, FnIsNumeric},
    {"inttohex", 1, 2, FnIntToHex},
    {"hex", 1, 1, FnIntToHex},
    {"formatfloat", 2, 2, FnFormatFloat},
    {"formatnumber", 1, 2, FnFormatNumber},
    {"abs", 1, 1, FnAbs},
    {"round", 1, 2, FnRound},
    {"trunc", 1, 1, FnTrunc},
    {"fix", 1, 1, FnTrunc},
    {"floor", 1, 1, FnFloor},
    {"ceil", 1, 1, FnCeil},
    {"frac", 1, 1, FnFrac},
    {"sqrt", 1, 1, FnSqrt},
    {"exp", 1, 1, FnExp},
    {"ln", 1, 1, FnLn},
    {"log", 1, 1, FnLn},
    {"log10", 1, 1, FnLog10},
    {"power", 2, 2, FnPower},
    {"min", 2, 2, FnMin},
    {"max", 2, 2, FnMax},
    {"sin", 1, 1, FnSin},
    {"cos", 1, 1, FnCos},
    {"tan", 1, 1, FnTan},
    {"arctan", 1, 1, FnArcTan},
    {"atn", 1, 1, FnArcTan},
    {"pi", 0, 0, FnPi},
    {"sgn", 1, 1, FnSign},
    {"sign", 1, 1, FnSign},
    {"date", 0, 0, FnDate},
    {"now", 0, 0, FnNow},
    {"encodedate", 3, 3, FnEncodeDate},
    {"dateserial", 3, 3, FnEncodeDate},
    {"year", 1, 1, FnYear},
    {"month", 1, 1, FnMonth},
    {"day", 1, 1, FnDay},
    {"dayofweek", 1, 1, FnDayOfWeek},
    {"weekday", 1, 1, FnDayOfWeek},
    {"formatdatetime", 2, 2, FnFormatDateTime},
    {"datetostr", 1, 1, FnDateToStr},
    {"getline", 1, 1, FnGetLine},
    {"getreportline", 1, 1, FnGetReportLine},
    {"gettoken", 1, 1, FnGetToken},
    {"getfieldbyname", 1, 1, FnGetFieldByName},
    {"getfield", 3, 3, FnGetField},
};

// Pascal's Sqr squares and its Int truncates; Basic's Sqr is the square root and its Int rounds
// down. Basic's Format takes the value first.
const Builtin kPascalOnly[] = {
    {"sqr", 1, 1, FnSquare},
    {"int", 1, 1, FnTrunc},
};
// The entries that replace the shared meaning of a name for Basic scripts; FindBuiltin searches
// these before the shared table.
const Builtin kBasicOnly[] = {
    {"sqr", 1, 1, FnSqrt},
    {"int", 1, 1, FnFloor},
    {"format", 2, 2, FnFormatBasic},
};

template <size_t N>
const Builtin* Search(const Builtin (&table)[N], std::string_view name) {
  for (const Builtin& b : table) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

}  // namespace

const Builtin* FindBuiltin(Syntax syntax, std::string_view lower_name) {
  // The syntax's own table comes first, so "sqr" squares in Pascal and takes the square root in
  // Basic.
  const Builtin* own =
      syntax == Syntax::kPascal ? Search(kPascalOnly, lower_name) : Search(kBasicOnly, lower_name);
  return own != nullptr ? own : Search(kShared, lower_name);
}

// Lists the shared functions first, then those of the given syntax.
std::vector<const Builtin*> LibraryFunctions(Syntax syntax) {
  std::vector<const Builtin*> out;
  for (const Builtin& b : kShared) out.push_back(&b);
  if (syntax == Syntax::kPascal) {
    for (const Builtin& b : kPascalOnly) out.push_back(&b);
  } else {
    for (const Builtin& b : kBasicOnly) out.push_back(&b);
  }
  return out;
}

std::vector<std::string_view> BoundVariableNames() {
  return {"GS1",          "GS2",        "GS3",        "GS4",      "GS5",          "GI1",
          "GI2",          "GI3",        "GI4",        "GI5",      "CurrentLine",  "CurrentLevel",
          "CurrentToken", "Delimiters", "ReportName", "Filename", "CurrentField", "CurrentTrap"};
}

// Rejects out-of-range parts, then round-trips the day number. A day past the month's end, such as
// day 30 of month 2, comes back as a different day and is rejected.
long double EncodeDate(int64_t year, int64_t month, int64_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
    throw ScriptRuntimeError("Invalid date");
  }
  int64_t n = DaysFromCivil(year, month, day);
  int64_t y, m, d;
  CivilFromDays(n, y, m, d);
  if (d != day) throw ScriptRuntimeError("Invalid date");
  return static_cast<long double>(n - kEpochOffset);
}

// Reads the mask as runs of one letter in either case: y, m, d, h, n and s. Quoted text is copied
// as it stands, and other characters are copied unchanged.
std::string FormatDateTime(std::string_view mask, long double date_time) {
  static const char* kMonths[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};
  static const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
  DateParts p = Split(date_time);
  std::string out;
  auto two = [&out](int64_t v) {
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
  };
  bool after_hour = false;
  size_t k = 0;
  while (k < mask.size()) {
    char c = mask[k];
    // The | 0x20 lower-cases letters. A run only continues while the character is a letter, so
    // punctuation is always taken one character at a time.
    char lc = static_cast<char>(c | 0x20);
    size_t run = 1;
    while (k + run < mask.size() && (mask[k + run] | 0x20) == lc &&
           std::isalpha(static_cast<unsigned char>(c)))
      ++run;
    // A quote without its partner takes the rest of the mask as literal text.
    if (c == '\'' || c == '"') {
      size_t end = mask.find(c, k + 1);
      if (end == std::string_view::npos) end = mask.size();
      out.append(mask.substr(k + 1, end - k - 1));
      k = end + 1;
      continue;
    }
    bool hour = false;
    if (lc == 'y') {
      // Three or more y's give the full year; one or two give its last two digits.
      if (run >= 3) {
        out += std::to_string(p.year);
      } else {
        two(p.year % 100);
      }
    } else if (lc == 'm' && after_hour && run <= 2) {
      if (run == 2)
        two(p.minute);
      else
        out += std::to_string(p.minute);
    } else if (lc == 'm') {
      if (run >= 4)
        out += kMonths[p.month - 1];
      else if (run == 3)
        out += std::string(kMonths[p.month - 1]).substr(0, 3);
      else if (run == 2)
        two(p.month);
      else
        out += std::to_string(p.month);
    } else if (lc == 'd') {
      if (run >= 4)
        out += kDays[p.weekday - 1];
      else if (run == 3)
        out += std::string(kDays[p.weekday - 1]).substr(0, 3);
      else if (run == 2)
        two(p.day);
      else
        out += std::to_string(p.day);
    } else if (lc == 'h') {
      hour = true;
      if (run >= 2)
        two(p.hour);
      else
        out += std::to_string(p.hour);
    } else if (lc == 'n') {
      if (run >= 2)
        two(p.minute);
      else
        out += std::to_string(p.minute);
    } else if (lc == 's') {
      if (run >= 2)
        two(p.second);
      else
        out += std::to_string(p.second);
    } else {
      out.append(mask.substr(k, run));
    }
    // Any other letter ends the hour context, but punctuation keeps it, which is how the colon in
    // "hh:mm" is passed over.
    if (hour) {
      after_hour = true;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      after_hour = false;
    }
    k += run;
  }
  return out;
}

std::string FormatFloatMask(std::string_view mask, long double value) {
  // An empty mask falls back to the value's plain text.
  if (mask.empty()) return ToText(Value::Num(value));
  // Split into sections outside quotes.
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t k = 0; k < mask.size(); ++k) {
    char c = mask[k];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(mask.substr(start, k - start));
      start = k + 1;
    }
  }
  sections.push_back(mask.substr(start));
  std::string_view section = sections[0];
  bool sign = value < 0;
  // The negative section is written without a minus sign, so the mask supplies any sign itself.
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];
    sign = false;
  }
  long double magnitude = std::fabs(value);

  // Read the section: literal text before and after the digits, digit counts, grouping.
  std::string prefix, suffix;
  int int_zeros = 0, frac_zeros = 0, frac_digits = 0;
  bool grouping = false, seen_digit = false, seen_point = false;
  // A 0 forces a digit and a # shows one only when needed. A point starts the fraction, and a
  // comma before the point turns on grouping. Any other text goes before or after the digits, and
  // once text follows them, later digit marks are ignored.
  for (size_t k = 0; k < section.size(); ++k) {
    char c = section[k];
    if (c == '\'' || c == '"') {
      size_t end = section.find(c, k + 1);
      if (end == std::string_view::npos) end = section.size();
      (seen_digit ? suffix : prefix).append(section.substr(k + 1, end - k - 1));
      k = end;
    } else if (c == '0' || c == '#') {
      if (!suffix.empty()) continue;
      seen_digit = true;
      if (seen_point) {
        ++frac_digits;
        // frac_zeros records the position of the last forced fraction digit, so "0.0#" keeps at
        // least one decimal.
        if (c == '0') frac_zeros = frac_digits;
      } else if (c == '0') {
        ++int_zeros;
      }
    } else if (c == '.' && suffix.empty()) {
      seen_point = true;
      seen_digit = true;
    } else if (c == ',' && !seen_point && suffix.empty()) {
      grouping = true;
    } else {
      (seen_digit ? suffix : prefix).push_back(c);
    }
  }
  if (!std::isfinite(magnitude)) return ToText(Value::Num(value));
  long double scale = std::pow(10.0L, frac_digits);
  long double rounded = std::round(magnitude * scale) / scale;
  // A zero value with a third section uses that section alone, formatting 0.
  if (value == 0 && sections.size() > 2) return FormatFloatMask(sections[2], 0);
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, frac_digits);
  std::string digits(buf, r.ptr);
  std::string int_part = digits.substr(0, digits.find('.'));
  std::string frac_part =
      digits.find('.') == std::string::npos ? std::string() : digits.substr(digits.find('.') + 1);
  // Trailing zeros beyond the forced count are dropped. Example: "#,##0.0#" with 1234.5 rounds to
  // "1234.50" and trims this to "1234.5".
  while (static_cast<int>(frac_part.size()) > frac_zeros && !frac_part.empty() &&
         frac_part.back() == '0') {
    frac_part.pop_back();
  }
  // With no forced integer digit, a zero integer part is left out: 0.25 formatted with "#.##"
  // gives .25.
  if (int_part == "0" && int_zeros == 0) int_part.clear();
  while (static_cast<int>(int_part.size()) < int_zeros) int_part.insert(0, 1, '0');
  if (grouping && int_part.size() > 3) {
    std::string grouped;
    for (size_t k = 0; k < int_part.size(); ++k) {
      // A separator goes before every position that leaves a multiple of three digits, so 1234567
      // gives 1,234,567 with the current thousand separator.
      if (k > 0 && (int_part.size() - k) % 3 == 0) grouped.push_back(ThousandSeparator());
      grouped.push_back(int_part[k]);
    }
    int_part = std::move(grouped);
  }
  std::string out;
  // A value that rounds to zero gets no minus sign: -0.001 formatted with "0.00" gives 0.00.
  if (sign && rounded != 0) out.push_back('-');
  out += prefix;
  out += int_part;
  if (!frac_part.empty()) {
    out.push_back(DecimalSeparator());
    out += frac_part;
  }
  out += suffix;
  return out;
}

}  // namespace vexlode
