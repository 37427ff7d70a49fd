// A batch run with -i on each imported kind of file gives the same data table as a run on the
// same rows saved as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/project_file.h"
#include "project/workspace.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

struct ImportCase {
  std::string fixture;
  std::string rows;  // the file's rows as the readers give them, as text
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.fixture; }

class ImportBatchTest : public ::testing::TestWithParam<ImportCase> {
 protected:
  // Token mode on ";": one detail trap that takes any line, fields for the first three tokens.
  void SetUp() override {
    Workspace workspace;
    NewProject(workspace);
    TProject& project = workspace.project;
    project.Delimiters = "#59";
    TTrap& trap = project.Traps[0];
    trap = TTrap();
    trap.TrapName = "Row";
    trap.Pattern = "%";
    trap.NewRecord = true;
    for (int i = 0; i < 3; ++i) {
      TField& field = trap.Fields[static_cast<size_t>(i)];
      field = TField();
      field.FieldName = std::string("Col") + static_cast<char>('A' + i);
      field.Start = i + 1;
      field.Length = 0;
    }
    trap.FieldCount = 3;
    project.TrapCount = 1;
    WriteProject(workspace, folder_ / "import.vxj");
  }

  std::string DataTable(const std::string& input, const std::string& output) {
    auto result = RunVexlode({"import.vxj", "-i", input, "-o", output}, folder_.path());
    EXPECT_EQ(result.status, 0) << result.err;
    return TempFolder::Read(folder_ / output);
  }

  TempFolder folder_;
};

TEST_P(ImportBatchTest, SameDataTableAsTheRowsAsText) {
  const std::string fixture = std::string(VEXLODE_FIXTURES) + "/import/" + GetParam().fixture;
  folder_.Write("rows.txt", GetParam().rows);
  const std::string imported = DataTable(fixture, "imported.txt");
  EXPECT_EQ(imported, DataTable("rows.txt", "text.txt"));
  EXPECT_NE(imported.find("ColA"), std::string::npos) << imported;
  EXPECT_GT(std::count(imported.begin(), imported.end(), '\n'), 2) << imported;
}

const char kSheetRows[] = "a;b;c\n1;2;3\n;x y;\n2.5;-7;1234567.25\nTrue;01/31/2024;semi;colon\n";

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImportBatchTest,
    ::testing::Values(
        ImportCase{"sheet.xls", kSheetRows}, ImportCase{"sheet.xlsx", kSheetRows}, ImportCase{"sheet.ods", kSheetRows},
        ImportCase{"sheet.wks", "a;b;c\n1;-2;3.25\n;x y;\n01/31/2024;caf\xE9;7.5\n"},
        ImportCase{"table.dbf", "a;1.50;01/31/2024;True\nx y;;;\n"},
        ImportCase{"document.doc", "Title line\nx;y;z\n1;;3;4\nAfter table\n\n5 pages\n"}),
    [](const auto& info) {
      std::string name = info.param.fixture;
      for (char& c : name) c = c == '.' ? '_' : c;
      return name;
    });

}  // namespace
}  // namespace vexlode
