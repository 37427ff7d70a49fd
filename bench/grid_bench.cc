// The data grid over a large table: the time from the end of an analyze run to the grid's first
// paint, and the memory the grid adds. The model reads the table itself, so neither should grow
// with a copy of the table.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVEXLODE_BENCH=ON
//   cmake --build build-bench --target grid_bench && QT_QPA_PLATFORM=offscreen build-bench/bench/grid_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <cstdio>
#include <memory>
#include <string>

#include "project/project_file.h"
#include "project/workspace.h"
#include "table/data_table.h"
#include "window/main_window.h"

namespace vexlode {
namespace {

// Resident memory in bytes, from /proc.
size_t ResidentBytes() {
  long pages_total = 0, pages_resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(pages_resident) * 4096;
}

// The analyzed invoice table: six columns as the example job makes them.
void FillInvoiceTable(DataTable& table, size_t rows) {
  table.SetColumns({{"CustNo", 10},
                    {"CustName", 30},
                    {"Item", 8},
                    {"Description", 30},
                    {"Qty", 8},
                    {"Amount", 12}});
  table.Reserve(rows, rows * 60);
  for (size_t r = 0; r < rows; ++r) {
    const size_t row = table.AppendRow();
    table.SetValue(row, 0, std::to_string(10000 + r / 50));
    table.SetValue(row, 1, "Customer number " + std::to_string(r / 50));
    table.SetValue(row, 2, std::to_string(r % 9000 + 1000));
    table.SetValue(row, 3, "Widget, standard size " + std::to_string(r % 97));
    table.SetValue(row, 4, std::to_string(r % 40 + 1));
    table.SetValue(row, 5, std::to_string(r % 100000) + ".50");
  }
}

void BM_GridFirstPaintAfterAnalyze(benchmark::State& state) {
  const size_t rows = static_cast<size_t>(state.range(0));
  Workspace workspace;
  NewProject(workspace);
  MainWindow window(workspace);
  window.resize(1100, 760);
  window.show();
  window.Pages()->setCurrentIndex(kDataTablePage);
  QApplication::processEvents();
  FillInvoiceTable(workspace.table, rows);
  const size_t before = ResidentBytes();
  for (auto _ : state) {
    window.ShowAnalyzeResult();
    window.Grid()->viewport()->repaint();  // the first paint of the new rows
    QApplication::processEvents();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["table_MB"] = static_cast<double>(workspace.table.MemoryUsage()) / 1e6;
  state.counters["grid_added_MB"] =
      static_cast<double>(ResidentBytes() > before ? ResidentBytes() - before : 0) / 1e6;
}
BENCHMARK(BM_GridFirstPaintAfterAnalyze)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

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
