/*
 * Checks how BuildTableStructure turns a project's traps into a table's columns, and checks
 * ResetTable and ColumnTextWidths. AddTrap and AddField bump the counts of the project's fixed
 * arrays. Names lists the column names in order.
 */
#include "table/table_structure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "project/workspace.h"
#include "table/data_table.h"
#include "util/error.h"

namespace vexlode {
namespace {

using ::testing::ElementsAre;

// Takes the next trap slot as it stands and sets only its kind.
TTrap& AddTrap(TProject& project, int kind) {
  TTrap& trap = project.Traps[static_cast<size_t>(project.TrapCount++)];
  trap.Kind = kind;
  return trap;
}

TField& AddField(TTrap& trap, const std::string& name, int size = 1024) {
  TField& field = trap.Fields[static_cast<size_t>(trap.FieldCount++)];
  field.FieldName = name;
  field.Size = size;
  return field;
}

std::vector<std::string> Names(const DataTable& table) {
  std::vector<std::string> names;
  for (const auto& column : table.Columns()) names.push_back(column.name);
  return names;
}

TEST(TableStructureTest, HeaderAndFooterColumnsComeFirst) {
  Workspace ws;
  TTrap& detail = AddTrap(ws.project, kDetail);
  AddField(detail, "x");
  AddField(AddTrap(ws.project, kHeader), "h");
  AddField(AddTrap(ws.project, kFooter), "f");
  ws.table.AppendRow();
  ws.summary_rows = true;
  // Building drops the existing rows and clears summary_rows. Header and footer fields come before
  // detail fields, whatever the trap order.
  BuildTableStructure(ws, ws.table);
  EXPECT_THAT(Names(ws.table), ElementsAre("h", "f", "x"));
  EXPECT_EQ(ws.table.RowCount(), 0u);
  EXPECT_FALSE(ws.summary_rows);
}

TEST(TableStructureTest, FieldOrderHiddenFieldsAndDuplicates) {
  Workspace ws;
  TTrap& detail = AddTrap(ws.project, kDetail);
  AddField(detail, "b");
  AddField(detail, "a").Hidden = true;
  AddField(detail, "AMOUNT", 12);
  AddField(AddTrap(ws.project, kHeader), "Amount", 7);
  // AMOUNT is dropped as a duplicate of Amount despite the letter case. The hidden field a still
  // gets a column.
  BuildTableStructure(ws, ws.import_table);
  // The header's Amount comes first in the two-pass order, so its width wins.
  EXPECT_THAT(Names(ws.import_table), ElementsAre("Amount", "b", "a"));
  EXPECT_EQ(ws.import_table.ColumnWidth(0), 7);
}

TEST(TableStructureTest, NoFieldsGiveNoColumnsAndTooManyAreAnError) {
  Workspace ws;
  BuildTableStructure(ws, ws.table);
  EXPECT_EQ(ws.table.ColumnCount(), 0);

  for (int t = 0; t < 3; ++t) {
    TTrap& trap = AddTrap(ws.project, kDetail);
    for (int f = 0; f < 100; ++f) AddField(trap, "f" + std::to_string(t) + "_" + std::to_string(f));
  }
  // Three traps of 100 fields each make the build throw.
  EXPECT_THROW(BuildTableStructure(ws, ws.table), VexlodeError);
}

TEST(TableStructureTest, ResetTableAndTextWidths) {
  DataTable table;
  table.AddColumn("Name", 10);
  table.AppendRow();
  table.SetValue(0, 0, "a longer value");
  EXPECT_THAT(ColumnTextWidths(table), ElementsAre(10u));  // cut to the width of 10
  ResetTable(table);
  EXPECT_THAT(Names(table), ElementsAre("Field"));
  EXPECT_EQ(table.ColumnWidth(0), 1024);
  EXPECT_EQ(table.RowCount(), 0u);
  // With no rows the text width comes from the name Field alone, five characters, not from the
  // column width of 1024.
  EXPECT_THAT(ColumnTextWidths(table), ElementsAre(5u));
}

}  // namespace
}  // namespace vexlode
