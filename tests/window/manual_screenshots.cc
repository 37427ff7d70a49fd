// Takes the user manual's pictures of the real window: run under `xvfb-run -a` with the folder
// to write to. Opens the example job, analyzes it and saves one picture per page shown.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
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
  auto workspace = std::make_unique<Workspace>();
  workspace->work_folder = std::string(VEXLODE_EXAMPLES) + "/";
  InstallQueryPipeline(*workspace);
  workspace->scripts = MakeScriptHost(*workspace);
  NewProject(*workspace);
  MainWindow window(*workspace);
  window.resize(1100, 760);
  ReadProject(*workspace, std::string(VEXLODE_EXAMPLES) + "/invoices.vxj");
  window.ShowProject();
  window.StartRefresh();
  window.show();
  QTest::qWait(400);
  auto shoot = [&](const QString& name) {
    QTest::qWait(300);
    window.grab().save(out + "/" + name + ".png");
    std::printf("%s/%s.png\n", qPrintable(out), qPrintable(name));
  };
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
