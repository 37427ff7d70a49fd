// The window run and batch printing: the Qt side of start-up.
#include <QApplication>
#include <QIcon>
#include <memory>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/window_entry.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "util/error.h"
#include "window/main_window.h"
#include "window/printing.h"

namespace vexlode {

// The window run: a new project without arguments, else the project with its options applied.
int RunWindow(int argc, char** argv, const std::vector<std::string>& args) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vexlode");
  QApplication::setApplicationVersion("1.2");
  QApplication::setDesktopFileName("vexlode");
  // Outside a desktop session no icon theme is chosen; the freedesktop default one serves.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") {
    QIcon::setThemeName("Adwaita");
  }
  auto workspace = std::make_unique<Workspace>();
  PrepareWorkspace(*workspace);
  workspace->project.PdfReading = kPdfLayout;  // the untitled project is made in the window
  MainWindow window(*workspace);
  if (!args.empty()) {
    const std::string project_path = ExistingFile(args[0]);
    if (project_path.empty()) {
      workspace->ui->ShowMessage(MessageKind::kError, "File " + args[0] + " not found!");
      return 1;
    }
    bool read = true;
    try {
      ReadProject(*workspace, project_path);
    } catch (const VexlodeError& error) {
      workspace->ui->ShowMessage(MessageKind::kError, error.what());
      read = false;
    }
    if (read) {
      BatchSettings unused;
      if (ApplyOptions(*workspace, args, unused) == Outcome::kEnd) return 1;
      // The options change the project in memory only: it still reads as saved.
      workspace->project.Saved = true;
    }
    window.ShowProject();
  }
  window.StartRefresh();
  window.show();
  return app.exec();
}

std::shared_ptr<void> StartBatchPrinting(const char* program, bool offscreen,
                                         std::function<void(const Workspace&)>& print) {
  if (offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to its argument count and vector: they live beside it.
  struct PrintingApp {
    int argc = 1;
    char* argv[2];
    std::unique_ptr<QApplication> app;
  };
  auto printing = std::make_shared<PrintingApp>();
  printing->argv[0] = const_cast<char*>(program);
  printing->argv[1] = nullptr;
  printing->app = std::make_unique<QApplication>(printing->argc, printing->argv);
  print = PrintReportOnDefaultPrinter;
  return printing;
}

}  // namespace vexlode
