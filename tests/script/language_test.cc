// The two script languages: programs and their results, and the errors they report with position.
#include <gtest/gtest.h>

#include "script_test_support.h"

namespace vexlode {
namespace {

using testing_support::ScriptWorld;

// Describes one script run: the source is compiled, routine F is called with argument, and its
// result text is compared with expected. The name becomes the test's name.
struct ProgramCase {
  const char* name;
  const char* source;
  const char* argument;
  const char* expected;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class PascalProgramTest : public ::testing::TestWithParam<ProgramCase> {};

// Run's first argument picks Pascal. A case also fails if the run set script_error, and the last
// message is shown.
TEST_P(PascalProgramTest, ReturnsExpectedResult) {
  ScriptWorld w;
  const ProgramCase& c = GetParam();
  EXPECT_EQ(w.Run(true, c.source, "F", c.argument), c.expected) << w.ui.last_message;
  EXPECT_FALSE(w.workspace.script_error) << w.ui.last_message;
}

// Traced results: the digits of 1234 sum to 10, which repeat doubles to 20, 40, 80 and 160. Odd i
// up to 9 add to 25 before break, and exit skips result := -1. Fact(10) is 3628800. #65 is "A" and
// '' is a quote, giving "XbcAb'c". Inc and Dec leave i at 4, while Delete and Insert turn "abcde"
// into "a--de". 7 / 2 is real division, so 3.5 + 1 = 4.5. A routine can be called before its
// declaration, a boolean result reads as "1", and the main block is not run, so g stays empty.
INSTANTIATE_TEST_SUITE_P(
    Programs, PascalProgramTest,
    ::testing::Values(
        ProgramCase{"ResultAndOwnName",
                    "function F(value: string): string; begin F := value + '!'; end;", "a", "a!"},
        ProgramCase{"IfElseAndComparison",
                    "function F(value: string): string;\n"
                    "begin\n  if copy(value, 1, 3) = 'TOT' then result := 'yes' else result := "
                    "'no';\nend;",
                    "TOTAL", "yes"},
        ProgramCase{"ForDowntoAndStringIndex",
                    "function F(value: string): string;\nvar i: integer;\nbegin\n"
                    "  result := '';\n  for i := length(value) downto 1 do result := result + "
                    "value[i];\nend;",
                    "abc", "cba"},
        ProgramCase{"WhileRepeatDivMod",
                    "function F(value: string): string;\nvar n, s: integer;\nbegin\n"
                    "  n := StrToInt(value); s := 0;\n  while n > 0 do begin s := s + n mod 10; "
                    "n := n div 10; end;\n  repeat s := s * 2 until s > 100;\n  result := "
                    "IntToStr(s);\nend;",
                    "1234", "160"},
        ProgramCase{"CaseWithRangesAndElse",
                    "function F(value: string): string;\nbegin\n  case StrToInt(value) of\n"
                    "    1, 2: result := 'low';\n    3..9: result := 'mid';\n  else\n    "
                    "result := 'high';\n  end;\nend;",
                    "5", "mid"},
        ProgramCase{"CaseElseBranch",
                    "function F(value: string): string;\nbegin\n  case value of\n"
                    "    'a': result := 'A';\n  else result := '?';\n  end;\nend;",
                    "z", "?"},
        ProgramCase{"BreakContinueAndExit",
                    "function F(value: string): integer;\nvar i: integer;\nbegin\n"
                    "  result := 0;\n  for i := 1 to 100 do begin\n    if i mod 2 = 0 then "
                    "continue;\n    if i > 9 then break;\n    result := result + i;\n  end;\n"
                    "  exit;\n  result := -1;\nend;",
                    "", "25"},
        ProgramCase{"AndOrNotBooleans",
                    "function F(value: string): string;\nvar b: boolean;\nbegin\n"
                    "  b := (length(value) > 2) and not (value = 'xyz') or false;\n"
                    "  if b then result := 'T' else result := 'F';\nend;",
                    "abcd", "T"},
        ProgramCase{"CommentsOfAllKinds",
                    "// line\n{ block\n}\n(* old *)\nfunction F(value: string): string;\n"
                    "begin result := value; { inline } end;",
                    "v", "v"},
        ProgramCase{"RoutineCallsAndRecursion",
                    "function Fact(n: integer): integer;\nbegin\n  if n <= 1 then result := 1 "
                    "else result := n * Fact(n - 1);\nend;\n"
                    "function F(value: string): string;\nbegin result := IntToStr(Fact(10)); "
                    "end;",
                    "", "3628800"},
        ProgramCase{"CallBeforeDeclaration",
                    "function F(value: string): string; begin result := Twice(value); end;\n"
                    "function Twice(s: string): string; begin result := s + s; end;",
                    "ab", "abab"},
        ProgramCase{"ScriptGlobalsAndProcedures",
                    "var count: integer;\nprocedure Bump; begin count := count + 5; end;\n"
                    "function F(value: string): integer; begin Bump; Bump; result := count; "
                    "end;",
                    "", "10"},
        ProgramCase{"AssignCharacterAndCharCodes",
                    "function F(value: string): string;\nbegin\n  value[1] := 'X';\n"
                    "  result := value + #65'b''c';\nend;",
                    "abc", "XbcAb'c"},
        ProgramCase{"NumbersMixIntegerAndReal",
                    "function F(value: string): string; begin result := FloatToStr(7 / 2 + 1); "
                    "end;",
                    "", "4.5"},
        ProgramCase{"PlusJoinsTextAndNumber",
                    "function F(value: string): string; begin result := 'n=' + 3; end;", "", "n=3"},
        ProgramCase{"TypedResultConverts",
                    "function F(value: string): integer; begin result := '12'; end;", "", "12"},
        ProgramCase{"BooleanResultReadsAsOne",
                    "function F(value: string); begin result := pos('X', value) > 0; end;", "aXb",
                    "1"},
        ProgramCase{"IncDecDeleteInsert",
                    "function F(value: string): string;\nvar i: integer;\nbegin\n  i := 1; "
                    "Inc(i, 4); Dec(i);\n  Delete(value, 2, 2); Insert('--', value, 2);\n"
                    "  result := value + IntToStr(i);\nend;",
                    "abcde", "a--de4"},
        ProgramCase{"MainBlockIsNotRun",
                    "var g: string;\nfunction F(value: string): string; begin result := g + "
                    "'x'; end;\nbegin g := 'main'; end.",
                    "", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

class BasicProgramTest : public ::testing::TestWithParam<ProgramCase> {};

// Same as the Pascal test, with false choosing Basic.
TEST_P(BasicProgramTest, ReturnsExpectedResult) {
  ScriptWorld w;
  const ProgramCase& c = GetParam();
  EXPECT_EQ(w.Run(false, c.source, "F", c.argument), c.expected) << w.ui.last_message;
  EXPECT_FALSE(w.workspace.script_error) << w.ui.last_message;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, BasicProgramTest,
    ::testing::Values(
        ProgramCase{"OwnName", "FUNCTION F(value)\n  F = value & \"!\"\nEND FUNCTION", "a", "a!"},
        ProgramCase{"ResultName", "Function F(value)\n  Result = \"r\" + value\nEnd Function", "a",
                    "ra"},
        ProgramCase{"TemplateMainCode", "FUNCTION F (value)\r\n  MainCode = value\r\nEND FUNCTION",
                    "keep me", "keep me"},
        ProgramCase{"BlockIfElseIf",
                    "FUNCTION F(value)\n  DIM n AS INTEGER\n  n = CInt(value)\n"
                    "  IF n < 0 THEN\n    F = \"neg\"\n  ELSEIF n = 0 THEN\n    F = \"zero\"\n"
                    "  ELSE\n    F = \"pos\"\n  END IF\nEND FUNCTION",
                    "0", "zero"},
        ProgramCase{"OneLineIfElse",
                    "FUNCTION F(value)\n  IF value = \"a\" THEN F = 1 ELSE F = 2\nEND FUNCTION",
                    "b", "2"},
        ProgramCase{"ForStepNext",
                    "FUNCTION F(value)\n  s = \"\"\n  FOR i = 10 TO 1 STEP -3\n    s = s & i & "
                    "\",\"\n  NEXT i\n  F = s\nEND FUNCTION",
                    "", "10,7,4,1,"},
        ProgramCase{"DoLoopUntilAndWhileWend",
                    "FUNCTION F(value)\n  n = 0\n  DO\n    n = n + 1\n  LOOP UNTIL n >= 5\n"
                    "  WHILE n < 8\n    n = n + 2\n  WEND\n  DO WHILE n < 100: n = n * 10: "
                    "LOOP\n  F = n\nEND FUNCTION",
                    "", "900"},
        ProgramCase{"SelectCase",
                    "FUNCTION F(value)\n  SELECT CASE CInt(value)\n    CASE 1, 2\n      F = "
                    "\"low\"\n    CASE 3 TO 9\n      F = \"mid\"\n    CASE IS >= 100\n      F = "
                    "\"huge\"\n    CASE ELSE\n      F = \"high\"\n  END SELECT\nEND FUNCTION",
                    "150", "huge"},
        ProgramCase{"ExitForAndExitFunction",
                    "FUNCTION F(value)\n  FOR i = 1 TO 10\n    IF i = 4 THEN EXIT FOR\n  NEXT\n"
                    "  F = i\n  EXIT FUNCTION\n  F = 0\nEND FUNCTION",
                    "", "4"},
        ProgramCase{"CommentsAndContinuation",
                    "' comment\nREM another\nFUNCTION F(value) ' trailing\n  F = \"a\" & _\n"
                    "      \"b\"\nEND FUNCTION",
                    "", "ab"},
        ProgramCase{"SubsAndGlobals",
                    "DIM total\nSUB AddUp(n)\n  total = total + n\nEND SUB\nFUNCTION F(value)\n"
                    "  AddUp 3\n  CALL AddUp(4)\n  F = total\nEND FUNCTION",
                    "", "7"},
        ProgramCase{"OperatorsAndPrecedence",
                    "FUNCTION F(value)\n  F = -2 ^ 2 & \"|\" & 7 \\ 2 & \"|\" & 7 MOD 3 & \"|\" "
                    "& (1 + 2 * 3) & \"|\" & NOT (1 = 2)\nEND FUNCTION",
                    "", "-4|3|1|7|True"},
        ProgramCase{"BasicLibraryNames",
                    "FUNCTION F(value)\n  F = UCase(Left(value, 2)) & Mid(value, 3, 2) & "
                    "InStr(value, \"d\") & Len(value) & Sqr(16) & Int(-2.5) & Format(1234.5, "
                    "\"#,##0.00\")\nEND FUNCTION",
                    "abcdef", "ABcd464-31,234.50"}),
    [](const auto& info) { return std::string(info.param.name); });

// Keywords, routine names, parameters and library functions match in any letter case in both
// languages, so "f" answers a call to "F".
TEST(ScriptLanguage, NamesIgnoreLetterCase) {
  ScriptWorld w;
  EXPECT_EQ(w.Run(true, "FUNCTION f(VALUE: STRING): STRING; BEGIN RESULT := UPPERCASE(Value); END;",
                  "F", "x"),
            "X");
  EXPECT_EQ(w.Run(false, "function f(Value)\n  MAINCODE = lcase(VALUE)\nend function", "F", "X"),
            "x");
}

// Line and column are 1-based and point at the start of the offending token or character.
struct ErrorCase {
  const char* name;
  bool pascal;
  const char* source;
  int line;
  int column;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CompileErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// A failed compile gives no program, and the result carries its position and message.
TEST_P(CompileErrorTest, ReportsLineColumnAndMessage) {
  const ErrorCase& c = GetParam();
  CompileResult r = CompileScript(c.pascal ? Syntax::kPascal : Syntax::kBasic, c.source);
  ASSERT_EQ(r.program, nullptr);
  EXPECT_EQ(r.line, c.line);
  EXPECT_EQ(r.column, c.column);
  EXPECT_EQ(r.message, c.message);
}

// Traced positions: in "  result := w;" the w stands at column 13, and in "begin result := 'abc;
// end;" the opening quote is at 17. Routine names compare without case, so "a" duplicates "A", and
// the message quotes the second spelling at its column 11. A missing END IF is reported where END
// FUNCTION begins, at column 1.
INSTANTIATE_TEST_SUITE_P(
    Errors, CompileErrorTest,
    ::testing::Values(
        ErrorCase{"PascalMissingSemicolon", true,
                  "function F(v: string): string;\nbegin\n  result := v\n  result := v;\nend;", 4,
                  3, "';' expected but 'result' found"},
        ErrorCase{"PascalUnknownIdentifier", true,
                  "function F(v: string): string;\nbegin\n  result := w;\nend;", 3, 13,
                  "Unknown identifier 'w'"},
        ErrorCase{"PascalUnterminatedString", true,
                  "function F(v: string): string;\nbegin result := 'abc; end;", 2, 17,
                  "Unterminated string"},
        ErrorCase{"PascalWrongArgumentCount", true,
                  "function F(v: string): string;\nbegin result := copy(v, 1); end;", 2, 17,
                  "Wrong number of arguments for 'copy'"},
        ErrorCase{"PascalDuplicateRoutine", true,
                  "procedure A; begin end;\nprocedure a; begin end;", 2, 11,
                  "Routine 'a' is already declared"},
        ErrorCase{"PascalBreakOutsideLoop", true, "procedure A;\nbegin\n  break;\nend;", 3, 3,
                  "'break' outside a loop"},
        ErrorCase{"BasicMissingEndIf", false, "FUNCTION F(v)\n  IF v THEN\n    F = 1\nEND FUNCTION",
                  4, 1, "END IF expected but 'END FUNCTION' found"},
        ErrorCase{"BasicUnknownFunction", false, "FUNCTION F(v)\n  F = Frobnicate(v)\nEND FUNCTION",
                  2, 7, "Unknown function 'Frobnicate'"},
        ErrorCase{"BasicBadCharacter", false, "FUNCTION F(v)\n  F = v ? 2\nEND FUNCTION", 2, 9,
                  "Invalid character '?'"}),
    [](const auto& info) { return std::string(info.param.name); });

// 5000 nested parentheses must give the compile error "Script nested too deeply" in both syntaxes
// rather than crash, while 100 levels still compile.
TEST(ScriptLanguage, DeepNestingIsACompileErrorNotACrash) {
  for (bool pascal : {true, false}) {
    std::string source =
        pascal ? "function F(v: string): string; begin result := " : "FUNCTION F(v)\n  F = ";
    source += std::string(5000, '(') + "1" + std::string(5000, ')');
    source += pascal ? "; end;" : "\nEND FUNCTION";
    CompileResult r = CompileScript(pascal ? Syntax::kPascal : Syntax::kBasic, source);
    EXPECT_EQ(r.program, nullptr);
    EXPECT_EQ(r.message, "Script nested too deeply");
  }
  // Nesting that real scripts use still compiles.
  std::string fine = "function F(v: string): string; begin result := " + std::string(100, '(') +
                     "1" + std::string(100, ')') + "; end;";
  EXPECT_NE(CompileScript(Syntax::kPascal, fine).program, nullptr);
}

TEST(ScriptLanguage, RuntimeErrorsCarryPosition) {
  ScriptWorld w;
  EXPECT_EQ(w.Run(true,
                  "function F(v: string): string;\nbegin\n  result := v;\n  result := 10 div "
                  "StrToInt(v);\nend;",
                  "F", "0"),
            "0");
  EXPECT_TRUE(w.workspace.script_error);
  EXPECT_EQ(w.ui.last_message, "Runtime error at character 16 in line 4 : Division by zero");

  ScriptWorld b;
  b.Run(false, "FUNCTION F(v)\n  F = v * 2\nEND FUNCTION", "F", "abc");
  EXPECT_EQ(b.ui.last_message, "Runtime error at character 9 in line 2: 'abc' is not a number");
}

}  // namespace
}  // namespace vexlode
