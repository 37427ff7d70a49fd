#include "app/console_interface.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlode {
namespace {

// What the console shows of a message: outside text in it (a script's source, a value) can be
// megabytes of anything, so lines are cut, control bytes escaped and long messages shortened.
TEST(ConsoleTextTest, MessagesAreShownShortAndPrintable) {
  EXPECT_EQ(ConsoleText("Error at line 3 :\r\n\r\nbegin\tx := 1;"),
            "Error at line 3 :\n\nbegin\tx := 1;");
  EXPECT_EQ(ConsoleText(std::string("a\0b\x1B[2J", 7)), "a\\x00b\\x1B[2J");
  const std::string long_line = ConsoleText(std::string(2000, 'v'));
  EXPECT_EQ(long_line, std::string(500, 'v') + "... (2000 bytes)");
  std::string many;
  for (int i = 0; i < 100; ++i) many += "line " + std::to_string(i) + "\r\n";
  const std::string shown = ConsoleText(many);
  EXPECT_TRUE(shown.starts_with("line 0\nline 1\n"));
  EXPECT_NE(shown.find("line 59\n... (41 more lines)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("line 60"), std::string::npos);
}

}  // namespace
}  // namespace vexlode
