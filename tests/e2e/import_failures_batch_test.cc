// Batch runs on imported files that used to load as empty or binary text with exit 0: a Word
// document without text, a later Lotus release; and the table chosen from an Access database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "export/office_writers.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "table/data_table.h"

namespace vexlode {
namespace {

using ::testing::HasSubstr;
using testing::RunVexlode;
using testing::TempFolder;

class ImportFailureBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Workspace workspace;
    NewProject(workspace);
    WriteProject(workspace, folder_ / "import.vxj");
  }
  TempFolder folder_;
};

TEST_F(ImportFailureBatchTest, EmptyDocumentAndLaterLotusReleaseFailTheRun) {
  const std::string empty = std::string(VEXLODE_FIXTURES) + "/import/empty.doc";
  auto result = RunVexlode({"import.vxj", "-i", empty, "-o", "out.txt"}, folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("Cannot import " + empty + ": the document holds no text"));
  folder_.Write("new.wk3", std::string("\0\0\x1a\0\0\x10", 6));
  result = RunVexlode({"import.vxj", "-i", "new.wk3", "-o", "out.txt"}, folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("not a Lotus 1-2-3 release 1 or 2 worksheet"));
}

TEST_F(ImportFailureBatchTest, AccessTableChosenBySuffix) {
  DataTable table;
  table.AddColumn("Name", 20);
  table.SetValue(table.AppendRow(), 0, "Alpha");
  WriteMdb(table, nullptr, folder_ / "orders.mdb");
  auto result =
      RunVexlode({"import.vxj", "-i", "orders.mdb:Missing", "-o", "out.txt"}, folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("no table named \"Missing\" (its tables: \"Table\")"));
  result = RunVexlode({"import.vxj", "-i", "orders.mdb:Table", "-o", "out.txt"}, folder_.path());
  EXPECT_EQ(result.status, 0) << result.err;
  // A project whose report is such a name finds the database beside it.
  Workspace workspace;
  NewProject(workspace);
  workspace.project.ReportName = "orders.mdb:Missing";
  WriteProject(workspace, folder_ / "stored.vxj");
  result = RunVexlode({"stored.vxj", "-o", "out.txt"}, folder_.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("orders.mdb:Missing: the database holds no table named"));
}

}  // namespace
}  // namespace vexlode
