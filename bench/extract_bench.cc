// The extraction engine on a generated invoice register: page headings, customer headers,
// invoice lines and customer totals; 4 traps and 10 fields with trimming, the numeric filter and
// a number format. Analyzed into the data table and written as a tab-delimited file.
//
//   extract_bench                                  Google Benchmark: analyze 100,000 and
//                                                  1,000,000 lines (cost per line)
//   extract_bench --generate FILE LINES [dense]    writes the register (or the dense one)
//   extract_bench --write-project FILE [dense]     writes the register's project
//   extract_bench --run FILE OUT.txt               loads, analyzes and exports FILE once and
//                                                  prints times and the peak memory
// bench/extract_compare.sh runs the last two and the same extraction in mawk.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "export/export_data_table.h"
#include "extract/analyze.h"
#include "input/load_input.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "script/script_host.h"
#include "util/file_utils.h"

namespace vexlode {
namespace {

const char* const kNames[] = {"Bright Lights Ltd",     "Corner Shop",    "Nordic Timber AB",
                              "Harbour Marine Supply", "Sunrise Bakery", "Atlas Tools Inc"};
const char* const kItems[] = {"Desk lamp, brass", "Cable reel 25 m",   "Battery pack AA",
                              "Extension cord",   "LED bulb E27 warm", "Switch plate white"};
const char* const kSkus[] = {"LAMP-4411", "CABL-2025", "BATT-0042",
                             "CORD-1180", "BULB-2700", "SWIT-0007"};

// The two registers' shapes. The invoice register: CR LF line ends, customers of 1 to 10
// invoices, item descriptions 24 wide, about 81 bytes a line and 0.69 records a line. The dense
// register makes more records of fewer bytes, which is harder on memory: LF line ends, customers
// of 4 to 14 invoices, descriptions 16 wide and no trailing flag, about 72 bytes a line and 0.77
// records a line.
struct RegisterShape {
  const char* line_end;
  int first_block;   // lines of a customer: first_block + next(block_spread), header and total
  int block_spread;  // included
  int item_width;    // the width of the item description
  const char* trailer;
};
constexpr RegisterShape kInvoiceShape{"\r\n", 3, 10, 24, "  T"};
constexpr RegisterShape kDenseShape{"\n", 6, 11, 16, ""};

// The register: 56 lines per page with a three-line heading, customers each closed by their
// total line.
std::string GenerateRegister(int64_t lines, const RegisterShape& shape = kInvoiceShape) {
  std::string text;
  text.reserve(static_cast<size_t>(lines) * 82);
  uint64_t seed = 12345;
  auto next = [&seed](uint64_t range) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % range;
  };
  char line[256];
  int64_t written = 0;
  int64_t page = 0;
  int64_t invoice = 1000000;
  int64_t customer = 100000;
  int left_in_customer = 0;
  int64_t customer_total_cents = 0;
  auto emit = [&](const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    text += line;
    text += shape.line_end;
    ++written;
  };
  while (written < lines) {
    if (written % 56 == 0) {
      emit("ACME WHOLESALE SUPPLY CO.               INVOICE REGISTER                PAGE %6lld",
           static_cast<long long>(++page));
      emit("RUN DATE 2024-03-31      ALL REGIONS        (AMOUNTS IN USD)");
      emit("%s", "");
      continue;
    }
    if (left_in_customer == 0) {
      ++customer;
      left_in_customer =
          shape.first_block + static_cast<int>(next(static_cast<uint64_t>(shape.block_spread)));
      customer_total_cents = 0;
      emit("CUSTOMER: %06lld  %-30s REGION: %-6s TERMS: NET30", static_cast<long long>(customer),
           kNames[next(6)], next(2) ? "NORTH" : "SOUTH");
      continue;
    }
    if (left_in_customer == 1) {
      left_in_customer = 0;
      const long long cents = customer_total_cents;
      char amount[32];
      std::snprintf(amount, sizeof amount, "%lld.%02lld", cents / 100, cents % 100);
      emit("                                        CUSTOMER TOTAL:  %16s", amount);
      continue;
    }
    --left_in_customer;
    const size_t item = next(6);
    const long long cents = static_cast<long long>(next(500000));
    customer_total_cents += cents;
    char amount[32];
    const long long whole = cents / 100;
    if (whole >= 1000) {
      std::snprintf(amount, sizeof amount, "%lld,%03lld.%02lld", whole / 1000, whole % 1000,
                    cents % 100);
    } else {
      std::snprintf(amount, sizeof amount, "%lld.%02lld", whole, cents % 100);
    }
    emit("  INV-%07lld  2024-%02d-%02d  %-9s  %-*.*s%4d  %12s%s", static_cast<long long>(++invoice),
         1 + static_cast<int>(next(12)), 1 + static_cast<int>(next(28)), kSkus[item],
         shape.item_width, shape.item_width, kItems[item], 1 + static_cast<int>(next(40)), amount,
         shape.trailer);
  }
  return text;
}

TTrap& AddTrap(TProject& project, const std::string& name, const std::string& pattern, int kind,
               bool new_record) {
  TTrap& trap = project.Traps[static_cast<size_t>(project.TrapCount++)];
  trap.TrapName = name;
  trap.Pattern = pattern;
  trap.Kind = kind;
  trap.NewRecord = new_record;
  trap.CaseCompare = false;
  return trap;
}

TField& AddField(TTrap& trap, const std::string& name, int start, int length, int size = 40) {
  TField& field = trap.Fields[static_cast<size_t>(trap.FieldCount++)];
  field.FieldName = name;
  field.Start = start;
  field.Length = length;
  field.Size = size;
  field.Trim = 3;
  return field;
}

// 4 traps, 10 fields: the page number, customer number and name, six invoice fields and the
// customer total; every field trimmed, quantities and amounts numeric, amounts formatted.
void SetUpProject(TProject& project, const RegisterShape& shape = kInvoiceShape) {
  const std::string digit(1, '\xD1');
  AddField(AddTrap(project, "Page", "ACME WHOLESALE", kHeader, false), "Page", 77, 6);
  TTrap& customer = AddTrap(project, "Customer", "CUSTOMER: " + digit, kHeader, false);
  AddField(customer, "CustNo", 10, 6);
  AddField(customer, "CustName", 18, 30);
  TTrap& invoice = AddTrap(project, "Invoice", "  INV-" + std::string(7, '\xD1'), kDetail, true);
  AddField(invoice, "Invoice", 2, 11);
  AddField(invoice, "Date", 15, 10);
  AddField(invoice, "Sku", 27, 9);
  const int width = shape.item_width;
  AddField(invoice, "Item", 38, width);
  AddField(invoice, "Qty", 38 + width, 4).Numeric = true;
  TField& amount = AddField(invoice, "Amount", 44 + width, 12);
  amount.Numeric = true;
  amount.NumFormat = "1.2f";
  TTrap& total =
      AddTrap(project, "Total", std::string(40, ' ') + "CUSTOMER TOTAL:", kFooter, false);
  TField& sum = AddField(total, "CustTotal", 57, 16);
  sum.Numeric = true;
  sum.NumFormat = "1.2f";
  project.SQLOrder = 0;
}

const std::string& RegisterText(int64_t lines) {
  static std::string text;
  static int64_t made = -1;
  if (made != lines) {
    text = GenerateRegister(lines);
    made = lines;
  }
  return text;
}

void BM_AnalyzeRegister(benchmark::State& state) {
  const int64_t lines = state.range(0);
  Workspace ws;
  SetUpProject(ws.project);
  ws.input.SetText(RegisterText(lines));
  for (auto _ : state) {
    AnalyzeInput(ws);
    benchmark::DoNotOptimize(ws.table.RowCount());
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["records"] = static_cast<double>(ws.table.RowCount());
}
BENCHMARK(BM_AnalyzeRegister)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same with a query stage (here one that changes nothing): the table formatting pass then
// formats the numeric columns again, since queries may have put plain numbers into them.
void BM_AnalyzeRegisterWithQueryStage(benchmark::State& state) {
  const int64_t lines = state.range(0);
  Workspace ws;
  SetUpProject(ws.project);
  ws.project.SQLOrder = 1;
  ws.query_stage = [](Workspace&) {};
  ws.input.SetText(RegisterText(lines));
  for (auto _ : state) {
    AnalyzeInput(ws);
    benchmark::DoNotOptimize(ws.table.RowCount());
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalyzeRegisterWithQueryStage)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same with a field script on every field, run through the real script host (compiled once
// per run): the routine that the field dialog's "New" writes (it returns its value), and one that
// trims the value once more.
void AnalyzeWithFieldScripts(benchmark::State& state, const char* body) {
  const int64_t lines = state.range(0);
  Workspace ws;
  SetUpProject(ws.project);
  ws.scripts = MakeScriptHost(ws);
  ws.project.ScriptText = std::string("function Clean(value: string): string;\r\nbegin\r\n  ") +
                          body + "\r\nend;";
  for (int t = 0; t < ws.project.TrapCount; ++t) {
    TTrap& trap = ws.project.Traps[static_cast<size_t>(t)];
    for (int f = 0; f < trap.FieldCount; ++f) trap.Fields[static_cast<size_t>(f)].Script = "Clean";
  }
  ws.input.SetText(RegisterText(lines));
  for (auto _ : state) {
    AnalyzeInput(ws);
    benchmark::DoNotOptimize(ws.table.RowCount());
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_AnalyzeRegisterWithTemplateFieldScripts(benchmark::State& state) {
  AnalyzeWithFieldScripts(state, "result := value;");
}
BENCHMARK(BM_AnalyzeRegisterWithTemplateFieldScripts)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_AnalyzeRegisterWithTrimFieldScripts(benchmark::State& state) {
  AnalyzeWithFieldScripts(state, "result := Trim(value);");
}
BENCHMARK(BM_AnalyzeRegisterWithTrimFieldScripts)->Arg(1000000)->Unit(benchmark::kMillisecond);

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the process: on a machine shared with other work the wall time alone says little.
double CpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int Run(const std::string& input, const std::string& output) {
  Workspace ws;
  SetUpProject(ws.project);
  auto start = std::chrono::steady_clock::now();
  LoadInput(ws, input);
  const double load = Seconds(start);
  start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  if (!AnalyzeInput(ws)) return 1;
  const double analyze = Seconds(start);
  const double analyze_cpu = CpuSeconds() - cpu_start;
  start = std::chrono::steady_clock::now();
  ExportDataTable(ws, output);
  const double write = Seconds(start);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  const double lines = static_cast<double>(ws.input.size());
  std::printf("lines %.0f records %zu\n", lines, ws.table.RowCount());
  std::printf("load %.3f s, analyze %.3f s (%.0f lines/s), write .txt %.3f s, total %.3f s\n", load,
              analyze, lines / analyze, write, load + analyze + write);
  std::printf("analyze cpu %.3f s (%.0f lines/s)\n", analyze_cpu, lines / analyze_cpu);
  std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace
}  // namespace vexlode

int main(int argc, char** argv) {
  // A last argument "dense" picks the dense register.
  const bool dense = argc >= 4 && std::strcmp(argv[argc - 1], "dense") == 0;
  const vexlode::RegisterShape& shape = dense ? vexlode::kDenseShape : vexlode::kInvoiceShape;
  if ((argc == 4 || (argc == 5 && dense)) && std::strcmp(argv[1], "--generate") == 0) {
    vexlode::SaveTextFile(vexlode::GenerateRegister(std::stoll(argv[3]), shape), argv[2]);
    return 0;
  }
  // The register's project as a .vxj file, for timing the whole program on the register.
  if ((argc == 3 || (argc == 4 && dense)) && std::strcmp(argv[1], "--write-project") == 0) {
    try {
      vexlode::Workspace ws;
      vexlode::SetUpProject(ws.project, shape);
      vexlode::WriteProject(ws, argv[2]);
      return 0;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }
  if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
    try {
      return vexlode::Run(argv[2], argv[3]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
