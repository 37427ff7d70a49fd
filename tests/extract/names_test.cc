#include "extract/names.h"

#include <gtest/gtest.h>

namespace vexlode {
namespace {

struct NameCase {
  const char* typed;
  const char* used;
};

class SanitizeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeNameTest, GivesTheNameToUse) {
  EXPECT_EQ(SanitizeName(GetParam().typed), GetParam().used);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SanitizeNameTest,
    ::testing::Values(NameCase{"Amount $", "AmountAmt"}, NameCase{"# of items", "Noofitems"},
                      NameCase{"% done", "Pctdone"}, NameCase{"Date", "MyDate"},
                      NameCase{"from", "MyFrom"}, NameCase{"ORDER", "MyOrder"},
                      NameCase{"substr_after", "MySubstr_after"},
                      NameCase{"Order Date", "OrderDate"}, NameCase{"x-y.z", "xyz"},
                      // Letters, digits and "_" stay; brackets, backquote, braces and every
                      // byte above 126 go.
                      NameCase{"a_1[b]^`{c}~\xC3\xA9", "a_1bc"},
                      // A name that only becomes reserved once cleaned is reserved too.
                      NameCase{"da-te", "MyDate"}, NameCase{"dates", "dates"},
                      NameCase{"New Trap", "NewTrap"}, NameCase{"  ", ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      return "Case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace vexlode
