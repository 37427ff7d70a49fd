// Lotus worksheets whose labels hold control characters: the hand-made release 2 file (make_wks.py,
// which gnumeric's Lotus reader reads as the texts below) and our own .wks export read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_data_table.h"
#include "input/load_input.h"
#include "project/workspace.h"
#include "support/import_loading.h"
#include "support/temp_folder.h"
#include "util/error.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LoadImport;
using testing::TempFolder;


// gnumeric reads "abc" CR LF "def", "a" TAB "b", "café" and 0.5; the line break becomes a blank.
TEST(LotusLabelTest, ControlCharactersAreKeptAndRelease2IsRead) {
  EXPECT_THAT(LoadImport(std::string(VEXLODE_FIXTURES) + "/import/sheet.wk1"),
              ElementsAre("abc def;a\tb", "caf\xE9;0.5"));
}

TEST(LotusLabelTest, OwnExportReadsBack) {
  Workspace workspace;
  workspace.table.ClearColumns();
  workspace.table.AddColumn("Name", 20);
  workspace.table.AddColumn("Note", 20);
  const size_t row = workspace.table.AppendRow();
  workspace.table.SetValue(row, 0, "tab\there");
  workspace.table.SetValue(row, 1, "\x80 caf\xE9 \x93q\x94");
  TempFolder folder;
  const std::string path = folder / "out.wks";
  ExportDataTable(workspace, path);
  EXPECT_THAT(LoadImport(path), ElementsAre("Name;Note", "tab\there;\x80 caf\xE9 \x93q\x94"));
}

TEST(LotusLabelTest, LaterReleasesAreRefusedByName) {
  TempFolder folder;
  const std::string path = folder.Write("new.wk3", std::string("\0\0\x1a\0\0\x10", 6));
  try {
    LoadImport(path);
    FAIL() << "a release 3 worksheet was read";
  } catch (const VexlodeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("not a Lotus 1-2-3 release 1 or 2 worksheet"));
  }
}

}  // namespace
}  // namespace vexlode
