/*
 * Tests the trap editor's helpers over sample lines. LongestLine measures the widest line,
 * FitTrapLine pads or cuts a pattern to a width, and PatternsDiffer ignores trailing blanks.
 * FirstMatchingLine returns the 0-based index of the first sample line that a given trap accepts,
 * or -1.
 */
#include "extract/trap_workbench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/analyze.h"
#include "project/workspace.h"
#include "util/line_list.h"

namespace vexlode {
namespace {

LineList Lines(const std::string& text) {
  LineList lines;
  lines.SetText(text);
  return lines;
}

// The "\r\n" break is not counted in the width, so the result is 52. FitTrapLine pads with blanks
// up to the width and cuts anything past it.
TEST(SampleLinesTest, LineBreaksAndWidth) {
  EXPECT_EQ(LongestLine(Lines(std::string(40, 'a') + "\r\n" + std::string(52, 'b'))), 52u);

  std::string pattern = "INV";
  FitTrapLine(pattern, 6);
  EXPECT_EQ(pattern, "INV   ");
  FitTrapLine(pattern, 2);
  EXPECT_EQ(pattern, "IN");
  EXPECT_FALSE(PatternsDiffer("INV", "INV   "));
  EXPECT_TRUE(PatternsDiffer("INV", "IN"));
}

TEST(FirstMatchingLineTest, FindsTheFirstSampleLineTheTrapAccepts) {
  Workspace workspace;
  TTrap trap = NewTrap(workspace.project, 0, "t");
  trap.Pattern = "  \xC3-\xD1\xD1\xD1";
  InsertTrap(workspace.project, 0, trap);
  const std::string sample = "  Item   Description\r\n  A-110  Widget\r\n  B-210  Washer\r\n";
  const LineList lines = Lines(sample);
  EXPECT_EQ(FirstMatchingLine(workspace, 0, lines), 1);

  workspace.project.Traps[0].Pattern = "  a-110";
  EXPECT_EQ(FirstMatchingLine(workspace, 0, lines), 1);  // case compare is on
  workspace.project.Traps[0].CaseCompare = false;
  EXPECT_EQ(FirstMatchingLine(workspace, 0, lines), -1);

  workspace.project.Traps[0].Pattern = "Washer";
  EXPECT_EQ(FirstMatchingLine(workspace, 0, lines), -1);
  workspace.project.Traps[0].RelativePos = true;
  EXPECT_EQ(FirstMatchingLine(workspace, 0, lines), 2);

  // Without a script host a script gives the line back, which is no whole number: no match,
  // and no exception out of the editor's check.
  workspace.project.Traps[0].Script = "Decide";
  EXPECT_EQ(FirstMatchingLine(workspace, 0, lines), -1);
  // A trap index past the last trap gives -1 rather than throwing.
  EXPECT_EQ(FirstMatchingLine(workspace, 5, lines), -1);
}

}  // namespace
}  // namespace vexlode
