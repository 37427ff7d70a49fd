/*
 * Checks ProjectHistory, which takes a snapshot of the project on Reset and on each Record, and
 * DescribeChange, which names what differs between two projects. Record returns the name of the
 * step it stored, or an empty text when nothing that defines the project changed. Undo and Redo
 * restore the snapshots on either side of the current one. Record's time argument lets edits in
 * quick succession merge into one step, and the constructor's depth caps how many steps can be
 * undone.
 */
#include "project/project_history.h"

#include <gtest/gtest.h>

namespace vexlode {
namespace {

TProject TwoTraps() {
  TProject project;
  for (const char* name : {"Header", "Item"}) {
    TTrap trap = NewTrap(project, project.TrapCount, name);
    trap.Pattern = "ab  ";
    trap.Fields[0].FieldName = "Amount";
    trap.FieldCount = 1;
    InsertTrap(project, project.TrapCount, trap);
  }
  // The history is reset after this, so Saved true stands for the state last saved or opened.
  project.Saved = true;
  return project;
}

TEST(ProjectHistoryTest, UndoAndRedoWalkTheRecordedStates) {
  TProject project = TwoTraps();
  ProjectHistory history;
  // Reset makes the current project the base state, so there is nothing to undo yet.
  history.Reset(project);
  EXPECT_FALSE(history.CanUndo());

  DeleteTrap(project, 0);
  EXPECT_EQ(history.Record(project, 10'000), "deleting trap \"Header\"");
  project.Traps[0].Kind = kHeader;
  EXPECT_EQ(history.Record(project, 20'000), "trap \"Item\" marked as header");
  EXPECT_EQ(history.UndoText(), "trap \"Item\" marked as header");

  ASSERT_TRUE(history.Undo(project));
  EXPECT_EQ(project.Traps[0].Kind, kDetail);
  EXPECT_EQ(project.TrapCount, 1);
  ASSERT_TRUE(history.Undo(project));
  EXPECT_EQ(project.TrapCount, 2);
  EXPECT_EQ(project.Traps[0].TrapName, "Header");
  // Undoing all the way back to the base still clears Saved.
  EXPECT_FALSE(project.Saved);  // the project now differs from what was saved or opened
  EXPECT_FALSE(history.CanUndo());

  ASSERT_TRUE(history.Redo(project));
  EXPECT_EQ(project.TrapCount, 1);
  EXPECT_EQ(history.RedoText(), "trap \"Item\" marked as header");
  // Something new forgets the step that Redo would have brought back.
  project.Traps[0].Pattern = "xy  ";
  // Recording after a Redo drops the step still waiting to be redone.
  EXPECT_EQ(history.Record(project, 30'000), "trap line of trap \"Item\"");
  EXPECT_FALSE(history.CanRedo());
}

TEST(ProjectHistoryTest, TypingInOnePlaceMergesIntoOneStep) {
  TProject project = TwoTraps();
  ProjectHistory history;
  history.Reset(project);
  const std::string lines[] = {"a   ", "ab  ", "abc ", "abcd"};
  int64_t now = 100'000;
  project.Traps[1].Pattern = "";
  // Clearing the pattern starts a step whose base is the original "ab  ".
  history.Record(project, now);
  for (const std::string& line : lines) {
    project.Traps[1].Pattern = line;
    // Edits 300 apart on the same pattern merge into the step started above.
    history.Record(project, now += 300);
  }
  // A pause starts a new step.
  project.Traps[1].Pattern = "abcX";
  // An edit 5000 after the last one stores a step of its own.
  history.Record(project, now += 5000);
  ASSERT_TRUE(history.Undo(project));
  EXPECT_EQ(project.Traps[1].Pattern, "abcd");
  ASSERT_TRUE(history.Undo(project));
  // The merged typing is undone in one go, back to the pattern before it began.
  EXPECT_EQ(project.Traps[1].Pattern, "ab  ");
  EXPECT_FALSE(history.CanUndo());
}

TEST(ProjectHistoryTest, WhatIsNoDefinitionIsNeitherRecordedNorUndone) {
  TProject project = TwoTraps();
  project.Filename = "/tmp/a.vxl";
  ProjectHistory history;
  history.Reset(project);
  // The save state, the file name, the report name and run-time values are no change.
  project.Saved = false;
  project.Filename = "/tmp/b.vxl";
  project.Traps[0].Fields[0].HeaderValue = "run value";
  // Only undefining changes were made, so Record returns an empty text and stores no step.
  EXPECT_EQ(history.Record(project, 1000), "");
  EXPECT_FALSE(history.CanUndo());

  project.ReportDetail = "%Amount\r\n";
  EXPECT_EQ(history.Record(project, 2000), "report detail band");
  project.ReportName = "other.txt";
  ASSERT_TRUE(history.Undo(project));
  EXPECT_EQ(project.ReportDetail, "");
  EXPECT_EQ(project.Filename, "/tmp/b.vxl");
  // Undo restores the band text but keeps the current file name and report name, which belong to
  // no step.
  EXPECT_EQ(project.ReportName, "other.txt");
}

TEST(ProjectHistoryTest, TheOldestStepsGoBeyondTheDepth) {
  TProject project = TwoTraps();
  // A depth of 3 keeps at most three steps to undo.
  ProjectHistory history(3);
  history.Reset(project);
  for (int i = 1; i <= 5; ++i) {
    project.Traps[0].TrapLine = i;
    // Records 10000 apart never merge, so each of the five changes is its own step.
    history.Record(project, i * 10'000);
  }
  int undone = 0;
  while (history.Undo(project)) ++undone;
  EXPECT_EQ(undone, 3);
  // Only the last three steps can be undone, so the trap line goes back to 2, not to its first
  // value.
  EXPECT_EQ(project.Traps[0].TrapLine, 2);
}

TEST(DescribeChangeTest, NamesTheChangedPlace) {
  const TProject before = TwoTraps();
  struct Case {
    const char* what;
    void (*change)(TProject&);
  };
  const Case cases[] = {
      {"new trap \"NewTrap\"",
       [](TProject& p) { InsertTrap(p, 1, NewTrap(p, 1, "NewTrap")); }},
      {"deleting field \"Amount\" of trap \"Item\"", [](TProject& p) { DeleteField(p, 1, 0); }},
      {"position of field \"Amount\"", [](TProject& p) { p.Traps[1].Fields[0].Length = 4; }},
      {"properties of field \"Amount\"", [](TProject& p) { p.Traps[1].Fields[0].Numeric = true; }},
      {"\"Case compare\" of trap \"Item\"", [](TProject& p) { p.Traps[1].CaseCompare = false; }},
      {"trap order", [](TProject& p) { MoveTrap(p, 0, 1); }},
      {"trap levels", [](TProject& p) { ShiftTrapLevels(p, 0, 1); }},
      {"export query", [](TProject& p) { p.ExportSQL = "SELECT 1"; }},
      {"preferences", [](TProject& p) { p.LineCount = 10; }},
  };
  for (const Case& c : cases) {
    // Each change is applied to a fresh copy, so every case compares against the same two-trap
    // project.
    TProject after = before;
    c.change(after);
    EXPECT_EQ(DescribeChange(before, after), c.what);
  }
}

}  // namespace
}  // namespace vexlode
