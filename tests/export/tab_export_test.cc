// The tab-delimited export read by Python's csv module (tab dialect, the usual quoting rules):
// values that begin with a quote, hold one, a tab or a line break all come back whole, row by row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "export/export_data_table.h"
#include "project/workspace.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::TempFolder;

// The value of row `i`, column `c`; the Python check below builds the same.
std::string Value(int i, int c) {
  const std::string n = std::to_string(i);
  switch ((i + c) % 6) {
    case 0: return "\"" + n + " starts with a quote";
    case 1: return "in \"the\" middle " + n;
    case 2: return "tab\t" + n;
    case 3: return "line\r\nbreak " + n;
    case 4: return "";
    default: return "plain " + n;
  }
}

TEST(TabExportTest, PythonCsvReadsSeventyThousandRowsBackIntact) {
  constexpr int kRows = 70000;
  Workspace workspace;
  workspace.table.ClearColumns();
  workspace.table.AddColumn("A", 40);
  workspace.table.AddColumn("B", 40);
  workspace.table.AddColumn("C", 40);
  for (int i = 0; i < kRows; ++i) {
    const size_t row = workspace.table.AppendRow();
    for (int c = 0; c < 3; ++c) workspace.table.SetValue(row, c, Value(i, c));
  }
  TempFolder folder;
  const std::string path = folder / "out.txt";
  ExportDataTable(workspace, path);
  const std::string script =
      "import csv, sys\n"
      "def value(i, c):\n"
      "    n = str(i)\n"
      "    return ['\"' + n + ' starts with a quote', 'in \"the\" middle ' + n, 'tab\\t' + n,\n"
      "            'line\\r\\nbreak ' + n, '', 'plain ' + n][(i + c) % 6]\n"
      "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
      "    rows = list(csv.reader(f, delimiter='\\t'))\n"
      "assert rows[0] == ['A', 'B', 'C'], rows[0]\n"
      "assert len(rows) == " + std::to_string(kRows + 1) + ", len(rows)\n"
      "for i, row in enumerate(rows[1:]):\n"
      "    assert row == [value(i, c) for c in range(3)], (i, row)\n";
  folder.Write("check.py", script);
  const std::string command =
      "/usr/bin/python3 '" + folder / "check.py" + "' '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace vexlode
