// Script call speed: a trap-style routine (a copy and a comparison) called once per input line,
// and a field-style routine that cleans a value, both through RunScriptRoutine as the analyze
// run calls them, with the script compiled once per run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "project/workspace.h"
#include "script/script_host.h"

namespace vexlode {
namespace {

std::vector<std::string> MakeLines(size_t n) {
  std::vector<std::string> lines;
  lines.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    std::string line = (k % 10 == 0) ? "TOTAL  " : "DETAIL ";
    line += "customer " + std::to_string(k) + "      amount  " + std::to_string(k * 7 % 100000) +
            ".25   region north";
    lines.push_back(std::move(line));
  }
  return lines;
}

void RunCalls(benchmark::State& state, bool pascal, const char* script, const char* routine) {
  Workspace ws;
  ws.scripts = MakeScriptHost(ws);
  ws.project.Pascal = pascal ? 1 : 0;
  ws.project.ScriptText = script;
  ws.project.TrapCount = 1;
  const std::vector<std::string> lines = MakeLines(1000);
  ws.scripts->BeginRun();
  size_t k = 0;
  int64_t matches = 0;
  for (auto _ : state) {
    std::string r = ws.scripts->RunScriptRoutine(routine, lines[k], -1, 0);
    matches += r == "1";
    if (++k == lines.size()) k = 0;
  }
  ws.scripts->EndRun();
  if (ws.script_error) state.SkipWithError("script failed");
  benchmark::DoNotOptimize(matches);
  state.SetItemsProcessed(state.iterations());
}

void BM_TrapScriptPascal(benchmark::State& state) {
  RunCalls(state, true,
           "function IsTotal(line: string): integer;\nbegin\n"
           "  if copy(line, 1, 5) = 'TOTAL' then result := 1 else result := 0;\nend;",
           "IsTotal");
}
BENCHMARK(BM_TrapScriptPascal);

void BM_TrapScriptBasic(benchmark::State& state) {
  RunCalls(state, false,
           "FUNCTION IsTotal(line)\n  IF Left(line, 5) = \"TOTAL\" THEN IsTotal = 1 ELSE "
           "IsTotal = 0\nEND FUNCTION",
           "IsTotal");
}
BENCHMARK(BM_TrapScriptBasic);

void BM_FieldScriptPascal(benchmark::State& state) {
  RunCalls(state, true,
           "function Clean(value: string): string;\nbegin\n"
           "  result := UpperCase(Trim(Copy(value, 8, 20)));\nend;",
           "Clean");
}
BENCHMARK(BM_FieldScriptPascal);

// The routine that the field dialog's "New" writes: the value passes through unchanged.
void BM_TemplateFieldScriptPascal(benchmark::State& state) {
  RunCalls(state, true,
           "function Field1(value: string): string;\nbegin\n  result := value;\nend;", "Field1");
}
BENCHMARK(BM_TemplateFieldScriptPascal);

// A field routine written over a short value in place, as the analyze run calls it (the
// extraction benchmark's values are short).
void RunInPlace(benchmark::State& state, const char* body) {
  Workspace ws;
  ws.scripts = MakeScriptHost(ws);
  ws.project.ScriptText =
      std::string("function Clean(value: string): string;\nbegin\n  ") + body + "\nend;";
  ws.scripts->BeginRun();
  const std::string name = "Clean";
  std::string value;
  for (auto _ : state) {
    value = " INV-1234567 ";
    ws.scripts->RunScriptRoutineInPlace(name, value, 0, 0);
    benchmark::DoNotOptimize(value);
  }
  ws.scripts->EndRun();
}

// A routine that builds a new text.
void BM_TrimFieldScriptShortValues(benchmark::State& state) {
  RunInPlace(state, "result := Trim(value);");
}
BENCHMARK(BM_TrimFieldScriptShortValues);

// The routine that the field dialog's "New" writes.
void BM_TemplateFieldScriptShortValues(benchmark::State& state) {
  RunInPlace(state, "result := value;");
}
BENCHMARK(BM_TemplateFieldScriptShortValues);

// One analyze-run-sized pass: the trap routine on each of 1,000,000 lines.
void BM_TrapScriptMillionLines(benchmark::State& state) {
  Workspace ws;
  ws.scripts = MakeScriptHost(ws);
  ws.project.ScriptText =
      "function IsTotal(line: string): integer;\nbegin\n"
      "  if copy(line, 1, 5) = 'TOTAL' then result := 1 else result := 0;\nend;";
  ws.project.TrapCount = 1;
  const std::vector<std::string> lines = MakeLines(1000000);
  int64_t matches = 0;
  for (auto _ : state) {
    ws.scripts->BeginRun();
    for (const std::string& line : lines) {
      matches += ws.scripts->RunScriptRoutine("IsTotal", line, -1, 0) == "1";
    }
    ws.scripts->EndRun();
  }
  if (matches != 100000 * static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("wrong match count");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_TrapScriptMillionLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexlode

BENCHMARK_MAIN();
