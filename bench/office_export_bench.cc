// The binary office exports (.xls, .doc, .mdb) of a 500,000-row, 8-column data table, each
// written to a file in the temporary folder, as the export command writes it. The time is wall
// time (the file is synced to disk before the rename); peak_RSS_MB is the process's peak so far,
// the table itself included.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "export/office_writers.h"
#include "table/data_table.h"

namespace vexlode {
namespace {

const DataTable& Rows(int64_t count) {
  static DataTable table;
  static int64_t made = 0;
  if (made != count) {
    table.SetColumns({{"Region", 20},
                      {"Customer", 30},
                      {"Item", 10},
                      {"Description", 40},
                      {"Qty", 10},
                      {"Price", 12},
                      {"Amount", 12},
                      {"Date", 10}});
    table.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 80);
    static const char* kRegions[] = {"East", "North", "South", "West"};
    for (int64_t i = 0; i < count; ++i) {
      size_t row = table.AppendRow();
      table.SetValue(row, 0, kRegions[i % 4]);
      table.SetValue(row, 1, "Customer " + std::to_string(i % 5000));
      table.SetValue(row, 2, "A-" + std::to_string(100 + i % 900));
      table.SetValue(row, 3, "Widget, small \"" + std::to_string(i) + "\"");
      table.SetValue(row, 4, std::to_string(1 + i % 40));
      table.SetValue(row, 5, std::to_string(i % 100) + ".25");
      table.SetValue(row, 6, std::to_string((1 + i % 40) * (i % 100)) + ".50");
      table.SetValue(row, 7, "2024/0" + std::to_string(1 + i % 9) + "/1" + std::to_string(i % 10));
    }
    made = count;
  }
  return table;
}

using Writer = void (*)(const DataTable&, UserInterface*, const std::string&);

void BM_Export(benchmark::State& state, Writer write, const char* extension) {
  const DataTable& rows = Rows(state.range(0));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vexlode_bench_" + std::to_string(::getpid()) + extension))
                               .string();
  for (auto _ : state) write(rows, nullptr, path);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  std::filesystem::remove(path);
}

BENCHMARK_CAPTURE(BM_Export, xls, WriteXls, ".xls")
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Export, doc, WriteDoc, ".doc")
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Export, mdb, WriteMdb, ".mdb")
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
}  // namespace vexlode

BENCHMARK_MAIN();
