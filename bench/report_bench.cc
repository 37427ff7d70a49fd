// Report and export generation over a million result rows: a report with a group, page header
// and footer and a footer with sums, and the same rows as a delimited export.
#include <benchmark/benchmark.h>

#include <string>

#include "project/workspace.h"
#include "report/file_text.h"
#include "report/report_generator.h"

namespace vexlode {
namespace {

// Fills the static table only when the row count changes and returns it, so the report and export
// benchmarks reuse one table of the same size instead of rebuilding it on every run; made starts
// at 0, so a count of 0 returns the table unfilled.
DataTable& Rows(int64_t count) {
  static DataTable table;
  static int64_t made = 0;
  if (made != count) {
    table.SetColumns({{"Region", 20}, {"Customer", 30}, {"Item", 10}, {"Qty", 10},
                      {"Price", 12}, {"Amount", 12}});
    table.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 60);
    static const char* kRegions[] = {"East", "North", "South", "West"};
    for (int64_t i = 0; i < count; ++i) {
      size_t row = table.AppendRow();
      // Region goes by the row's position, not its remainder, so each region is one run of rows:
      // with 1,000,000 rows, rows 0 to 249,999 are East and row 250,000 gives 1,000,000 /
      // 1,000,000 = 1, North. The Region group therefore changes exactly three times.
      table.SetValue(row, 0, kRegions[(i * 4) / count]);  // sorted into four groups
      table.SetValue(row, 1, "Customer " + std::to_string(i % 5000));
      table.SetValue(row, 2, "A-" + std::to_string(100 + i % 900));
      table.SetValue(row, 3, std::to_string(1 + i % 40));
      table.SetValue(row, 4, std::to_string(i % 100) + ".25");
      // Amount is Qty times i % 100, plus ".50": for row 3, Qty is 4 and the amount is 4 × 3 = 12,
      // giving "12.50".
      table.SetValue(row, 5, std::to_string((1 + i % 40) * (i % 100)) + ".50");
    }
    made = count;
  }
  return table;
}

// One project holds both the report bands and the delimited export settings; the benchmarks choose
// between them through RenderOutput's second argument.
void SetUpReport(Workspace& ws) {
  TProject& p = ws.project;
  p.LineCount = 66;
  p.ReportGroup = "Region,";
  p.ReportHeader = "Invoice listing <%date>\r\n";
  p.ReportPageHeader = "Page <%PageNo>   Region     Customer              Item      Qty     Amount\r\n";
  p.ReportGroupHeader = "Region <Region   >\r\n";
  p.ReportDetail =
      "       <Customer            > <Item    > <   Qty> <    Price> <     Amount>\r\n";
  p.ReportGroupFooter = "  Total <Region   > <%count   > <%sum(Amount)   >\r\n";
  p.ReportPageFooter = "  Page total <%sum(Amount)    >\r\n";
  p.ReportFooter = "Grand total <%sum(Amount)     > average <%avg(Amount)  >\r\n";
  p.ExportGroup = "Region,";
  p.ExportLayout = 1;
  p.ExportDelimiter = ";";
  p.ExportDetail = "<Region><Customer><Item><Qty><Price><Amount>\r\n";
}

void BM_Report(benchmark::State& state) {
  Workspace ws;
  SetUpReport(ws);
  const DataTable& rows = Rows(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    // The whole output is built as one string. bytes keeps the size from the last pass.
    std::string text = RenderOutput(ws, true, rows);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  // Every pass renders the same rows, so the last pass's size times the number of iterations is
  // the total output.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Report)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_DelimitedExport(benchmark::State& state) {
  Workspace ws;
  SetUpReport(ws);
  const DataTable& rows = Rows(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = RenderOutput(ws, false, rows);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_DelimitedExport)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// What an unattended run does: the text generated in pieces and brought into file form, never
// held whole (the pieces are dropped here instead of written).
void Streamed(benchmark::State& state, bool report) {
  Workspace ws;
  SetUpReport(ws);
  const DataTable& rows = Rows(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    // The sink adds to bytes, so it is reset on each pass to count just that pass.
    bytes = 0;
    // The report gets an empty delimiter, and the delimited export gets the project's export
    // delimiter.
    FileTextBuilder builder([&bytes](std::string_view piece) { bytes += piece.size(); },
                            report ? std::string() : ws.project.ExportDelimiter);
    RenderOutput(ws, report, rows, [&builder](std::string_view piece) { builder.Add(piece); });
    // Finish comes after RenderOutput has handed over its last piece, and bytes is read only after
    // that.
    builder.Finish();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}
void BM_ReportStreamed(benchmark::State& state) { Streamed(state, true); }
void BM_DelimitedExportStreamed(benchmark::State& state) { Streamed(state, false); }
BENCHMARK(BM_ReportStreamed)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelimitedExportStreamed)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexlode

BENCHMARK_MAIN();
