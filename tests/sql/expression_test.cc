/*
 * Evaluates SQL expression texts through TvelSQLExpression2 and checks each result against an
 * expected rendering. Eval builds a field handler that looks bare names up in a fixed map of
 * column texts, sets it on a fresh expression, and evaluates it. Render then tags the result's
 * kind and value together as null, true/false, i:, d: or s:, so the integer 3 and the double 3
 * differ. SetUp sets '.' as the decimal separator before each test, and tests that change
 * separators set them back themselves.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sql/tvel_sql_expression.h"
#include "util/separators.h"

namespace vexlode {
namespace {

// Doubles go through ValueText, so their text follows the current decimal separator; the regional
// test expects "d:1,5" after switching to ','.
std::string Render(const TvelValue& v) {
  std::string scratch;
  std::string_view text;
  switch (v.kind()) {
    case TvelValueKind::kNull:
      return "null";
    case TvelValueKind::kBool:
      return v.AsBool() ? "true" : "false";
    case TvelValueKind::kInt:
      return "i:" + std::to_string(v.AsInt());
    case TvelValueKind::kDouble:
      ValueText(v, scratch, text);
      return "d:" + std::string(text);
    case TvelValueKind::kText:
      return "s:" + std::string(v.TextView());
  }
  // Reached only for a kind outside the five cases, which makes a bad kind show up as "?" in a
  // failure message.
  return "?";
}

class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDecimalSeparator('.'); }

  std::string Eval(const std::string& text) {
    // The handler returns false for names not in columns_; the cases then expect a bare unknown
    // name to evaluate as its own text, so "unknown" gives "s:unknown".
    TvelFunctionFieldHandler handler([this](std::string_view name, TvelValue& value) {
      auto it = columns_.find(std::string(name));
      if (it == columns_.end()) return false;
      // Columns always come back as text values, which is why "price + tax" joins "150.00" and
      // "12" instead of adding them.
      value.SetTextRef(it->second);
      return true;
    });
    TvelSQLExpression2 expression;
    // The handler is a local passed by address, so Evaluate must run before Eval returns, as it
    // does on the next lines.
    expression.SetFieldHandler(&handler);
    expression.SetExpression(text);
    // The result of SetExpression is ignored here, so a text it refuses is only visible as the
    // rendering of what Evaluate gives.
    return Render(expression.Evaluate());
  }

  // Every value is text: "nine" > "ten" is true because the byte '9' sorts after '1'. "empty" is
  // the empty text, used to check that it equals ''.
  std::map<std::string, std::string> columns_ = {
      {"price", "150.00"}, {"tax", "12"}, {"nine", "9"}, {"ten", "10"}, {"name", "Robert"},
      {"a", "1"},          {"b", "2"},    {"c", "3"},    {"empty", ""}, {"word", "abc"}};
};

struct Case {
  const char* text;
  const char* value;
};

// The expectations show arithmetic grouping from the right: "10 - 2 + 3" gives 5, that is 10 - (2
// + 3), and "8 / 2 * 2" gives 2. A comparison binds tighter than minus, and true counts as -1.
TEST_F(ExpressionTest, PrecedenceIsTheLanguagesOwn) {
  const Case cases[] = {
      {"10 - 2 + 3", "d:5"},
      {"8 / 2 * 2", "d:2"},
      {"2 + 3 * 4", "d:14"},
      {"(10 - 2) + 3", "d:11"},
      {"a = 1 and b = 2", "true"},
      {"(a = 1 and b = 2)", "true"},
      {"a = 2 or b = 2 and c = 9", "false"},  // (a=2 or b=2) and c=9
      {"a = 1 and (b = 9 or c = 3)", "true"},
      {"a = 1 - 1", "d:-2"},          // (a = 1) - 1, and true is -1
      {"not a = 1", "false"},         // (not a) = 1: not 1 is -2
      {"right('abcd', -1)", "null"},  // no unary minus: 'abcd' - 1
      {"left(name, 3) = 'Rob'", "true"},
      {"mid(name, a + 1, 2)", "s:ob"},
      {"mid(name, 3 - 1, 2)", "s:ob"},  // a comma ends its argument
      {"length(name) + 1", "d:7"},
      {"(1", "d:1"},
      {"1)", "d:1"},
      {"", "null"},
  };
  // Streaming c.text names the failing expression in the assertion message.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

// A division by zero gives Null, and Null carries through later arithmetic, as "(1 / 0) + 5"
// shows.
TEST_F(ExpressionTest, OperatorsFollowTheValueRules) {
  const Case cases[] = {
      {"price > 100", "true"},        // text against number compares as numbers
      {"nine > ten", "true"},         // two texts compare as bytes
      {"price + tax", "s:150.0012"},  // two texts join
      {"price - tax", "d:138"},
      {"tax * 2", "d:24"},
      {"1 / 0", "null"},
      {"(1 / 0) + 5", "null"},
      {"word > 1", "null"},  // a text that is no number cannot be compared with one
      {"empty = ''", "true"},
      {"'abc' < 'abd'", "true"},
      {"'ab' < 'abc'", "true"},
      {"'\xe9' > 'z'", "true"},  // bytes are unsigned
      {"unknown", "s:unknown"},
      {"unknown = 'unknown'", "true"},
      {"a = 1 and 3", "i:3"},  // true and 3: bitwise on -1 and 3
      {"6 and 3", "i:2"},
      {"6 or 3", "i:7"},
      {"not 0", "i:-1"},
      {"not (1 = 2)", "true"},
      {"name like 'rob%'", "true"},
      {"'xxab' like '%ab'", "true"},
      {"'abab' like '%ab'", "true"},
      {"'AB1' like 'ab%'", "true"},
      {"'abc' like 'a%c'", "false"},
      {"'abc' like '%b%'", "true"},
      {"'abc' like '%%'", "false"},
      {"'a%c' like '%%c'", "true"},  // only a first or last % is a wildcard
      {"'ABC' like 'abc'", "true"},
      {"'\xe9t\xe9' like '\xc9T\xc9'", "true"},
      {"name in ('bob', 'robert')", "true"},
      {"2.5 in (1, 2.50)", "false"},
      {"1.5 in (1.5)", "true"},
      {"name in ('bob')", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

// Counts are clamped to the text: left with 9 returns the whole text, and a negative count for
// right gives the empty text. Soundex results are the first letter's character code plus digit
// values times 26; for example, 'aaa' gives 65, because the vowels add nothing.
TEST_F(ExpressionTest, TextFunctions) {
  const Case cases[] = {
      {"lower('AbC\xc9')", "s:abc\xc9"},
      {"upper('aBc\xe9')", "s:ABC\xe9"},
      {"trim('  x y  ')", "s:x y"},
      {"length('abcd')", "i:4"},
      {"left('abcd', 2)", "s:ab"},
      {"left('abcd', 9)", "s:abcd"},
      {"left('abcd', 0)", "s:"},
      {"right('abcd', 2)", "s:cd"},
      {"right('abcd', 0 - 1)", "s:"},
      {"mid('abcdef', 2, 3)", "s:bcd"},
      {"mid('abcdef', 0, 2)", "s:ab"},
      {"mid('abcdef', 5, 9)", "s:ef"},
      {"mid('abcdef', 9, 2)", "s:"},
      {"left('abcd', 1.5)", "s:ab"},  // counts round half to even
      {"left('abcd', 2.5)", "s:ab"},
      {"substr_after('Name: Bob', 'name: ')", "s:Bob"},
      {"substr_after('abc', 'x')", "s:"},
      {"substr_before('key=value', '=')", "s:key"},
      {"replace('aXbxc', 'x', '-')", "s:a-b-c"},
      {"soundex('Robert')", "i:3852"},
      {"soundex('')", "i:0"},
      {"soundex('aaa')", "i:65"},
      {"soundex('Bbfp')", "i:92"},   // equal digits count once: B + 1*26
      {"soundex('bala')", "i:170"},  // B + l(4)*26
      {"left(x)", "null"},           // a missing argument is Null
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

// asnumber accepts no thousand separator and gives 0 for text it cannot read. fix leaves
// non-numbers unchanged, and format's %x writes uppercase digits.
TEST_F(ExpressionTest, NumberFunctions) {
  const Case cases[] = {
      {"asnumber('12.5')", "d:12.5"},
      {"asnumber('1,234')", "i:0"},
      {"asnumber('x')", "i:0"},
      {"isnumeric('-3.5e2')", "true"},
      {"isnumeric('3.5.1')", "false"},
      {"fix('abc', 2)", "s:abc"},
      {"fix(2.5, 0)", "s:2"},
      {"fix('3.14159', 2)", "s:3.14"},
      {"trunc(7, 1)", "s:7.0"},
      {"sqr(3)", "d:9"},
      {"sqrt(16)", "d:4"},
      {"sqrt(0 - 1)", "null"},
      {"ceil(2.1)", "i:3"},
      {"floor(0 - 2.1)", "i:-3"},
      {"sin(0)", "d:0"},
      {"cos(0)", "d:1"},
      {"price * 1", "d:150"},
      {"format(3.14159, '%.2f')", "s:3.14"},
      {"format(42, '%5d')", "s:   42"},
      {"format(255, '%x')", "s:FF"},
      {"format(12.5, '%d')", "s:12.5"},
      {"format('abc', '<%s')", "s:<abc"},
      {"format('abc', '%-5s')", "s:abc  "},
      {"format('abc', '[%s]')", "s:abc"},  // the last character ] reads the value as a number
      {"format(1234567.891, '%.2n')", "s:1,234,567.89"},
      {"format(1234.5, '%m')", "s:$1,234.50"},
      {"format(1234.5, '%.3e')", "s:1.23E+003"},
      {"format('x', '')", "s:x"},
      {"format(5, 'n=%d')", "s:n=5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

// Month and quarter steps clamp to the month's end: 2024-01-31 plus one month is 2024-02-29. An
// unknown unit letter or an unreadable date returns the date text unchanged.
TEST_F(ExpressionTest, DateFunctions) {
  const Case cases[] = {
      {"year('2024-02-27')", "i:2024"},
      {"month('2024-02-27')", "i:2"},
      {"day('2024-02-27')", "i:27"},
      {"year('abcd-02-27')", "i:0"},
      {"isdate('2024-02-29')", "true"},
      {"isdate('2023-02-29')", "false"},
      {"isdate('2024/12/01')", "true"},
      {"isdate('1899-12-30')", "false"},
      {"isdate('')", "false"},
      {"dateadd('d', 5, '2024-02-27')", "s:2024-03-03"},
      {"dateadd('D', 0 - 1, '2024-03-01')", "s:2024-02-29"},
      {"dateadd('w', 1, '2024-12-28')", "s:2025-01-04"},
      {"dateadd('m', 1, '2024-01-31')", "s:2024-02-29"},
      {"dateadd('q', 1, '2024-11-30')", "s:2025-02-28"},
      {"dateadd('y', 1, '2024-02-29')", "s:2024-02-29"},
      {"dateadd('y', 4, '2024-02-29')", "s:2028-02-29"},
      {"dateadd('x', 1, '2024-02-29')", "s:2024-02-29"},
      {"dateadd('d', 1, 'nodate')", "s:nodate"},
      {"weeknumber('2023-01-01')", "i:1"},
      {"weeknumber('2023-01-08')", "i:2"},
      {"weeknumber('2022-01-01')", "i:1"},
      {"weeknumber('2022-01-02')", "i:2"},
      {"weeknumber('2024-12-31')", "i:53"},
      {"weeknumber('x')", "i:0"},
      {"easter(2024)", "s:2024-03-31"},
      {"easter(2025)", "s:2025-04-20"},
      {"easter(2000)", "s:2000-04-23"},
      {"easter(0)", "s:"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

// With ',' as the decimal separator and '.' for thousands, the comparison operator reads '1.234,5'
// as 1234.5. asnumber still reads only '.', so '1,5' gives 0.
TEST_F(ExpressionTest, RegionalSeparatorsApplyToOperatorsOnly) {
  SetDecimalSeparator(',');
  SetThousandSeparator('.');
  EXPECT_EQ(Eval("'1.234,5' > 1000"), "true");
  EXPECT_EQ(Eval("asnumber('1,5')"), "i:0");
  EXPECT_EQ(Eval("asnumber('1.5')"), "d:1,5");  // written back with the regional separator
  // Both separators are restored because SetUp resets only the decimal one.
  SetDecimalSeparator('.');
  SetThousandSeparator(',');
}

// One hundred nested "(1 + " groups are accepted and sum to 101; one more is refused. After that,
// SetExpression returns false, TooDeep reports it and Evaluate gives Null. These expressions have
// no field handler.
TEST_F(ExpressionTest, RefusesMoreThan101PendingValues) {
  std::string deep, fine;
  for (int i = 0; i < 100; ++i) fine += "(1 + ";
  fine += "1";
  for (int i = 0; i < 100; ++i) fine += ")";
  TvelSQLExpression2 ok;
  EXPECT_TRUE(ok.SetExpression(fine));
  EXPECT_EQ(Render(ok.Evaluate()), "d:101");

  for (int i = 0; i < 101; ++i) deep += "(1 + ";
  deep += "1";
  for (int i = 0; i < 101; ++i) deep += ")";
  TvelSQLExpression2 refused;
  EXPECT_FALSE(refused.SetExpression(deep));
  EXPECT_TRUE(refused.TooDeep());
  EXPECT_EQ(Render(refused.Evaluate()), "null");

  // Many values in a row without operators also stay pending.
  std::string flat;
  // One hundred and fifty bare values with no operator between them also exceed the pending limit.
  for (int i = 0; i < 150; ++i) flat += "1 ";
  TvelSQLExpression2 wide;
  EXPECT_FALSE(wide.SetExpression(flat));
  EXPECT_TRUE(wide.TooDeep());
}

}  // namespace
}  // namespace vexlode
