// The Setup workbench's synchronisation tick on a full project: 129 traps of 129 fields, the
// selected trap holding 1,000 sample lines. The three 10 ms timers run this all the time, so an
// idle tick must cost next to nothing, and a change of trap must stay well under a frame.
#include <benchmark/benchmark.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QListWidget>
#include <memory>
#include <string>

#include "project/workspace.h"
#include "window/setup_workbench.h"

namespace vexlode {
namespace {

std::unique_ptr<Workspace> FullProject() {
  auto workspace = std::make_unique<Workspace>();
  std::string sample;
  for (int i = 0; i < 1000; ++i) {
    sample += "  A-" + std::to_string(100 + i % 900) +
              "  Widget, small                26      4.75      123.50\r\n";
  }
  for (int t = 0; t < kMaxTraps; ++t) {
    TTrap trap = NewTrap(workspace->project, t, "Trap" + std::to_string(t));
    trap.SampleLines = sample;
    trap.Pattern = "  \xC3-\xD1\xD1\xD1  X";  // matches no line: every line is tested
    for (int f = 0; f < kMaxFields; ++f) {
      TField& field = trap.Fields[static_cast<size_t>(f)];
      field.FieldName = "Field" + std::to_string(f);
      field.Line = f % 1000;
      field.Start = 2;
      field.Length = 5;
      field.Numeric = f % 2 == 0;
      field.NumFormat = f % 2 == 0 ? "1.2f" : "";
    }
    trap.FieldCount = kMaxFields;
    InsertTrap(workspace->project, t, trap);
  }
  return workspace;
}

struct Bench {
  Bench() : workspace(FullProject()) {
    window = std::make_unique<QWidget>();
    bench = new SetupWorkbench(*workspace, window.get());
    bench->resize(1100, 560);
    window->resize(1100, 560);
    window->show();
    window->activateWindow();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    bench->ProjectChanged();
  }
  QListWidget* Traps() const { return static_cast<QListWidget*>(bench->TrapList()); }

  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<QWidget> window;
  SetupWorkbench* bench;
};

// Nothing changed: what every 10 ms tick costs while the user reads, with the sample editor
// focused so that the field's selection readout runs too.
void BM_IdleTick(benchmark::State& state) {
  Bench b;
  auto* sample = b.bench->findChild<QsciScintilla*>("S");
  sample->setFocus();
  QApplication::processEvents();
  b.bench->Synchronize();
  if (!sample->hasFocus()) state.SkipWithError("the sample editor did not get the focus");
  for (auto _ : state) b.bench->Synchronize();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

// Another trap selected: the tick that loads its 129 fields, its pattern and its 1,000 sample
// lines and looks for the first matching line.
void BM_TrapChangeTick(benchmark::State& state) {
  Bench b;
  int row = 0;
  for (auto _ : state) {
    row = row == 0 ? 1 : 0;
    b.Traps()->setCurrentRow(row);
    b.bench->Synchronize();
  }
}
BENCHMARK(BM_TrapChangeTick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexlode

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
