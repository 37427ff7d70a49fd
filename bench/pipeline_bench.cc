// The query pipeline on a 1,000,000-row data table: the internal query (a WHERE, a GROUP BY with
// sum, an ORDER BY) end to end through RunQuery, against the engine's own time for the same query
// on a table it already holds. A third figure is the table-file round trip (write the table as
// text, parse it back) that handing the table over in memory saves on every query.
#include <benchmark/benchmark.h>

#include <string>

#include "project/workspace.h"
#include "sql/tvel_sql.h"
#include "table/query_pipeline.h"

namespace vexlode {
namespace {

constexpr int64_t kRows = 1'000'000;
const char* const kQuery =
    "SELECT Region,sum(Amount) FROM datatable\r\nWHERE (Amount > 10)\r\nGROUP BY Region\r\n"
    "ORDER BY #Amount desc";

void Fill(DataTable& table) {
  table.SetColumns({{"Region", 20}, {"Customer", 30}, {"Item", 10}, {"Qty", 10},
                    {"Price", 12}, {"Amount", 12}});
  table.Reserve(kRows, kRows * 50);
  static const char* kRegions[] = {"East", "North", "South", "West", "Central"};
  for (int64_t i = 0; i < kRows; ++i) {
    size_t row = table.AppendRow();
    table.SetValue(row, 0, kRegions[i % 5]);
    table.SetValue(row, 1, "Customer " + std::to_string(i % 5000));
    table.SetValue(row, 2, "A-" + std::to_string(100 + i % 900));
    table.SetValue(row, 3, std::to_string(1 + i % 40));
    table.SetValue(row, 4, std::to_string(i % 100) + ".25");
    table.SetValue(row, 5, std::to_string((1 + i % 40) * (i % 100)) + ".50");
  }
}

Workspace& SharedWorkspace() {
  static Workspace* ws = [] {
    auto* w = new Workspace;
    w->work_folder = "/tmp/";
    Fill(w->table);
    return w;
  }();
  return *ws;
}

void BM_PipelineInternalQuery(benchmark::State& state) {
  Workspace& ws = SharedWorkspace();
  const std::string script = "CONNECT TO '/tmp/';\r\n" + std::string(kQuery);
  for (auto _ : state) {
    RunQuery(ws, "datatable", script, ws.import_table, ws.table);
    benchmark::DoNotOptimize(ws.import_table.RowCount());
  }
  state.counters["result_rows"] = static_cast<double>(ws.import_table.RowCount());
}
BENCHMARK(BM_PipelineInternalQuery)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_EngineOnHeldTable(benchmark::State& state) {
  Workspace& ws = SharedWorkspace();
  TvelSQL engine;
  const DataTable& table = ws.table;
  engine.SupplyTable("datatable", [&table](TvelRecordSet& set) { return FillRecordSet(table, set); });
  engine.Execute("CONNECT TO '/tmp/'; SELECT Region FROM datatable WHERE Amount < 0");
  const int held = engine.RecordSetCount();
  for (auto _ : state) {
    int n = engine.Execute(kQuery);
    benchmark::DoNotOptimize(n);
    state.PauseTiming();
    while (engine.RecordSetCount() > held) engine.ReleaseRecordSet(engine.RecordSetCount());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EngineOnHeldTable)->Unit(benchmark::kMillisecond)->MinTime(3);

// What the table-file hand-over cost per query: the table written as text and parsed back.
void BM_TableFileRoundTrip(benchmark::State& state) {
  Workspace& ws = SharedWorkspace();
  const DataTable& table = ws.table;
  for (auto _ : state) {
    std::string text;
    text.reserve(table.RowCount() * 60);
    for (int c = 0; c < table.ColumnCount(); ++c) {
      if (c > 0) text += ';';
      text += table.ColumnName(c);
    }
    text += "\r\n";
    for (size_t r = 0; r < table.RowCount(); ++r) {
      for (int c = 0; c < table.ColumnCount(); ++c) {
        if (c > 0) text += ';';
        text += table.Value(r, c);
      }
      text += "\r\n";
    }
    TvelRecordSet set("datatable");
    set.LoadFromText(std::move(text));
    benchmark::DoNotOptimize(set.RecordCount());
  }
}
BENCHMARK(BM_TableFileRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
}  // namespace vexlode

BENCHMARK_MAIN();
