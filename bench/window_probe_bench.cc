// How long the window stops answering during the long commands of a large job: a 10 ms timer
// runs beside each command and the longest gap between two of its ticks is the longest time
// the event loop did not answer (the user's clicks and keys wait that long). The job is the
// example invoice report repeated to 1,000,000 lines, the example project over it.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVEXLODE_BENCH=ON
//   cmake --build build-bench --target window_probe_bench
//   xvfb-run -a build-bench/bench/window_probe_bench [LINES]
//
// The goal is a longest gap under 250 ms for every command: loading the report, analyzing it,
// the first and the next visit of the report preview, Find of an absent word, the caret keys at
// the end of the report and scrolling the data table.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "project/project_file.h"
#include "project/workspace.h"
#include "script/script_host.h"
#include "table/query_pipeline.h"
#include "window/find_dialog.h"
#include "window/main_window.h"

namespace vexlode {
namespace {

// The longest gap between the ticks of a 10 ms timer while `command` runs.
struct Probe {
  QTimer timer;
  QElapsedTimer since_tick;
  qint64 longest = 0;

  Probe() {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      longest = std::max(longest, since_tick.restart());
    });
  }

  void Measure(const char* name, const std::function<void()>& command) {
    QApplication::processEvents();
    longest = 0;
    QElapsedTimer wall;
    wall.start();
    since_tick.start();
    timer.start();
    command();
    QApplication::processEvents();
    longest = std::max(longest, since_tick.elapsed());
    timer.stop();
    std::printf("%-8s  %8.2f s  longest without an answer: %6lld ms%s\n", name,
                static_cast<double>(wall.elapsed()) / 1000.0, static_cast<long long>(longest),
                longest < 250 ? "" : "  (over 250 ms)");
    std::fflush(stdout);
  }
};

std::string WriteReport(const std::string& folder, size_t lines) {
  std::ifstream example(std::string(VEXLODE_SOURCE_DIR) + "/examples/invoices.txt",
                        std::ios::binary);
  std::stringstream buffer;
  buffer << example.rdbuf();
  const std::string page = buffer.str();
  const size_t page_lines = static_cast<size_t>(std::count(page.begin(), page.end(), '\n'));
  const std::string path = folder + "/probe-report.txt";
  std::ofstream out(path, std::ios::binary);
  for (size_t written = 0; written < lines; written += page_lines) out << page;
  return path;
}

}  // namespace
}  // namespace vexlode

int main(int argc, char** argv) {
  using namespace vexlode;
  QApplication app(argc, argv);
  const size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const std::string folder =
      (std::filesystem::temp_directory_path() / "vexlode-window-probe").string();
  std::filesystem::create_directories(folder);
  const std::string report = WriteReport(folder, lines);

  Workspace workspace;
  workspace.work_folder = folder + "/";
  InstallQueryPipeline(workspace);
  workspace.scripts = MakeScriptHost(workspace);
  NewProject(workspace);
  MainWindow window(workspace);
  window.resize(1100, 760);
  ReadProject(workspace, std::string(VEXLODE_SOURCE_DIR) + "/examples/invoices.vxj");
  window.ShowProject();
  window.StartRefresh();
  window.SetFileChooser([&](const MainWindow::FileRequest&) { return QString::fromStdString(report); });
  window.show();
  QApplication::processEvents();

  Probe probe;
  std::printf("window probe on %zu lines\n", lines);
  probe.Measure("load", [&] { window.LoadInputFile(); });
  probe.Measure("analyze", [&] { window.Analyze(); });
  probe.Measure("preview", [&] { window.Pages()->setCurrentIndex(kReportPreviewPage); });
  probe.Measure("preview2", [&] {
    window.Pages()->setCurrentIndex(kSetupPage);
    window.Pages()->setCurrentIndex(kReportPreviewPage);
  });
  probe.Measure("find", [&] {
    window.Pages()->setCurrentIndex(kSetupPage);
    window.Find();
    window.Finder()->SetText("no such words anywhere");
    // The "No more occurences!" box is answered as soon as it shows.
    QTimer::singleShot(0, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    closer.start();
    emit window.Finder()->FindNext();
    closer.stop();
  });
  // The caret taken to the end of the loaded report and moved up line by line, as the keys do.
  probe.Measure("keys", [&] {
    window.Pages()->setCurrentIndex(kSetupPage);
    QsciScintilla* input = window.InputEditor();
    input->setFocus();
    input->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QApplication::processEvents();
    for (int step = 0; step < 10; ++step) {
      input->SendScintilla(QsciScintillaBase::SCI_LINEUP);
      QApplication::processEvents();
    }
  });
  probe.Measure("scroll", [&] {
    window.Pages()->setCurrentIndex(kDataTablePage);
    QScrollBar* bar = window.Grid()->verticalScrollBar();
    for (int step = 0; step <= 20; ++step) {
      bar->setValue(bar->maximum() / 20 * step);
      QApplication::processEvents();
    }
  });
  return 0;
}
