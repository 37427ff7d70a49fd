// Pictures of the pages on the example project, for a person to look at: run with
// VEXLODE_SCREENSHOTS set to a folder (for instance under xvfb-run -a) and every page is saved
// there as a PNG. Without it the case is skipped.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "window/band_editor_page.h"
#include "window/example_workspace.h"
#include "window/internal_query_page.h"
#include "window/preferences_dialog.h"
#include "window/query_builder_widget.h"
#include "window/query_editor_page.h"
#include "window/script_page.h"
#include "window/user_query_page.h"

namespace vexlode {
namespace {

// Dialogs are grabbed at their own size hint and every other page at 960×640. The 200 ms wait lets
// pending paints finish before the grab. A failed save is reported through EXPECT, so the
// remaining pictures are still taken.
void Save(QWidget& widget, const QString& folder, const QString& name) {
  widget.resize(widget.inherits("QDialog") ? widget.sizeHint() : QSize(960, 640));
  widget.show();
  QTest::qWait(200);
  EXPECT_TRUE(widget.grab().save(folder + "/" + name + ".png"));
}

// The skip comes before the example workspace is built, so without the variable nothing is
// analyzed.
TEST(PageScreenshotsTest, EveryPageOnTheExampleProject) {
  const QString folder = qEnvironmentVariable("VEXLODE_SCREENSHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set VEXLODE_SCREENSHOTS to a folder for the pictures";
  testing::ExampleWorkspace example(/*analyze=*/true);
  Workspace& ws = example.workspace;
  // Both texts are set before any page is entered, so the pictures show this user query and this
  // script rather than the example's own.
  ws.project.UserSQL =
      "SELECT CustName, Amount\r\nFROM datatable\r\nWHERE Amount > 100\r\nORDER BY #Amount desc;"
      "UPDATE datatable SET Qty = '0' WHERE Qty = ''";
  ws.project.ScriptText =
      "function Script1 (value:string);\r\nbegin\r\n  { keep the value }\r\n  result := "
      "Trim(value) + GetLine(0);\r\nend;";

  ScriptPage script(ws);
  script.Enter();
  Save(script, folder, "1-scripts");

  InternalQueryPage internal(ws);
  internal.Enter();
  Save(internal, folder, "2-query");

  UserQueryPage user(ws);
  user.Enter();
  // Row 0 is selected and polled so the builder shows the first statement in the picture.
  // StopRefresh afterwards ends the page's refresh poll.
  user.List()->setCurrentRow(0);
  user.Poll();
  Save(user, folder, "3-user-query");
  user.StopRefresh();

  BandEditorPage report(ws, BandEditorKind::kReport);
  report.Enter();
  report.Band(3)->setFocus();
  Save(report, folder, "5-report-editor");

  QueryEditorPage report_query(ws, QueryEditorKind::kReport);
  report_query.Enter();
  Save(report_query, folder, "6-report-query");

  BandEditorPage export_editor(ws, BandEditorKind::kExport);
  export_editor.Enter();
  Save(export_editor, folder, "8-export-editor");

  QueryEditorPage export_query(ws, QueryEditorKind::kExport);
  export_query.Enter();
  // The builder is given this statement so the export query picture shows a built query instead of
  // the default one.
  export_query.Builder()->SetSql("SELECT Item, Qty, Amount\r\nFROM datatable\r\nORDER BY Item");
  Save(export_query, folder, "9-export-query");

  PreferencesDialog preferences(ws);
  Save(preferences, folder, "preferences");
}

}  // namespace
}  // namespace vexlode
