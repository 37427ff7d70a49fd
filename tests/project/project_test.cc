#include "project/project.h"

#include <gtest/gtest.h>

namespace vexlode {
namespace {

TProject WithTraps(std::initializer_list<std::pair<const char*, std::vector<const char*>>> traps) {
  TProject project;
  for (const auto& [name, fields] : traps) {
    TTrap trap = NewTrap(project, project.TrapCount, name);
    for (const char* field_name : fields) {
      trap.Fields[static_cast<size_t>(trap.FieldCount++)].FieldName = field_name;
    }
    InsertTrap(project, project.TrapCount, trap);
  }
  return project;
}

TEST(ResetProjectTest, NewStateKeepsWhatCarriesOver) {
  TProject project = WithTraps({{"t", {"a"}}});
  project.ScriptText = "function X;";
  project.Init = "Init1";
  project.Shut = "Shut1";
  project.ExportLayout = 1;
  project.ExportDelimiter = "|";
  project.LineCount = 10;
  project.ReportSQL = "SELECT 1";
  project.savedata = false;
  project.Saved = false;
  ResetProject(project);
  EXPECT_EQ(project.TrapCount, 0);
  EXPECT_EQ(project.Traps[0].TrapName, "t");  // entries stay, only the count is 0
  EXPECT_EQ(project.LineCount, 66);
  EXPECT_EQ(project.TableReformat, 3);
  EXPECT_EQ(project.SQLOrder, 1);
  EXPECT_EQ(project.ImportDelimiter, ";");
  EXPECT_TRUE(project.savedata);
  EXPECT_TRUE(project.Saved);
  EXPECT_EQ(project.ReportSQL, "SELECT * FROM DataTable");
  EXPECT_EQ(project.ExportSQL, "SELECT * FROM DataTable");
  EXPECT_EQ(project.ScriptText, "function X;");
  EXPECT_EQ(project.Init, "Init1");
  EXPECT_EQ(project.Shut, "Shut1");
  EXPECT_EQ(project.ExportLayout, 1);
  EXPECT_EQ(project.ExportDelimiter, "|");
}

TEST(FindFieldTest, LastTrapWinsFirstFieldWithinTrapWins) {
  TProject project = WithTraps({{"one", {"Amount", "x"}}, {"two", {"y"}}, {"three", {"AMOUNT", "amount"}}});
  const TField* field = FindField(project, "amount");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field, &project.Traps[2].Fields[0]);
  EXPECT_EQ(FindField(project, "missing"), nullptr);
  // Only ASCII letters fold: a name differing in a byte above 127 is another name.
  project.Traps[1].Fields[0].FieldName = "\xC9t\xC9";
  EXPECT_EQ(FindField(project, "\xE9t\xE9"), nullptr);
}

TEST(NewTrapTest, CopiesKindLevelAndNewRecordFromTheTrapAbove) {
  TProject project;
  TTrap first = NewTrap(project, 0, "first");
  EXPECT_EQ(first.Kind, kDetail);
  EXPECT_EQ(first.Level, 0);
  EXPECT_TRUE(first.NewRecord);
  EXPECT_TRUE(first.CaseCompare);
  EXPECT_FALSE(first.RelativePos);
  first.Kind = kHeader;
  first.Level = 2;
  first.NewRecord = false;
  InsertTrap(project, 0, first);
  TTrap second = NewTrap(project, 1, "second");
  EXPECT_EQ(second.Kind, kHeader);
  EXPECT_EQ(second.Level, 2);
  EXPECT_FALSE(second.NewRecord);
  EXPECT_EQ(second.Pattern, "");
  project.Delimiters = ";";
  EXPECT_EQ(NewTrap(project, 1, "tok").Pattern, "tok");
}

TEST(ListEditingTest, InsertDeleteMoveAndLimits) {
  TProject project = WithTraps({{"a", {"a1"}}, {"b", {"b1", "b2"}}, {"c", {}}});
  project.Saved = true;
  TTrap middle = NewTrap(project, 1, "m");
  ASSERT_TRUE(InsertTrap(project, 1, middle));
  EXPECT_FALSE(project.Saved);
  ASSERT_EQ(project.TrapCount, 4);
  EXPECT_EQ(project.Traps[2].TrapName, "b");
  EXPECT_EQ(project.Traps[2].FieldCount, 2);
  EXPECT_EQ(project.Traps[2].Fields[1].FieldName, "b2");
  ASSERT_TRUE(MoveTrap(project, 3, -1));
  EXPECT_EQ(project.Traps[2].TrapName, "c");
  EXPECT_FALSE(MoveTrap(project, 0, -1));
  EXPECT_FALSE(MoveTrap(project, 3, 1));
  ASSERT_TRUE(DeleteTrap(project, 0));
  EXPECT_EQ(project.Traps[0].TrapName, "m");
  EXPECT_FALSE(DeleteTrap(project, project.TrapCount));

  while (project.TrapCount < kMaxTraps) ASSERT_TRUE(InsertTrap(project, 0, middle));
  EXPECT_FALSE(InsertTrap(project, 0, middle));
  EXPECT_EQ(project.TrapCount, 129);

  TField field;
  field.FieldName = "f";
  for (int i = 0; i < kMaxFields; ++i) ASSERT_TRUE(InsertField(project, 0, 0, field));
  EXPECT_FALSE(InsertField(project, 0, 0, field));
  EXPECT_FALSE(InsertField(project, 5, 7, field));  // beyond the count
  ASSERT_TRUE(DeleteField(project, 0, 128));
  EXPECT_EQ(project.Traps[0].FieldCount, 128);
}

TEST(ListEditingTest, MoveLeftAndRightShiftTheTrapAndEveryTrapBelowIt) {
  TProject project = WithTraps({{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}});
  project.Traps[2].Level = 1;
  project.Saved = true;
  ASSERT_TRUE(ShiftTrapLevels(project, 1, +1));
  EXPECT_FALSE(project.Saved);
  auto levels = [&] {
    std::vector<int> out;
    for (int i = 0; i < project.TrapCount; ++i) out.push_back(project.Traps[i].Level);
    return out;
  };
  EXPECT_EQ(levels(), (std::vector<int>{0, 1, 2, 1}));
  // Move left on a level-0 trap keeps it at 0 and lowers only the traps below it above 0.
  ASSERT_TRUE(ShiftTrapLevels(project, 0, -1));
  EXPECT_EQ(levels(), (std::vector<int>{0, 0, 1, 0}));
  // Nothing to lower is no edit.
  project.Saved = true;
  EXPECT_FALSE(ShiftTrapLevels(project, 3, -1));
  EXPECT_TRUE(project.Saved);
  EXPECT_FALSE(ShiftTrapLevels(project, 4, +1));
}

// Field slots are built when first written; to every reader they look like 129 fields, empty
// where never written, and a reference to a slot survives writes to later slots and copies.
TEST(FieldSlotsTest, BehaveAsAFullArrayOfFields) {
  TTrap trap;
  const TTrap& reader = trap;
  EXPECT_EQ(trap.Fields.size(), static_cast<size_t>(kMaxFields));
  EXPECT_EQ(reader.Fields[128], TField());
  TField& first = trap.Fields[0];
  first.FieldName = "A";
  trap.Fields[128].FieldName = "Z";
  EXPECT_EQ(first.FieldName, "A");  // still valid after the slots up to 128 were built
  EXPECT_EQ(reader.Fields[64], TField());

  TTrap copy = trap;
  EXPECT_EQ(copy, trap);
  EXPECT_EQ(copy.Fields[128].FieldName, "Z");
  TTrap fresh;
  EXPECT_NE(fresh, trap);
  // Equal when the only difference is slots never written against slots written empty.
  TTrap written;
  written.Fields[5] = TField();
  EXPECT_EQ(written, fresh);
  // Assigning a trap with fewer built slots empties the slots it does not have.
  TField& kept = copy.Fields[128];
  copy = fresh;
  EXPECT_EQ(kept, TField());
  EXPECT_EQ(copy, fresh);
}

}  // namespace
}  // namespace vexlode
