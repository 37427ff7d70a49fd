/*
 * Table-driven tests of SanitizeName, which turns a typed name into the one used: "$", "#" and "%"
 * become words, blanks and other punctuation go, and reserved words, once cleaned, get a "My"
 * prefix with their first letter capitalized. Each case's label names its test.
 */
#include "extract/names.h"

#include <gtest/gtest.h>

namespace vexlode {
namespace {

struct NameCase {
  const char* label;
  const char* typed;
  const char* used;
};

// Makes gtest print only the label in failure messages instead of the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class SanitizeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeNameTest, GivesTheNameToUse) {
  EXPECT_EQ(SanitizeName(GetParam().typed), GetParam().used);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SanitizeNameTest,
    ::testing::Values(NameCase{"DollarBecomesAmt", "Amount $", "AmountAmt"}, NameCase{"HashBecomesNo", "# of items", "Noofitems"},
                      NameCase{"PercentBecomesPct", "% done", "Pctdone"}, NameCase{"ReservedFunction", "Date", "MyDate"},
                      NameCase{"ReservedKeyword", "from", "MyFrom"}, NameCase{"ReservedInCapitals", "ORDER", "MyOrder"},
                      NameCase{"ReservedWithUnderscore", "substr_after", "MySubstr_after"},
                      NameCase{"BlankDropped", "Order Date", "OrderDate"}, NameCase{"PunctuationDropped", "x-y.z", "xyz"},
                      // Letters, digits and "_" stay; brackets, backquote, braces and every
                      // byte above 126 go.
                      NameCase{"BracketsAndHighBytesDropped", "a_1[b]^`{c}~\xC3\xA9", "a_1bc"},
                      // A name that only becomes reserved once cleaned is reserved too.
                      NameCase{"ReservedOnceCleaned", "da-te", "MyDate"}, NameCase{"OnlyWholeWordsReserved", "dates", "dates"},
                      NameCase{"DefaultTrapName", "New Trap", "NewTrap"}, NameCase{"MayBeEmpty", "  ", ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      // The label becomes the test name suffix, so each label must be unique and a valid
      // identifier.
      return std::string(info.param.label);
    });

}  // namespace
}  // namespace vexlode
