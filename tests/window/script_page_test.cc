// The "Scripts" page.
#include "window/script_page.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "window/example_workspace.h"
#include "window/qt_text.h"

namespace vexlode {
namespace {

using testing::ExampleWorkspace;

// Runs the same clicks for both syntaxes: a Pascal flag of 1 expects a Pascal "function ... begin
// ... end;" routine, and 0 expects a "FUNCTION ... END FUNCTION" block. Each case starts from an
// empty script, so the first click writes exactly c.first and names the routine Script1.
TEST(ScriptPageTest, NewFunctionWritesARoutineInTheProjectsSyntax) {
  struct Case {
    int32_t pascal;
    const char* first;
    const char* second;
  };
  for (const Case& c :
       {Case{1, "function Script1 (value:string);\r\nbegin\r\n  result := value;\r\nend;",
             "function Script2 (value:string);"},
        Case{0, "FUNCTION Script1 (value)\r\n  MainCode = value\r\nEND FUNCTION",
             "FUNCTION Script2 (value)"}}) {
    ExampleWorkspace example;
    Workspace& ws = example.workspace;
    // An empty script makes the first routine the whole text, so the text can be compared as a
    // whole.
    ws.project.ScriptText = "";
    ws.project.Pascal = c.pascal;
    ScriptPage page(ws);
    page.Enter();
    EXPECT_EQ(page.ShowsPascal(), c.pascal == 1);
    QTest::mouseClick(page.NewFunctionButton(), Qt::LeftButton);
    EXPECT_EQ(ws.project.ScriptText, c.first);
    EXPECT_EQ(FromQtLossy(page.Editor()->text()), c.first);
    // A routine written by the button counts as an edit.
    EXPECT_FALSE(ws.project.Saved);
    QTest::mouseClick(page.NewFunctionButton(), Qt::LeftButton);
    // The second routine goes after the first, with a blank line between them. That adds two CRLF
    // pairs, 4 characters, so the prefix length is c.first's size plus 4.
    EXPECT_EQ(ws.project.ScriptText.substr(0, std::string(c.first).size() + 4),
              std::string(c.first) + "\r\n\r\n");
    // The routine number counts up, so the second routine is Script2.
    EXPECT_NE(ws.project.ScriptText.find(c.second), std::string::npos) << ws.project.ScriptText;
  }
}

TEST(ScriptPageTest, EnterFollowsTheSyntaxAndListsTheLibrary) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  ScriptPage page(ws);
  ws.project.Pascal = 0;
  page.Enter();
  EXPECT_FALSE(page.ShowsPascal());
  // Enter fills the editor's completion words and its parameter hints.
  EXPECT_TRUE(page.CompletionWords().contains("GetFieldByName"));
  EXPECT_TRUE(page.CompletionWords().contains("CurrentLine"));
  EXPECT_TRUE(page.ParameterHints().contains("GetField (Arg1, Arg2, Arg3)"));
  EXPECT_TRUE(page.ParameterHints().contains("copy (Arg1, Arg2, Arg3)"));
  ws.project.Pascal = 1;
  page.Enter();
  EXPECT_TRUE(page.ShowsPascal());
  // Switching the shown syntax on Enter is no edit.
  EXPECT_TRUE(ws.project.Saved);
}

TEST(ScriptPageTest, TypingIsAnEditAndLoadingIsNot) {
  ExampleWorkspace example;
  Workspace& ws = example.workspace;
  ScriptPage page(ws);
  ws.project.ScriptText = "function A (value:string);\r\nbegin\r\nend;";
  // Loading the project's text into the editor through ProjectChanged leaves the project saved.
  page.ProjectChanged();
  EXPECT_EQ(FromQtLossy(page.Editor()->text()), ws.project.ScriptText);
  EXPECT_TRUE(ws.project.Saved);
  page.Editor()->setCursorPosition(0, 0);
  page.Editor()->insert("{x}");
  // Text typed in the editor reaches the project's ScriptText at once and marks the project
  // unsaved.
  EXPECT_EQ(ws.project.ScriptText.substr(0, 4), "{x}f");
  EXPECT_FALSE(ws.project.Saved);
}

}  // namespace
}  // namespace vexlode
