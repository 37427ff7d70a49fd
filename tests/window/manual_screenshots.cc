// Takes the user manual's pictures of the real window: run under `xvfb-run -a` with the folder
// to write to. First the tutorial: a new project built on the example report from the first
// selection to an exported workbook, each step done through the window's own commands. Then the
// example job: analyzed, one picture per page shown.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <memory>

#include "project/project_file.h"
#include "project/workspace.h"
#include "script/script_host.h"
#include "table/query_pipeline.h"
#include "util/file_utils.h"
#include "window/main_window.h"
#include "window/setup_workbench.h"

// The window as it is shown now, once its pending paints are done, into `out`/`name`.png.
void Shoot(QWidget& window, const QString& out, const QString& name) {
  QTest::qWait(300);
  window.grab().save(out + "/" + name + ".png");
  std::printf("%s/%s.png\n", qPrintable(out), qPrintable(name));
}

int main(int argc, char** argv) {
  using namespace vexlode;
  if (argc < 2) {
    std::fprintf(stderr, "usage: manual_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vexlode");
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") {
    QIcon::setThemeName("Adwaita");
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  // Answers the next modal prompt or message: a name prompt gets `answer`, a message box OK.
  auto answer_next = [](const QString& answer) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      timer->stop();
      timer->deleteLater();
      if (auto* prompt = qobject_cast<QInputDialog*>(modal)) {
        prompt->setTextValue(answer);
        prompt->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->accept();
      }
    });
    timer->start();
  };

  {
    // The tutorial, on a project of its own.
    auto job = std::make_unique<Workspace>();
    job->work_folder = QDir::tempPath().toStdString() + "/";
    InstallQueryPipeline(*job);
    job->scripts = MakeScriptHost(*job);
    NewProject(*job);
    MainWindow tutorial(*job);
    tutorial.resize(1200, 780);
    tutorial.StartRefresh();
    tutorial.show();
    // The fields follow the selection made in the focused sample, so the window must be active.
    QApplication::setActiveWindow(&tutorial);
    if (!QTest::qWaitForWindowActive(&tutorial)) std::fprintf(stderr, "window not active\n");
    auto step = [&](const QString& name) { Shoot(tutorial, out, name); };
    const QString report = QString(VEXLODE_EXAMPLES) + "/invoices.txt";
    const QString workbook = QDir::tempPath() + "/invoice-lines.xlsx";
    tutorial.SetFileChooser([&](const MainWindow::FileRequest& request) {
      return request.save ? workbook : report;
    });
    tutorial.LoadInputFile();
    step("tutorial-1-loaded");

    // An item line selected in the report and taken as the trap's sample.
    QsciScintilla* input = tutorial.InputEditor();
    input->setSelection(6, 0, 7, 62);
    SetupWorkbench* bench = tutorial.Workbench();
    bench->SetCurrentSampleSource(input);
    bench->GrabSampleText();
    step("tutorial-2-sample");

    // The trap line: blanks, a letter, "-" and three digits, as item codes are written.
    auto* trap_line = bench->findChild<QsciScintilla*>("T");
    trap_line->setFocus();
    trap_line->setCursorPosition(0, 2);
    QTest::mouseClick(bench->findChild<QPushButton*>("Alpha"), Qt::LeftButton);
    QTest::keyClicks(trap_line, "-");
    for (int i = 0; i < 3; ++i) {
      QTest::mouseClick(bench->findChild<QPushButton*>("Numeric"), Qt::LeftButton);
    }
    step("tutorial-3-trap-line");

    // The fields: the automatic "NewField" goes, and New field makes each field under the name
    // typed into its prompt; selecting its text in the sample marks where it lies.
    auto* sample = bench->findChild<QsciScintilla*>("S");
    auto mark = [&](int column, int length) {
      QApplication::setActiveWindow(&tutorial);
      sample->setFocus();
      if (!sample->hasFocus()) std::fprintf(stderr, "the sample has no focus\n");
      sample->setSelection(0, column, 0, column + length);
      bench->Synchronize();
    };
    bench->FieldList()->setFocus();
    bench->DeleteSelectedField();
    struct Field {
      const char* name;
      int column, length;
    };
    for (const Field& f : {Field{"Item", 2, 5}, Field{"Description", 9, 22}, Field{"Qty", 35, 5},
                           Field{"Amount", 53, 9}}) {
      answer_next(f.name);
      bench->NewField(true);
      mark(f.column, f.length);
    }
    step("tutorial-4-fields");

    tutorial.Analyze();
    tutorial.Pages()->setCurrentIndex(kDataTablePage);
    step("tutorial-5-data-table");

    answer_next("");  // "exported successfully"
    tutorial.ExportDataTableCommand();
    step("tutorial-6-exported");
    tutorial.Pages()->setCurrentIndex(kSetupPage);
    job->project.Saved = true;
  }

  auto workspace = std::make_unique<Workspace>();
  workspace->work_folder = std::string(VEXLODE_EXAMPLES) + "/";
  InstallQueryPipeline(*workspace);
  workspace->scripts = MakeScriptHost(*workspace);
  NewProject(*workspace);
  MainWindow window(*workspace);
  window.resize(1200, 780);
  ReadProject(*workspace, std::string(VEXLODE_EXAMPLES) + "/invoices.vxj");
  window.ShowProject();
  window.StartRefresh();
  window.show();
  QTest::qWait(400);
  auto shoot = [&](const QString& name) { Shoot(window, out, name); };
  shoot("setup-input");
  window.Action("Generatedebuglog1")->setChecked(true);
  window.Analyze();
  window.LowerPages()->setCurrentIndex(2);
  shoot("setup-log");
  window.LowerPages()->setCurrentIndex(0);
  const char* names[] = {"setup",          "scripts",        "query",         "user-query",
                         "data-table",     "report-editor",  "report-query",  "report-preview",
                         "export-editor",  "export-query",   "export-preview"};
  for (int page = 0; page < kPageCount; ++page) {
    window.Pages()->setCurrentIndex(page);
    shoot(QString("page-%1-%2").arg(page).arg(names[page]));
  }
  return 0;
}
