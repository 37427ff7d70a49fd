// The PDF reading a project stores, and the -pdf option that overrides it for one batch run, on
// the real executable with a table drawn column by column (made by reportlab: tests/fixtures/
// pdf_layout/table.pdf). Only the layout reading turns that table into rows of four cells.
#include <gtest/gtest.h>

#include <filesystem>

#include "project/project_file.h"
#include "project/workspace.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

// A token-mode project whose one trap takes every line of at least four ";"-separated words.
void WriteTableProject(const std::string& path, int32_t pdf_reading) {
  Workspace workspace;
  NewProject(workspace, pdf_reading);
  TProject& project = workspace.project;
  project.Delimiters = "#59";
  project.ImportDelimiter = ";";
  project.ReportName = "table.pdf";
  TTrap& trap = project.Traps[0];
  trap = TTrap();
  trap.TrapName = "Row";
  trap.Pattern = "%,%,%,%";
  trap.NewRecord = true;
  const char* names[] = {"Name", "City", "Amount", "Code"};
  for (int f = 0; f < 4; ++f) {
    TField& field = trap.Fields[static_cast<size_t>(f)];
    field = TField();
    field.FieldName = names[f];
    field.Start = f + 1;
  }
  trap.FieldCount = 4;
  project.TrapCount = 1;
  WriteProject(workspace, path);
}

TEST(PdfReadingOptionTest, TheStoredChoiceHoldsAndTheOptionOverridesItForTheRun) {
  TempFolder folder;
  std::filesystem::copy_file(std::string(VEXLODE_FIXTURES) + "/pdf_layout/table.pdf",
                             folder / "table.pdf");
  WriteTableProject(folder / "layout.vxj", kPdfLayout);
  WriteTableProject(folder / "drawn.vxj", kPdfDrawn);
  const std::string row = "\"Al\",\"Fargo\",\"7.25\",\"B22\"\r\n";

  struct Case {
    std::vector<std::string> args;
    bool rows;  // the table's rows come out whole
  };
  for (const Case& run : {Case{{"layout.vxj", "-o", "out.csv"}, true},
                          Case{{"layout.vxj", "-pdf", "drawn", "-o", "out.csv"}, false},
                          Case{{"drawn.vxj", "-o", "out.csv"}, false},
                          Case{{"drawn.vxj", "-pdf", "LAYOUT", "-o", "out.csv"}, true},
                          // Named before the input, the option reads the -i file its way.
                          Case{{"drawn.vxj", "-pdf", "layout", "-i", "table.pdf", "-o", "out.csv"},
                               true}}) {
    SCOPED_TRACE(run.args[0] + " " + run.args[1] + " " + run.args[2]);
    folder.Write("out.csv", "");
    auto result = RunVexlode(run.args, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string table = TempFolder::Read(folder / "out.csv");
    EXPECT_EQ(table.find(row) != std::string::npos, run.rows) << table.substr(0, 300);
  }
  // The run's choice is not saved: the project still reads as drawn next time.
  Workspace read;
  ReadProject(read, folder / "drawn.vxj");
  EXPECT_EQ(read.project.PdfReading, kPdfDrawn);

  auto wrong = RunVexlode({"layout.vxj", "-pdf", "sideways", "-o", "out.csv"}, folder.path());
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("The option -pdf takes layout or drawn, not 'sideways'."),
            std::string::npos)
      << wrong.err;
}

}  // namespace
}  // namespace vexlode
