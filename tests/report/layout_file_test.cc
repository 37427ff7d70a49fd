/*
 * Checks the layout files that store a project's bands one per line, with a band's own line breaks
 * written as byte 0x01 and turned back into CR LF on load. A report layout holds seven bands and
 * an export layout five. Failed loads and saves throw VexlodeError.
 */
#include "report/layout_file.h"

#include <gtest/gtest.h>

#include "project/project.h"
#include "support/temp_folder.h"
#include "util/error.h"

namespace vexlode {
namespace {

using testing::TempFolder;

TEST(LayoutFileTest, ReportLayoutBytesAndRoundTrip) {
  TempFolder folder;
  TProject p;
  p.ReportHeader = "Title";
  p.ReportDetail = "<Name>\r\n<Amount>";
  p.ReportFooter = "Total <%sum(Amount)>";
  SaveReportLayout(p, folder / "r.rpl");
  EXPECT_EQ(TempFolder::Read(folder / "r.rpl"),
            "Title\r\n\r\n\r\n<Name>\x01<Amount>\r\n\r\n\r\nTotal <%sum(Amount)>\r\n");
  TProject q;
  // Loading sets every band from the file, so a band saved empty overwrites what the project held.
  q.ReportPageHeader = "will be emptied";
  LoadReportLayout(q, folder / "r.rpl");
  EXPECT_EQ(q.ReportHeader, p.ReportHeader);
  EXPECT_EQ(q.ReportPageHeader, "");
  EXPECT_EQ(q.ReportDetail, p.ReportDetail);
  EXPECT_EQ(q.ReportFooter, p.ReportFooter);
}

TEST(LayoutFileTest, ExportLayoutTakesFiveLinesAndIgnoresMore) {
  TempFolder folder;
  // These lines end in a lone LF, and anything past the fifth line is ignored.
  folder.Write("e.epl", "h\ngh\nd1\x01" "d2\ngf\nf\nextra\n");
  TProject p;
  LoadExportLayout(p, folder / "e.epl");
  EXPECT_EQ(p.ExportHeader, "h");
  EXPECT_EQ(p.ExportGroupHeader, "gh");
  EXPECT_EQ(p.ExportDetail, "d1\r\nd2");
  EXPECT_EQ(p.ExportGroupFooter, "gf");
  EXPECT_EQ(p.ExportFooter, "f");
}

TEST(LayoutFileTest, ShortOrMissingFilesLeaveTheBandsAlone) {
  TempFolder folder;
  // Two lines are too few for a report layout, so the load throws and ReportHeader keeps its
  // value; a missing file does the same.
  folder.Write("short.rpl", "a\r\nb\r\n");
  TProject p;
  p.ReportHeader = "kept";
  EXPECT_THROW(LoadReportLayout(p, folder / "short.rpl"), VexlodeError);
  EXPECT_THROW(LoadReportLayout(p, folder / "none.rpl"), VexlodeError);
  EXPECT_EQ(p.ReportHeader, "kept");
  EXPECT_THROW(SaveExportLayout(p, folder / "no/dir.epl"), VexlodeError);
}

}  // namespace
}  // namespace vexlode
