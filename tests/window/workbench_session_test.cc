// The example job built by hand: every trap and field of examples/invoices.vxj made through the
// workbench's own commands on examples/invoices.txt, then analyzed; the data table must be the one
// the example project gives. With VEXLODE_SCREENSHOTS set to a folder, the session leaves a
// picture of the window after each step there (run it under xvfb-run to see real fonts).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "extract/analyze.h"
#include "extract/trap_workbench.h"
#include "input/load_input.h"
#include "project/project_file.h"
#include "util/file_utils.h"
#include "workbench_test_support.h"

namespace vexlode {
namespace {

class SessionTest : public WorkbenchTest {
 protected:
  void Shot(const char* name) {
    const char* folder = std::getenv("VEXLODE_SCREENSHOTS");
    if (!folder) return;
    bench->Synchronize();
    QApplication::processEvents();
    window->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
  }

  void NewTrapNamed(const char* name) {
    L()->setFocus();
    AnswerPrompt(name);
    QTest::keyClick(L(), Qt::Key_Insert);
  }
  void NewFieldNamed(const char* name) {
    F()->setFocus();
    AnswerPrompt(name);
    QTest::keyClick(F(), Qt::Key_Insert);
  }
  // Selects input line `line` whole and presses "Grad sample text".
  void GrabInputLine(int line) {
    input->setFocus();
    const QString text = input->text(line);
    int length = static_cast<int>(text.size());
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    input->setSelection(line, 0, line, length);
    QTest::mouseClick(Child<QPushButton>("GradSampleText"), Qt::LeftButton);
  }
  void TypeTrapLine(int column, const char* text) {
    T()->setFocus();
    T()->setCursorPosition(0, column);
    QTest::keyClicks(T(), text);
  }
  void ListKey(Qt::Key key) {
    L()->setFocus();
    QTest::keyClick(L(), key, Qt::ControlModifier);
  }
  // The field dialog: name, trimming both sides, size, padding character 32, and the number
  // settings.
  void FieldProperties(const char* name, const char* size, bool numeric = false,
                       const char* format = "") {
    OnNextModal([=](QWidget* modal) {
      modal->findChild<QLineEdit*>("FieldName")->setText(name);
      modal->findChild<QComboBox*>("Trim")->setCurrentIndex(3);
      modal->findChild<QLineEdit*>("Size")->setText(size);
      modal->findChild<QLineEdit*>("PadChar")->setText("32");
      modal->findChild<QCheckBox*>("Numeric")->setChecked(numeric);
      modal->findChild<QComboBox*>("NumFormat")->setCurrentText(format);
      static_cast<QDialog*>(modal)->accept();
    });
    F()->setFocus();
    QTest::keyClick(F(), Qt::Key_Return);
  }
};

TEST_F(SessionTest, BuildsTheExampleProjectAndGetsItsDataTable) {
  const std::string report = std::string(VEXLODE_EXAMPLES) + "/invoices.txt";
  LoadInput(ws, report);
  input->setText(ToQt(LoadTextFile(report)));
  Shot("01-start");

  // The customer header: "Customer: C1001  Northwind Traders" on line 5 of the report.
  NewTrapNamed("Customer");
  GrabInputLine(4);
  TypeTrapLine(0, "Customer:");
  ListKey(Qt::Key_H);  // As header
  ListKey(Qt::Key_R);  // no new record
  ASSERT_EQ(F()->currentRow(), 0);  // the field made with the trap
  SelectInSample(0, 10, 6);
  FieldProperties("CustNo", "6");
  NewFieldNamed("CustName");
  SelectInSample(0, 17, 30);
  FieldProperties("CustName", "30");
  Shot("02-customer");

  // The detail line: two blanks, a letter, "-" and three digits.
  NewTrapNamed("Item");
  GrabInputLine(6);
  ListKey(Qt::Key_D);  // As detail
  ListKey(Qt::Key_R);  // starts a record
  T()->setFocus();
  T()->setCursorPosition(0, 2);
  QTest::mouseClick(Child<QPushButton>("Alpha"), Qt::LeftButton);
  QTest::keyClicks(T(), "-");
  for (int i = 0; i < 3; ++i) QTest::mouseClick(Child<QPushButton>("Numeric"), Qt::LeftButton);
  struct Cut {
    const char* name;
    int start, length;
    const char* size;
    bool numeric;
    const char* format;
  };
  for (const Cut& cut : {Cut{"Item", 2, 5, "5", false, ""},
                         Cut{"Description", 9, 26, "26", false, ""},
                         Cut{"Qty", 35, 5, "5", true, ""}, Cut{"Price", 40, 10, "10", true, "1.2f"},
                         Cut{"Amount", 50, 12, "12", true, "1.2f"}}) {
    NewFieldNamed(cut.name);
    SelectInSample(0, cut.start, cut.length);
    FieldProperties(cut.name, cut.size, cut.numeric, cut.format);
  }
  Shot("03-item");

  // The customer total footer.
  NewTrapNamed("Total");
  GrabInputLine(11);
  ListKey(Qt::Key_F);  // As footer
  ListKey(Qt::Key_R);  // no new record
  TypeTrapLine(36, "Customer total:");
  NewFieldNamed("CustTotal");
  SelectInSample(0, 51, 11);
  FieldProperties("CustTotal", "11", true, "1.2f");
  L()->setCurrentRow(1);
  F()->setCurrentRow(4);
  Shot("04-total");

  // The traps and fields are the example's.
  Workspace example;
  SilentInterface example_ui;
  example.ui = &example_ui;
  example.work_folder = ::testing::TempDir();
  InstallQueryPipeline(example);
  example.scripts = MakeScriptHost(example);
  ReadProject(example, std::string(VEXLODE_EXAMPLES) + "/invoices.vxj");
  ASSERT_EQ(ws.project.TrapCount, example.project.TrapCount);
  for (int t = 0; t < ws.project.TrapCount; ++t) {
    const TTrap& built = Trap(t);
    const TTrap& wanted = example.project.Traps[static_cast<size_t>(t)];
    SCOPED_TRACE(wanted.TrapName);
    EXPECT_EQ(built.TrapName, wanted.TrapName);
    EXPECT_FALSE(PatternsDiffer(built.Pattern, wanted.Pattern)) << built.Pattern;
    EXPECT_EQ(built.Kind, wanted.Kind);
    EXPECT_EQ(built.NewRecord, wanted.NewRecord);
    EXPECT_EQ(built.Level, wanted.Level);
    EXPECT_EQ(built.CaseCompare, wanted.CaseCompare);
    EXPECT_EQ(built.RelativePos, wanted.RelativePos);
    ASSERT_EQ(built.FieldCount, wanted.FieldCount);
    for (int f = 0; f < built.FieldCount; ++f) {
      EXPECT_EQ(built.Fields[static_cast<size_t>(f)], wanted.Fields[static_cast<size_t>(f)])
          << wanted.Fields[static_cast<size_t>(f)].FieldName;
    }
  }
  EXPECT_FALSE(ws.project.Saved);

  // Analyzed, both give the same data table.
  ASSERT_TRUE(AnalyzeInput(ws));
  ASSERT_TRUE(AnalyzeInput(example));
  ASSERT_EQ(ws.table.ColumnCount(), example.table.ColumnCount());
  ASSERT_EQ(ws.table.RowCount(), example.table.RowCount());
  ASSERT_GT(ws.table.RowCount(), 10u);
  for (int c = 0; c < ws.table.ColumnCount(); ++c) {
    EXPECT_EQ(ws.table.ColumnName(c), example.table.ColumnName(c));
    for (size_t r = 0; r < ws.table.RowCount(); ++r) {
      EXPECT_EQ(ws.table.Value(r, c), example.table.Value(r, c)) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(ui.errors, 0) << ui.last_message;

  // The example project itself, opened: showing it is no edit.
  ReadProject(ws, std::string(VEXLODE_EXAMPLES) + "/invoices.vxj");
  bench->ProjectChanged();
  L()->setCurrentRow(1);
  bench->Synchronize();
  EXPECT_TRUE(ws.project.Saved);
  EXPECT_EQ(Label("Label3"), "Fields for trap \"Item\":");
  Shot("05-example-opened");
}

}  // namespace
}  // namespace vexlode
