/*
 * Tests the per-value reformatting steps applied when a field is cut, number parsing and
 * formatting under the global separators, masks, column cutting, and the check of whether a value
 * already has fixed-format shape. ReformatTest gives each test a fresh Workspace and restores the
 * "." and "," separators before and after, since several tests change those globals. Most tests
 * are tables of format, input and expected text. The last tests bound how long a value may grow.
 */
#include "extract/reformat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "extract/number_format.h"
#include "project/workspace.h"
#include "util/error.h"
#include "util/line_list.h"
#include "util/separators.h"

namespace vexlode {
namespace {

// The byte that a mask fills with a numeric character; it also accepts signs, exponents and the
// "." in "5-.00".
const std::string kNum(1, '\xD1');
// The mask byte that takes letters and skips digits, so two of them turn "a1b2" into "ab".
const std::string kAlpha(1, '\xC3');

class ReformatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator('.');
    SetThousandSeparator(',');
  }
  // Some tests change the global separators, so they are restored here for whatever runs next.
  void TearDown() override { SetUp(); }

  std::string Reformat(const TField& field, const std::string& value) {
    // Trap and field numbers are both 0; they only matter to a field script.
    return ReformatValue(workspace_, field, value, 0, 0);
  }

  Workspace workspace_;
};

// Thousands separators, surrounding blanks, a sign and an exponent are accepted. Anything else
// makes ParseNumber return false and TextToNumber return 0.
TEST_F(ReformatTest, TextToNumberReadsLocaleNumbers) {
  EXPECT_DOUBLE_EQ(TextToNumber("1,234.50"), 1234.5);
  EXPECT_DOUBLE_EQ(TextToNumber("  -12.5e2 "), -1250);
  EXPECT_DOUBLE_EQ(TextToNumber("+.5"), 0.5);
  EXPECT_DOUBLE_EQ(TextToNumber("7."), 7);
  // Short numbers and long ones take different roads; both must give the nearest double.
  EXPECT_EQ(TextToNumber("0.3"), 0.3);
  EXPECT_EQ(TextToNumber("12345678901234.5"), 12345678901234.5);
  EXPECT_EQ(TextToNumber("0.12345678901234567"), 0.12345678901234567);
  for (const char* bad : {"abc", "", "-", "1e", "1.2.3", "$5", "1e999", "12 3", "nan", "0x10"}) {
    double value = 42;
    EXPECT_FALSE(ParseNumber(bad, value)) << bad;
    EXPECT_EQ(TextToNumber(bad), 0) << bad;
  }
  // With the separators swapped, "." becomes the thousands separator, so "1.5" reads as 15.
  SetDecimalSeparator(',');
  SetThousandSeparator('.');
  EXPECT_DOUBLE_EQ(TextToNumber("1.234,5"), 1234.5);
  EXPECT_DOUBLE_EQ(TextToNumber("1.5"), 15);
}

// Integer and hex conversions drop the fraction (1,234.50 gives 4D2), "x" gives upper-case hex and
// two's complement for -1, and "-0.001" rounds to "0.00" without a minus sign. A value that is not
// a number formats as 0. Unknown, doubled or empty conversions, and integers out of 64-bit range,
// leave the value as it was.
TEST_F(ReformatTest, FormatNumberConversions) {
  struct Case {
    const char* format;
    const char* value;
    const char* expected;
  } cases[] = {
      {"1.2f", "1,234.50", "1234.50"},
      {"n", "1,234.50", "1,234.50"},
      {"n", "-1234567.891", "-1,234,567.89"},
      {"8X", "1,234.50", "     4D2"},
      {"8x", "1234", "     4D2"},
      {"e", "1,234.50", "1.23450000000000E+003"},
      {"1.4f", "2", "2.0000"},
      {"1.2f", "abc", "0.00"},
      {"1.2f", "0.125", "0.13"},  // halves go away from zero
      {"1.2f", "-0.125", "-0.13"},
      {"1.0f", "2.5", "3"},
      {"1.2f", "-0.001", "0.00"},
      {"-8.1f", "3.14159", "3.1     "},
      {"8.1f", "3.14159", "     3.1"},
      {"d", "42.9", "42"},
      {"5.3d", "-7", " -007"},
      {".4x", "255", "00FF"},
      {"x", "-1", "FFFFFFFFFFFFFFFF"},
      {"g", "1234.5", "1234.5"},
      {"g", "0.0001", "0.0001"},
      {"g", "1e20", "1E+020"},
      {".3e", "-0.00012345", "-1.23E-004"},
      {"1.2f EUR", "5", "5.00 EUR"},
      {"1.0f%%", "50", "50%"},
      {"s", "12", "12"},       // no such conversion: unchanged
      {"1.2f%d", "12", "12"},  // a second conversion: unchanged
      {"", "12", "12"},
      {"d", "1e300", "1e300"},  // no 64-bit integer: unchanged
  };
  for (const Case& c : cases) {
    TField field;
    field.NumFormat = c.format;
    EXPECT_EQ(FormatNumber(field, c.value), c.expected) << c.format << " on " << c.value;
  }
}

// The separators shape the output as well, both the grouping of "n" and the decimal mark of "e".
TEST_F(ReformatTest, FormatNumberFollowsTheSeparators) {
  SetDecimalSeparator(',');
  SetThousandSeparator('.');
  TField field;
  field.NumFormat = "n";
  EXPECT_EQ(FormatNumber(field, "1234567,5"), "1.234.567,50");
  field.NumFormat = "e";
  EXPECT_EQ(FormatNumber(field, "1,5"), "1,50000000000000E+000");
}

TEST_F(ReformatTest, MoneyFollowsTheMonetaryLocale) {
  std::setlocale(LC_MONETARY, "C");  // defines no currency: en-US conventions
  TField field;
  field.NumFormat = "m";
  EXPECT_EQ(FormatNumber(field, "1234.5"), "$1,234.50");
  EXPECT_EQ(FormatNumber(field, "-3"), "-$3.00");
  field.NumFormat = "12.0m";
  EXPECT_EQ(FormatNumber(field, "1234.5"), "      $1,235");
}

// Each mask class byte takes the next matching character of the value and literals are copied, so
// a short value stops the mask early: "5551234" gives "(555) 123-4". An empty mask gives "".
TEST_F(ReformatTest, ApplyMaskCases) {
  struct Case {
    std::string mask;
    std::string value;
    std::string expected;
  } cases[] = {
      {"(" + kNum + kNum + kNum + ") " + kNum + kNum + kNum + "-" + kNum + kNum + kNum + kNum,
       "5551234567", "(555) 123-4567"},
      {"(" + kNum + kNum + kNum + ") " + kNum + kNum + kNum + "-" + kNum + kNum + kNum + kNum,
       "5551234", "(555) 123-4"},
      {"%%%-%%", "ABCDE", "ABC-DE"},
      {kAlpha + kAlpha, "a1b2", "ab"},
      {kNum + kNum, "-e", "-e"},  // the mask's Numeric class takes signs and exponents
      {"", "abc", ""},
  };
  for (const Case& c : cases) {
    TField field;
    field.StrFormat = c.mask;
    EXPECT_EQ(ApplyMask(field, c.value), c.expected) << c.value;
  }
}

// Casing comes before Replace: "a" is already "A" when the a-to-b pair is tried, so it stays "A".
TEST_F(ReformatTest, StepsApplyInOrder) {
  TField upper_then_replace;
  upper_then_replace.Casing = 1;
  upper_then_replace.Replace = "a|b";
  EXPECT_EQ(Reformat(upper_then_replace, "a"), "A");

  // Numeric without a format keeps only the number text, dropping the blanks, "$" and " CR"; a
  // format then reformats that number.
  TField numeric;
  numeric.Numeric = true;
  EXPECT_EQ(Reformat(numeric, "  $1,234.50 CR"), "1,234.50");
  numeric.NumFormat = "1.2f";
  EXPECT_EQ(Reformat(numeric, "  $1,234.50 CR"), "1234.50");
  numeric.NumFormat = "8X";
  EXPECT_EQ(Reformat(numeric, "  $1,234.50 CR"), "     4D2");

  // Proper casing capitalizes after an apostrophe, a hyphen or a blank, but not after a digit.
  TField proper;
  proper.Casing = 3;
  EXPECT_EQ(Reformat(proper, "o'NEIL-SMITH jr."), "O'Neil-Smith Jr.");
  EXPECT_EQ(Reformat(proper, "3RD AVE"), "3rd Ave");

  TField remove;
  remove.Remove = " -";
  EXPECT_EQ(Reformat(remove, "12 - 34"), "1234");

  // Replace is a "|"-separated list of search and replacement pairs. Empty search parts are
  // skipped, and a list with no "|" changes nothing.
  TField replace;
  replace.Replace = ",|.";
  EXPECT_EQ(Reformat(replace, "1,5"), "1.5");
  replace.Replace = "x|";
  EXPECT_EQ(Reformat(replace, "xaxbx"), "ab");
  replace.Replace = "|aa|b";  // the first non-empty part is the search text
  EXPECT_EQ(Reformat(replace, "aaa"), "ba");
  replace.Replace = "\"|'";  // quotes are ordinary characters here
  EXPECT_EQ(Reformat(replace, "12\""), "12'");
  replace.Replace = "abc";
  EXPECT_EQ(Reformat(replace, "abc"), "abc");

  // Trim 1 strips the left end, 2 the right end and 3 both, tabs included.
  TField trim;
  trim.Trim = 3;
  EXPECT_EQ(Reformat(trim, "\tx "), "x");
  trim.Trim = 1;
  EXPECT_EQ(Reformat(trim, " x "), "x ");
  trim.Trim = 2;
  EXPECT_EQ(Reformat(trim, " x "), " x");

  // PadChar is a character code. Pad 1 pads on the left and 2 on the right, up to Size; a longer
  // value is not cut.
  TField pad;
  pad.Pad = 1;
  pad.PadChar = 48;
  pad.Size = 6;
  EXPECT_EQ(Reformat(pad, "42"), "000042");
  pad.Pad = 2;
  pad.PadChar = 32;
  pad.Size = 5;
  EXPECT_EQ(Reformat(pad, "ab"), "ab   ");
  EXPECT_EQ(Reformat(pad, "abcdefg"), "abcdefg");

  // LPart and RPart are added before padding, so padding to 5 counts the brackets: "(x)" becomes
  // "**(x)".
  TField parts;
  parts.LPart = "(";
  parts.RPart = ")";
  EXPECT_EQ(Reformat(parts, "x"), "(x)");
  parts.Pad = 1;
  parts.PadChar = '*';
  parts.Size = 5;
  EXPECT_EQ(Reformat(parts, "x"), "**(x)");
}

// Only TableReformat values 1 and 3 apply NumFormat and StrFormat here. Trace: "5" formats to
// "5.00", and the mask takes "5", copies "-" and fills the last four class bytes from ".00",
// giving "5-.00".
TEST_F(ReformatTest, TableFormatsOnlyWhenTheProjectAsksForThem) {
  TField field;
  field.NumFormat = "1.2f";
  field.StrFormat = kNum + "-" + kNum + kNum + kNum + kNum;
  for (int reformat : {0, 2}) {
    workspace_.project.TableReformat = reformat;
    EXPECT_EQ(Reformat(field, "5"), "5") << reformat;
  }
  for (int reformat : {1, 3}) {
    workspace_.project.TableReformat = reformat;
    EXPECT_EQ(Reformat(field, "5"), "5-.00") << reformat;
  }
}

// Only the routine "Wrap" changes the value. It wraps it with the field and trap numbers it was
// given, so the test can see both.
class EchoScripts : public ScriptRunner {
 public:
  std::string RunScriptRoutine(const std::string& name, const std::string& value, int field,
                               int trap) override {
    if (name != "Wrap") return value;
    return "[" + value + "|" + std::to_string(field) + "|" + std::to_string(trap) + "]";
  }
};

TEST_F(ReformatTest, FieldScriptHasTheLastWord) {
  workspace_.scripts = std::make_unique<EchoScripts>();
  TField field;
  field.Trim = 3;
  field.NumFormat = "1.1f";
  field.Script = "Wrap";
  // The script runs last, after trim and format. ReformatValue takes the trap number (4) before
  // the field number (7), while the routine receives the field first.
  EXPECT_EQ(ReformatValue(workspace_, field, " 2 ", 4, 7), "[2.0|7|4]");
  field.Script = "Missing";
  // An unknown routine name leaves the reformatted value as it is.
  EXPECT_EQ(ReformatValue(workspace_, field, " 2 ", 4, 7), "2.0");
}

TEST(CutTest, ColumnCutStaysInsideItsLine) {
  LineList lines;
  lines.SetText("first\r\nabcdefghijkl\r\nshort1234\r\n");
  TTrap trap;
  trap.TrapLine = 0;
  TField field;
  field.Line = 1;
  field.Start = 10;
  field.Length = 8;
  EXPECT_EQ(CutFieldValue(lines, 0, 1, trap, field), "kl");
  field.Line = 2;
  EXPECT_EQ(CutFieldValue(lines, 0, 1, trap, field), "");  // 9 characters: start beyond
  field.Start = 4;
  EXPECT_EQ(CutFieldValue(lines, 0, 1, trap, field), "t1234");
  field.Start = 1;
  // The match column is added to Start: 1 + (5 − 1) = 4... giving "1234" in "short1234".
  EXPECT_EQ(CutFieldValue(lines, 0, 5, trap, field), "1234");  // relative match at column 5
  field.Line = -1;
  EXPECT_EQ(CutFieldValue(lines, 0, 1, trap, field), "");  // above the first line
  field.Line = 5;
  EXPECT_EQ(CutFieldValue(lines, 0, 1, trap, field), "");  // below the last line
  trap.TrapLine = 1;
  field.Line = 1;
  field.Start = 0;
  field.Length = 4;
  // Field line = match line + Line − TrapLine = 2 + 1 − 1 = 2, so the cut reads "short1234".
  EXPECT_EQ(CutFieldValue(lines, 2, 1, trap, field), "shor");
  // A negative start is clamped to 0, and a negative length gives "".
  EXPECT_EQ(CutColumns("abc", -3, 2), "ab");
  EXPECT_EQ(CutColumns("abc", 1, -1), "");
}

}  // namespace
}  // namespace vexlode

namespace vexlode {
namespace {

// The shape test must agree with formatting itself: a value it accepts is one that formatting
// would give back unchanged.
TEST(IsFixedFormatResultTest, AgreesWithFormatting) {
  // The separators are set here because this suite has no fixture to set them.
  SetDecimalSeparator('.');
  SetThousandSeparator(',');
  struct Case {
    const char* format;
    const char* value;
    bool expected;
  } cases[] = {
      {"1.2f", "123.50", true},    {"1.2f", "0.00", true},     {"1.2f", "-3.25", true},
      {"1.2f", "-0.00", false},    {"1.2f", "0123.50", false}, {"1.2f", "123.5", false},
      {"1.2f", "1,234.50", false}, {"1.2f", "", false},        {"1.2f", "12.345", false},
      {".0f", "42", true},         {"8.2f", "1.25", false},    {"-8.2f", "12345.25", true},
      {"1.2n", "123.50", false},   {"8X", "4D2", false},       {"1.2f", "1234567890123456.00", false},
      {"1.2f%%", "1.00%", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFixedFormatResult(c.format, c.value), c.expected) << c.format << " " << c.value;
    // Each accepted value must also survive FormatNumberInPlace unchanged, which keeps the check
    // and the formatter in agreement.
    if (c.expected) {
      std::string formatted = c.value;
      FormatNumberInPlace(c.format, formatted);
      EXPECT_EQ(formatted, c.value) << c.format;
    }
  }
}

// A Replace list whose pairs each double the value would grow it to gigabytes: it stops at the
// longest value a table holds, with a message naming the field. Padding toward a huge field size
// stops there as well.
TEST_F(ReformatTest, ValuesStayWithinTheLongestTableValue) {
  TField field;
  field.FieldName = "Bomb";
  // Thirty a-to-aa pairs, each doubling every "a" in the value.
  for (int i = 0; i < 30; ++i) field.Replace += "a|aa|";
  try {
    // Two million characters double to past the bound in four passes (fewer passes over long
    // values keep the test quick; the bound is the same for any start).
    Reformat(field, std::string(size_t{1} << 21, 'a'));
    ADD_FAILURE() << "the value grew without bound";
  } catch (const VexlodeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The value of field Bomb would grow beyond 16777215 characters while its Replace "
              "list is applied");
  }
  field.Replace = "a|aa|a|aa";  // growth within the bound is fine
  // Two doubling pairs: "ab" becomes "aab" and then "aaaab".
  EXPECT_EQ(Reformat(field, "ab"), "aaaab");

  TField padded;
  padded.Pad = 2;
  padded.PadChar = '.';
  padded.Size = 2147483647;
  // Padding toward Size 2147483647 stops at DataTable::kMaxValueLength instead of allocating
  // gigabytes.
  EXPECT_EQ(Reformat(padded, "x").size(), DataTable::kMaxValueLength);
}

}  // namespace
}  // namespace vexlode
