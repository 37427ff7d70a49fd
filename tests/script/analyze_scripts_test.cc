// Scripts in the real analyze run: the script host bound to the extraction state.
#include <gtest/gtest.h>

#include "extract/analyze.h"
#include "project/workspace.h"
#include "script/script_host.h"
#include "util/separators.h"

namespace vexlode {
namespace {

class AnalyzeScriptsTest : public ::testing::Test {
 protected:
  // Number formats depend on the separators, so each test fixes them. Errors go to a
  // SilentInterface that counts them and keeps the last message, and the script host is built on
  // ws_ so scripts see this run's state.
  void SetUp() override {
    SetDecimalSeparator('.');
    SetThousandSeparator(',');
    ws_.ui = &ui_;
    ws_.scripts = MakeScriptHost(ws_);
    ws_.project.SQLOrder = 0;
    ws_.project.TableReformat = 0;
  }
  // Takes the trap slot at TrapCount, then raises the count, and resets the slot to a default trap
  // before filling it.
  TTrap& AddTrap(const std::string& name, const std::string& pattern) {
    TTrap& trap = ws_.project.Traps[static_cast<size_t>(ws_.project.TrapCount++)];
    trap = TTrap();
    trap.TrapName = name;
    trap.Pattern = pattern;
    trap.NewRecord = true;
    return trap;
  }
  static TField& AddField(TTrap& trap, const std::string& name, int start, int length) {
    TField& field = trap.Fields[static_cast<size_t>(trap.FieldCount++)];
    field = TField();
    field.FieldName = name;
    field.Start = start;
    field.Length = length;
    return field;
  }
  // Returns an empty list when the column does not exist, rather than reading with index -1.
  std::vector<std::string> Column(const std::string& name) {
    std::vector<std::string> values;
    int column = ws_.table.FindColumn(name);
    for (size_t r = 0; column >= 0 && r < ws_.table.RowCount(); ++r) {
      values.emplace_back(ws_.table.Value(r, column));
    }
    return values;
  }
  Workspace ws_;
  SilentInterface ui_;
};

// The script's return value decides the match: 0 means no match. Otherwise field starts are
// counted from where "ID" was found. "ID" is at 1 in the first line, so start 3 reads "101"; it is
// at 5 in the indented line, so "202" is read four characters further on.
TEST_F(AnalyzeScriptsTest, TrapScriptDecidesMatchAndShift) {
  // Lines that begin with "ID" match; an indented one is found where its "ID" stands.
  ws_.project.ScriptText =
      "function FindId(value: string): integer;\r\n"
      "begin\r\n"
      "  result := pos('ID', value);\r\n"
      "end;";
  TTrap& trap = AddTrap("Ids", "");
  trap.Script = "FindId";
  AddField(trap, "Code", 3, 3);
  ws_.input.SetText("ID 101\r\nnothing here\r\n    ID 202\r\n");
  ASSERT_TRUE(AnalyzeInput(ws_));
  EXPECT_EQ(Column("Code"), (std::vector<std::string>{"101", "202"}));
  EXPECT_EQ(ui_.errors, 0) << ui_.last_message;
}

// Init names a routine run before the lines are analyzed. Start stores "EUR" in GS1, which the
// workspace shows as GS[0]. CurrentField gives the name of the field being read, and the field at
// start 2, length 5 reads "abc" and "de".
TEST_F(AnalyzeScriptsTest, FieldScriptRewritesValuesAndInitSetsGlobals) {
  ws_.project.Pascal = 0;
  ws_.project.ScriptText =
      "FUNCTION Start (value)\r\n"
      "  GS1 = \"EUR\"\r\n"
      "END FUNCTION\r\n"
      "\r\n"
      "FUNCTION Money (value)\r\n"
      "  Money = GS1 & \" \" & CurrentField & \"=\" & UCase(value)\r\n"
      "END FUNCTION";
  ws_.project.Init = "Start";
  TTrap& trap = AddTrap("Line", "L");
  AddField(trap, "Amount", 2, 5).Script = "Money";
  ws_.input.SetText("L abc\r\nL de\r\n");
  ASSERT_TRUE(AnalyzeInput(ws_));
  EXPECT_EQ(Column("Amount"), (std::vector<std::string>{"EUR Amount=ABC", "EUR Amount=DE"}));
  EXPECT_EQ(ws_.GS[0], "EUR");

  // The global lives on into a later run that does not set it.
  ws_.project.Init.clear();
  ASSERT_TRUE(AnalyzeInput(ws_));
  EXPECT_EQ(Column("Amount").front(), "EUR Amount=ABC");
}

// GetLine(1) reads the line after the current one and gives empty text past the end. GetField(0,
// 0, 2) takes two characters from the start of the current line.
TEST_F(AnalyzeScriptsTest, GetLineAndGetFieldSeeTheAnalyzedText) {
  ws_.project.ScriptText =
      "function Next(value: string): string;\r\n"
      "begin\r\n"
      "  result := GetLine(1) + '|' + GetField(0, 0, 2);\r\n"
      "end;";
  TTrap& trap = AddTrap("Head", "H");
  AddField(trap, "Peek", 0, 1).Script = "Next";
  ws_.input.SetText("H1\r\nbody\r\nH2\r\n");
  ASSERT_TRUE(AnalyzeInput(ws_));
  EXPECT_EQ(Column("Peek"), (std::vector<std::string>{"body|H1", "|H2"}));
}

// The failed compile sets script_error and reports an error whose text gives the character
// position.
TEST_F(AnalyzeScriptsTest, AScriptThatDoesNotCompileEndsTheRun) {
  ws_.project.ScriptText = "function Broken(value: string): string;\r\nbegin\r\n  result := ;\r\nend;";
  TTrap& trap = AddTrap("Any", "");
  AddField(trap, "All", 0, 10).Script = "Broken";
  ws_.input.SetText("one\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(AnalyzeInput(ws_));
  EXPECT_TRUE(ws_.script_error);
  EXPECT_GE(ui_.errors, 1);
  EXPECT_NE(ui_.last_message.find("Error at character"), std::string::npos) << ui_.last_message;
  // The line in progress is finished with "0", then the run ends.
  EXPECT_EQ(Column("All"), (std::vector<std::string>{"0"}));
}

}  // namespace
}  // namespace vexlode
