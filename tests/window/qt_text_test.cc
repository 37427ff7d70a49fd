/*
 * Checks the conversion between project byte strings and QString. All 256 byte values convert to
 * QString and back unchanged. A character outside the mapping is refused by FromQt, which then
 * leaves its output as it was, and comes out as "?" from FromQtLossy.
 */
#include "window/qt_text.h"

#include <gtest/gtest.h>

namespace vexlode {
namespace {

TEST(QtTextTest, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(FromQt(ToQt(all), back));
  EXPECT_EQ(back, all);
}

TEST(QtTextTest, PatternBytesShowAsTheirCharactersAndForeignOnesAreRefused) {
  EXPECT_EQ(ToQt("\xC3\xD1\xA3\xDF\xD8\x80"), QString::fromUtf8("ÃÑ£ßØ€"));
  std::string out = "kept";
  EXPECT_FALSE(FromQt(QString::fromUtf8("a\u4E2D"), out));
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(FromQtLossy(QString::fromUtf8("a\u4E2D")), "a?");
}

}  // namespace
}  // namespace vexlode
