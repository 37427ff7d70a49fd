// The script host: routine calls as the analyze run makes them, the bound variables, the
// TMyLibrary functions, the routine list and templates, the compile-error texts and the limits.
#include "script/script_host.h"

#include <gtest/gtest.h>

#include "script_test_support.h"
#include "support/param_name.h"

namespace vexlode {
namespace {

using testing_support::ScriptWorld;

// Drives the script host through ScriptWorld::Run, which stores the syntax flag and the script
// text in the project before each RunScriptRoutine call, so every call compiles whatever text was
// set last. A routine's result comes back as text, and "0" means the call failed. Failures show up
// in workspace.script_error and in the error count and last message of the silent interface.
// BeginRun and EndRun group calls into one analyze run, and calls made outside them stand alone.
constexpr const char* kPascalBroken = "function F(v: string): string;\nbegin\n  result := v\nend";
constexpr const char* kBasicBroken = "FUNCTION F(v)\n  F = (v\nEND FUNCTION";

TEST(RunScriptRoutine, MissingRoutineReturnsValueUnchanged) {
  ScriptWorld w;
  // Neither routine G nor an empty Basic script defines Absent, so the value passes through with
  // its spaces kept and no error is shown.
  EXPECT_EQ(w.Run(true, "function G(v: string): string; begin result := 'g'; end;", "Absent",
                  "  the value "),
            "  the value ");
  EXPECT_EQ(w.Run(false, "", "Absent", "x"), "x");
  EXPECT_FALSE(w.workspace.script_error);
  EXPECT_EQ(w.ui.errors, 0);
}

TEST(RunScriptRoutine, CompileErrorShowsMessageAtEveryCallAndYieldsZero) {
  ScriptWorld w;
  EXPECT_EQ(w.Run(true, kPascalBroken, "F", "abc"), "0");
  EXPECT_TRUE(w.workspace.script_error);
  EXPECT_EQ(w.ui.last_message,
            std::string("Error at character 4 in line 4 : ';' expected but end of script found"
                        "\r\n\r\n") +
                kPascalBroken);
  // A routine the broken script does not have still yields 0, and the message comes again.
  EXPECT_EQ(w.workspace.scripts->RunScriptRoutine("Other", "abc", -1, -1), "0");
  // Each failing call shows the message again, so two calls count two errors.
  EXPECT_EQ(w.ui.errors, 2);

  ScriptWorld b;
  EXPECT_EQ(b.Run(false, kBasicBroken, "F", "abc"), "0");
  EXPECT_EQ(b.ui.last_message,
            std::string("Error at character 9 in line 2: ')' expected but end of line found"
                        "\r\n\r\n") +
                kBasicBroken);
}

TEST(RunScriptRoutine, TrapRoutineDecidesMatchAndShift) {
  // A trap routine returns the column at which the line matches, 0 for no match.
  const char* script =
      "function IsTotal(line: string): integer;\nbegin\n"
      "  if copy(line, 1, 5) = 'TOTAL' then result := 1\n"
      "  else result := pos('SUM', line);\nend;";
  ScriptWorld w;
  w.workspace.project.TrapCount = 1;
  // TrapCount 1 with trap index 0 makes this trap 0's script; "TOTAL 12" starts with TOTAL and
  // gives 1.
  EXPECT_EQ(w.Run(true, script, "IsTotal", "TOTAL 12", -1, 0), "1");
  // Six leading spaces put SUM at column 7, which pos returns.
  EXPECT_EQ(w.Run(true, script, "IsTotal", "      SUM 7", -1, 0), "7");
  // Neither test hits, so pos gives 0, meaning no match.
  EXPECT_EQ(w.Run(true, script, "IsTotal", "detail", -1, 0), "0");
}

TEST(RunScriptRoutine, FieldRoutineRewritesValueWithCurrentNamesBound) {
  ScriptWorld w;
  TProject& p = w.workspace.project;
  p.TrapCount = 2;
  p.Traps[1].TrapName = "Detail";
  p.Traps[1].FieldCount = 2;
  p.Traps[1].Fields[1].FieldName = "Amount";
  const char* script =
      "FUNCTION Clean(value)\n"
      "  Clean = CurrentTrap & \".\" & CurrentField & \"=\" & Replace(Trim(value), \",\", \"\")\n"
      "END FUNCTION";
  // Run takes the field index before the trap index, so this is field 1 of trap 1: Detail.Amount.
  // The value " 1,234 " trims to "1,234" and loses its comma.
  EXPECT_EQ(w.Run(false, script, "Clean", " 1,234 ", 1, 1), "Detail.Amount=1234");
  // A trap script binds only the trap; the field binding stays from the last field script.
  p.Traps[0].TrapName = "Header";
  // Field -1 with trap 0 rebinds CurrentTrap to Header while CurrentField keeps Amount.
  EXPECT_EQ(w.Run(false, script, "Clean", "x", -1, 0), "Header.Amount=x");
}

TEST(RunScriptRoutine, InitSetsGlobalsForLaterScriptsAndRuns) {
  ScriptWorld w;
  const char* script =
      "procedure ProjectInit1(value: string);\nbegin\n  GS1 := 'EUR'; GI1 := GI1 + 1.5;\nend;\n"
      "function Price(value: string): string;\nbegin\n  result := value + ' ' + GS1 + ' ' + "
      "FloatToStr(GI1);\nend;";
  // The init routine runs with an empty value; GS1 and GI1 are the workspace's GS[0] and GI[0], as
  // the checks at the end show.
  w.host().BeginRun();
  w.Run(true, script, "ProjectInit1");
  // After one init, GI1 is 0 + 1.5, so FloatToStr prints 1.5.
  EXPECT_EQ(w.Run(true, script, "Price", "12"), "12 EUR 1.5");
  w.host().EndRun();
  // A later run still sees them; they are never reset by the host.
  w.host().BeginRun();
  w.Run(true, script, "ProjectInit1");
  // The second init adds 1.5 to the 1.5 left from the first run, giving 3.
  EXPECT_EQ(w.Run(true, script, "Price", "3"), "3 EUR 3");
  w.host().EndRun();
  EXPECT_EQ(w.workspace.GS[0], "EUR");
  EXPECT_EQ(w.workspace.GI[0], 3.0L);
}

TEST(RunScriptRoutine, BoundRunVariablesReadAndWriteProgramState) {
  ScriptWorld w;
  w.workspace.current_line = 41;
  w.workspace.current_level = 2;
  w.workspace.current_token = 3;
  w.workspace.project.Delimiters = ";";
  w.workspace.project.ReportName = "/data/report.txt";
  w.workspace.project.Filename = "/data/job.vxj";
  const char* script =
      "function F(value: string): string;\nbegin\n"
      "  result := IntToStr(CurrentLine) + '/' + IntToStr(CurrentLevel) + '/' + "
      "IntToStr(CurrentToken) + Delimiters + ReportName + '|' + Filename;\n"
      "  CurrentLine := CurrentLine + 1; Delimiters := ',';\nend;";
  // The script reads each bound variable, and the values join with no separators except those the
  // script adds.
  EXPECT_EQ(w.Run(true, script, "F"), "41/2/3;/data/report.txt|/data/job.vxj");
  // The script's writes to CurrentLine and Delimiters reach the workspace and the project.
  EXPECT_EQ(w.workspace.current_line, 42);
  EXPECT_EQ(w.workspace.project.Delimiters, ",");
}

TEST(RunScriptRoutine, ScriptGlobalsStartFreshAtEveryCallAsIfRecompiled) {
  ScriptWorld w;
  const char* script =
      "var n: integer;\nfunction F(value: string): integer; begin n := n + 1; result := n; end;";
  w.host().BeginRun();
  // Unlike the bound GS and GI globals, n is 0 again at the second call of the same run, so both
  // calls give 1.
  EXPECT_EQ(w.Run(true, script, "F"), "1");
  EXPECT_EQ(w.Run(true, script, "F"), "1");
  w.host().EndRun();
}

TEST(RunScriptRoutine, EditedScriptIsRecompiledOutsideARun) {
  ScriptWorld w;
  // Each call picks up the new text, including the change of syntax to Basic.
  EXPECT_EQ(w.Run(true, "function F(v: string): string; begin result := 'one'; end;", "F"), "one");
  EXPECT_EQ(w.Run(true, "function F(v: string): string; begin result := 'two'; end;", "F"), "two");
  EXPECT_EQ(w.Run(false, "FUNCTION F(v)\n F = \"basic\"\nEND FUNCTION", "F"), "basic");
}

// The TMyLibrary functions read the analyze run's text through the run state.
class LibraryLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < 12; ++k) w.run.lines.push_back("line" + std::to_string(k));
    w.run.lines[10] = "abcdef";
    w.run.tokens = {"ID", "a", "b"};
    w.run.fields["Amount"] = "12.50";
    // Hooking the run state in lets the library read it; the next test unhooks it.
    w.workspace.run_state = &w.run;
    w.workspace.current_line = 10;
  }
  std::string Eval(const std::string& expression) {
    // Wraps the expression as the result of a Pascal function F.
    return w.Run(
        true, "function F(value: string): string; begin result := " + expression + "; end;", "F");
  }
  ScriptWorld w;
};

TEST_F(LibraryLinesTest, LinesTokensFieldsAndCuts) {
  EXPECT_EQ(Eval("GetLine(-1)"), "line9");
  EXPECT_EQ(Eval("GetLine(0)"), "abcdef");
  EXPECT_EQ(Eval("GetReportLine(0)"), "line0");
  // GetLine(5) asks for index 15 of 12 lines, and the report indexes -1 and 99 are out of range,
  // so all three are empty.
  EXPECT_EQ(Eval("GetLine(5) + '|' + GetReportLine(-1) + '|' + GetReportLine(99)"), "||");
  // Tokens 1 and 2 are a and b; 3 and -1 fall outside {"ID","a","b"}.
  EXPECT_EQ(Eval("GetToken(1) + GetToken(2) + '|' + GetToken(3) + GetToken(-1)"), "ab|");
  EXPECT_EQ(Eval("GetFieldByName('Amount') + '|' + GetFieldByName('none')"), "12.50|");
  // The arguments are start column, line offset and length: "abcdef" from column 2 gives "cdef",
  // and a length past the end is cut short.
  EXPECT_EQ(Eval("GetField(2, 0, 100)"), "cdef");
  // Offset -1 reads "line9", and its first 4 characters are "line".
  EXPECT_EQ(Eval("GetField(0, -1, 4)"), "line");
  // Column 6 is the end of "abcdef", column 9 is beyond it, and offset 50 names no line, so each
  // part is empty.
  EXPECT_EQ(Eval("GetField(6, 0, 3) + '|' + GetField(9, 0, 3) + '|' + GetField(0, 50, 3)"), "||");
}

TEST_F(LibraryLinesTest, WithoutARunEverythingIsEmpty) {
  // With no run state, every call returns empty text and raises no error.
  w.workspace.run_state = nullptr;
  EXPECT_EQ(Eval("GetLine(0) + GetReportLine(0) + GetToken(0) + GetFieldByName('Amount') + "
                 "GetField(0, 0, 5)"),
            "");
}

TEST_F(LibraryLinesTest, FieldLookupRunsTheFieldScriptInsideAnother) {
  // GetFieldByName reformats the field, which runs that field's own script within this one.
  TProject& p = w.workspace.project;
  p.TrapCount = 1;
  p.Traps[0].FieldCount = 2;
  p.Traps[0].Fields[0].FieldName = "Outer";
  p.Traps[0].Fields[1].FieldName = "Inner";
  // The lookup runs Twice as field 1 of trap 0, which is Inner, so Twice sees CurrentField =
  // Inner.
  w.run.lookup = [this](const std::string& name) {
    return w.workspace.scripts->RunScriptRoutine("Twice", "ab", 1, 0);
  };
  const char* script =
      "function Twice(v: string): string; begin result := v + v + CurrentField; end;\n"
      "function Outer(v: string): string; begin result := GetFieldByName('Inner') + '/' + "
      "CurrentField; end;";
  // Outer runs as field 0. After the nested call returns, CurrentField reads Outer again, so the
  // inner binding does not leak out.
  EXPECT_EQ(w.Run(true, script, "Outer", "", 0, 0), "ababInner/Outer");
}

TEST_F(LibraryLinesTest, RunawayRecursionThroughFieldLookupIsStopped) {
  // Loop calls GetFieldByName, which calls Loop again with no end, until the host's depth limit
  // stops it.
  w.run.lookup = [this](const std::string& name) {
    return w.workspace.scripts->RunScriptRoutine("Loop", "", -1, -1);
  };
  std::string r = w.Run(true,
                        "function Loop(v: string): string; begin result := "
                        "GetFieldByName('x') + 'a'; end;",
                        "Loop");
  EXPECT_TRUE(w.workspace.script_error);
  EXPECT_NE(w.ui.last_message.find("Script recursion too deep"), std::string::npos)
      << w.ui.last_message;
  // However many nested calls fail, the message is shown once.
  EXPECT_EQ(w.ui.errors, 1);
  (void)r;
}

struct LibraryCase {
  const char* expression;
  const char* expected;
};

// Lets gtest print a case as its expression.
void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.expression; }

class LibraryFunctionTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryFunctionTest, Evaluates) {
  ScriptWorld w;
  std::string source = std::string("function F(value: string): string; begin result := ") +
                       GetParam().expression + "; end;";
  // Every case reads value " Ab,c ", six characters; a failure also prints the script's message.
  EXPECT_EQ(w.Run(true, source, "F", " Ab,c "), GetParam().expected) << w.ui.last_message;
  EXPECT_FALSE(w.workspace.script_error) << w.ui.last_message;
}

// Some worked cases: Copy is 1-based, so Copy(value,2,3) is "Ab,", start 0 acts as 1, and start 9
// gives "". Pos(',') is 4. Round(2.5) is 3 and Round(-2.5) is -3, rounding away from zero, while
// Trunc(-2.7) is -2. FormatFloat('0.0',-0.04) drops the sign, and '0 EUR' rounds 3.5 to 4.
// EncodeDate(1899,12,31) is day 1.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryFunctionTest,
    ::testing::Values(
        LibraryCase{"IntToStr(Length(value))", "6"},
        LibraryCase{"Copy(value, 2, 3) + '|' + Copy(value, 0, 2) + '|' + Copy(value, 9, 2)",
                    "Ab,| A|"},
        LibraryCase{"Left(value, 3) + Right(value, 3) + Mid(value, 4)", " Ab,c ,c "},
        LibraryCase{"IntToStr(Pos(',', value)) + IntToStr(Pos('z', value)) + IntToStr(InStr(5, "
                    "'abcabc', 'b'))",
                    "405"},
        LibraryCase{"UpperCase(value) + LowerCase(value) + Trim(value) + '|' + TrimLeft(value) + "
                    "'|' + TrimRight(value)",
                    " AB,C  ab,c Ab,c|Ab,c | Ab,c"},
        LibraryCase{"Replace('a-b-c', '-', '--') + StringOfChar('*', 3) + Space(2) + Chr(65) + "
                    "IntToStr(Ord('a'))",
                    "a--b--c***  A97"},
        LibraryCase{"ProperCase('JOHN SMITH') + PadLeft('7', 3, '0') + PadRight('x', 3) + '|'",
                    "John Smith007x  |"},
        LibraryCase{"IntToStr(StrToInt(' 42 ') + StrToIntDef('x', -1) + StrToIntDef('5', 0))",
                    "46"},
        LibraryCase{"FloatToStr(StrToFloat('2.5') + StrToFloatDef('bad', 0.25))", "2.75"},
        LibraryCase{"FormatFloat('#,##0.00', 1234567.891) + '|' + FormatFloat('0.0', -0.04) + "
                    "'|' + FormatFloat('$0.00;(0.00)', -5)",
                    "1,234,567.89|0.0|(5.00)"},
        LibraryCase{"FormatNumber(1234.5, 1) + '|' + FormatFloat('000', 7) + '|' + "
                    "FormatFloat('#.##', 0.5) + '|' + FormatFloat('0 EUR', 3.5)",
                    "1,234.5|007|.5|4 EUR"},
        LibraryCase{"IntToStr(Round(2.5)) + IntToStr(Round(-2.5)) + IntToStr(Trunc(-2.7)) + "
                    "FloatToStr(Frac(2.25)) + FloatToStr(Abs(-3))",
                    "3-3-20.253"},
        LibraryCase{"FloatToStr(Sqrt(16)) + FloatToStr(Sqr(3)) + FloatToStr(Power(2, 10)) + "
                    "FloatToStr(Min(3, 9)) + FloatToStr(Max(3, 9)) + IntToStr(Int(7.9))",
                    "491024397"},
        LibraryCase{"FormatDateTime('yyyy-mm-dd dddd mmm', EncodeDate(2024, 2, 29))",
                    "2024-02-29 Thursday Feb"},
        LibraryCase{"IntToStr(Year(EncodeDate(1999, 12, 31) + 1)) + DateToStr(EncodeDate(2000, "
                    "3, 1) - 1) + FloatToStr(EncodeDate(1899, 12, 31))",
                    "20002000-02-291"},
        LibraryCase{"IntToStr(Year(Date)) > '2000'", "True"},
        LibraryCase{
            "FloatToStr(Val('12.5kg')) + IsNumeric('1e3') + IsNumeric('1,5') + IntToHex(255, 4)",
            "12.5TrueFalse00FF"}),
    [](const auto& info) { return testing::ReadableName(info.param.expression, info.index); });

TEST(ScriptSafety, EndlessLoopIsStoppedByTheStepBudget) {
  ScriptWorld w;
  // A small budget stops the endless loop quickly.
  w.host().set_step_limit(100000);
  EXPECT_EQ(
      w.Run(true, "function F(v: string): string;\nbegin\n  while true do v := v;\nend;", "F", "x"),
      "0");
  EXPECT_TRUE(w.workspace.script_error);
  EXPECT_EQ(w.ui.last_message,
            "Runtime error at character 3 in line 3 : Script stopped after 100000 steps (an "
            "endless loop?)");
  // The next outermost call has a fresh budget.
  w.workspace.script_error = false;
  // The error flag is cleared and the call runs normally.
  EXPECT_EQ(w.Run(true, "function F(v: string): string; begin result := v; end;", "F", "y"), "y");
  EXPECT_FALSE(w.workspace.script_error);
}

// Copying a long text counts against the budget by its length: a loop that copies a large text
// over and over stops after a few gigabytes at most, not after hours. A text has a size limit.
TEST(ScriptSafety, TextCopiedCountsAgainstTheBudgetAndTextsHaveALimit) {
  ScriptWorld w;
  // Fifty thousand copies of ten million characters are far more text than this budget allows, so
  // the call yields 0.
  w.host().set_step_limit(1000000);
  EXPECT_EQ(w.Run(true,
                  "function F(v: string): string;\nvar big, copy: string; i: integer;\nbegin\n"
                  "  big := StringOfChar('x', 10000000);\n"
                  "  for i := 1 to 50000 do copy := big + '';\n  result := 'done';\nend;",
                  "F", ""),
            "0");
  EXPECT_NE(w.ui.last_message.find("it copied too much text"), std::string::npos)
      << w.ui.last_message;
  w.workspace.script_error = false;
  // The default budget is restored, so the Basic loop is stopped by the text limit instead.
  w.host().set_step_limit(kDefaultStepLimit);
  // s starts at 2 characters, and 25 doublings reach 67108864, the limit. The 26th doubling would
  // double that, so it fails.
  EXPECT_EQ(w.Run(false,
                  "FUNCTION F(v)\n  s = \"xx\"\n  FOR i = 1 TO 40\n    s = s & s\n  NEXT\n"
                  "  F = s\nEND FUNCTION",
                  "F", ""),
            "0");
  EXPECT_NE(w.ui.last_message.find("Text too long: a text in a script holds at most 67108864"),
            std::string::npos)
      << w.ui.last_message;
}

TEST(ScriptSafety, RunawayRecursionIsStopped) {
  ScriptWorld w;
  EXPECT_EQ(w.Run(false, "FUNCTION F(v)\n  F = F(v & \"x\")\nEND FUNCTION", "F", ""), "0");
  EXPECT_EQ(w.ui.last_message,
            "Runtime error at character 7 in line 2: Script recursion too deep (more than 256 "
            "nested calls)");
}

TEST(ScriptSafety, TextGrowthIsBounded) {
  ScriptWorld w;
  // Doubling 'x' 64 times would exceed the text limit long before the loop ends.
  w.Run(true,
        "function F(v: string): string;\nvar i: integer;\nbegin\n  v := 'x';\n  for i := 1 to 64 "
        "do v := v + v;\n  result := v;\nend;",
        "F");
  EXPECT_NE(w.ui.last_message.find("Text too long"), std::string::npos) << w.ui.last_message;
  w.ui.last_message.clear();
  // Asking StringOfChar for a trillion characters is refused by the same limit.
  w.Run(true,
        "function F(v: string): string; begin result := StringOfChar('a', 1000000000000); end;",
        "F");
  EXPECT_NE(w.ui.last_message.find("Text too long"), std::string::npos) << w.ui.last_message;
}

TEST(ScriptSafety, RuntimeErrorIsShownOncePerRun) {
  ScriptWorld w;
  const char* script = "function F(v: string): integer; begin result := StrToInt(v); end;";
  w.host().BeginRun();
  w.Run(true, script, "F", "a");
  w.Run(true, script, "F", "b");
  w.host().EndRun();
  // Both calls fail inside one run, but only the first message, for 'a', is shown.
  EXPECT_EQ(w.ui.errors, 1);
  EXPECT_EQ(w.ui.last_message,
            "Runtime error at character 49 in line 1 : 'a' is not a valid integer");
}

TEST(ListScriptRoutines, EmptyEntryThenRoutinesInDeclarationOrder) {
  ScriptWorld w;
  // The stale entry is dropped, and the list begins with an empty entry.
  std::vector<std::string> list{"stale"};
  // The main begin end. block is not listed.
  w.workspace.project.ScriptText =
      "procedure Zeta; begin end;\nfunction Alpha(v: string): string; begin end;\nbegin end.";
  ListScriptRoutines(w.workspace, list);
  EXPECT_EQ(list, (std::vector<std::string>{"", "Zeta", "Alpha"}));

  // A broken script lists what was read before the error and shows the message.
  w.workspace.project.ScriptText =
      "procedure One; begin end;\nprocedure Two; begin x end;\nprocedure Three; begin end;";
  // Two was read before its body failed at x, so it is listed and Three is not, and the message is
  // shown once.
  ListScriptRoutines(w.workspace, list);
  EXPECT_EQ(list, (std::vector<std::string>{"", "One", "Two"}));
  EXPECT_EQ(w.ui.errors, 1);

  // Pascal 0 reads the text as Basic, which lists both SUB and FUNCTION names.
  w.workspace.project.Pascal = 0;
  w.workspace.project.ScriptText = "SUB S1\nEND SUB\nFUNCTION F1(v)\nEND FUNCTION";
  ListScriptRoutines(w.workspace, list);
  EXPECT_EQ(list, (std::vector<std::string>{"", "S1", "F1"}));
}

TEST(NewScriptRoutine, PascalTemplatesNumberedAndAppended) {
  ScriptWorld w;
  w.workspace.project.Pascal = 1;
  // Text that is only a line break is replaced by the template, with no separator before it.
  w.workspace.project.ScriptText = "\r\n";
  EXPECT_EQ(NewScriptRoutine(w.workspace, "Script"), "Script1");
  EXPECT_EQ(w.workspace.project.ScriptText,
            "function Script1 (value:string);\r\nbegin\r\n  result := value;\r\nend;");
  // Adding a routine marks the project unsaved.
  EXPECT_FALSE(w.workspace.project.Saved);
  // A second routine goes after the first, with a blank line between.
  EXPECT_EQ(NewScriptRoutine(w.workspace, "Script"), "Script2");
  EXPECT_EQ(w.workspace.project.ScriptText,
            "function Script1 (value:string);\r\nbegin\r\n  result := value;\r\nend;\r\n\r\n"
            "function Script2 (value:string);\r\nbegin\r\n  result := value;\r\nend;");
  // The generated routines compile and return their argument.
  EXPECT_EQ(w.workspace.scripts->RunScriptRoutine("Script2", "same", -1, -1), "same");
}

TEST(NewScriptRoutine, BasicTemplateReturnsItsArgument) {
  ScriptWorld w;
  w.workspace.project.Pascal = 0;
  // The template's result shows "\n" turned into CRLF and a blank line added before the new
  // routine.
  w.workspace.project.ScriptText = "SUB Other\nEND SUB\n";
  EXPECT_EQ(NewScriptRoutine(w.workspace, "Amount"), "Amount1");
  EXPECT_EQ(w.workspace.project.ScriptText,
            "SUB Other\r\nEND SUB\r\n\r\nFUNCTION Amount1 (value)\r\n  MainCode = value\r\nEND "
            "FUNCTION");
  // Though the template assigns MainCode, the call returns its argument unchanged, spaces and
  // comma included.
  EXPECT_EQ(w.workspace.scripts->RunScriptRoutine("Amount1", " 12,50 ", -1, -1), " 12,50 ");
}

TEST(NewScriptRoutine, NamesSkipTakenOnesIgnoringCase) {
  ScriptWorld w;
  w.workspace.project.Pascal = 1;
  w.workspace.project.ScriptText = "procedure PROJECTINIT1; begin end;";
  // PROJECTINIT1 already takes number 1 regardless of case, so 2 is used.
  EXPECT_EQ(NewScriptRoutine(w.workspace, "ProjectInit"), "ProjectInit2");
  // ProjectInit2, appended by the last call, is now taken as well.
  EXPECT_EQ(NewScriptRoutine(w.workspace, "ProjectInit"), "ProjectInit3");
  // A different base name counts from 1 again.
  EXPECT_EQ(NewScriptRoutine(w.workspace, "ProjectShut"), "ProjectShut1");
}

}  // namespace
}  // namespace vexlode
