// Speed of the SQL engine on a generated table of 1,000,000 rows and 6 columns, against the sqlite3
// shell doing the same work from the same text file (.import, then the query) in the same run.
// Every engine run includes reading the table file. Also a join of two 2,000-row tables.
//
//   cmake -S . -B build-sql-rel -DCMAKE_BUILD_TYPE=Release -DVEXLODE_BENCH=ON -DVEXLODE_TESTS=OFF
//   cmake --build build-sql-rel --target sql_bench -j2 && build-sql-rel/bench/sql_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sql/tvel_sql.h"

namespace vexlode {
namespace {

constexpr int kRows = 1000000;
constexpr int kJoinRows = 2000;

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/vexlode-sql-bench-XXXXXX";
    std::string made = mkdtemp(pattern);
    // Six columns: id, region (20 values), amount (two decimals), name, date, qty.
    std::ofstream out(made + "/t.txt", std::ios::binary);
    out << "id;region;amount;name;date;qty\r\n";
    uint64_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<uint32_t>(seed >> 33);
    };
    char line[160];
    for (int i = 0; i < kRows; ++i) {
      unsigned cents = next() % 100000;
      int n = std::snprintf(line, sizeof line, "%d;region%02u;%u.%02u;name%u;2024-%02u-%02u;%u\r\n",
                            i + 1, next() % 20, cents / 100, cents % 100, next() % 5000,
                            next() % 12 + 1, next() % 28 + 1, next() % 50);
      out.write(line, n);
    }
    std::ofstream left(made + "/l.txt", std::ios::binary), right(made + "/r.txt", std::ios::binary);
    left << "id;a\r\n";
    right << "id;b\r\n";
    for (int i = 0; i < kJoinRows; ++i) {
      left << i << ";left" << i << "\r\n";
      right << (kJoinRows - 1 - i) << ";right" << i << "\r\n";
    }
    return made;
  }();
  return folder;
}

void RunEngine(benchmark::State& state, const std::string& query, int expected_rows) {
  const std::string script = "CONNECT TO '" + Folder() + "'; " + query;
  for (auto _ : state) {
    TvelSQL engine;
    int position = engine.Execute(script);
    if (position <= 0) {
      state.SkipWithError(TvelSQL::ErrorText().c_str());
      return;
    }
    if (expected_rows >= 0 && engine.RecordSet(position)->RecordCount() != expected_rows) {
      state.SkipWithError("unexpected result size");
      return;
    }
    benchmark::DoNotOptimize(engine.RecordSet(position));
  }
}

void RunSqlite(benchmark::State& state, const std::string& query) {
  const std::string command =
      "cd '" + Folder() + "' && sqlite3 :memory: -cmd '.separator ;' -cmd '.import t.txt t' \"" +
      query + "\" > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
  }
}

void BM_EngineGroupBy(benchmark::State& state) {
  RunEngine(state,
            "SELECT region, sum(amount), count(id) FROM t WHERE amount > 10 GROUP BY region "
            "ORDER BY #amount desc",
            20);
}
void BM_SqliteGroupBy(benchmark::State& state) {
  RunSqlite(
      state,
      "SELECT region, sum(amount) AS amount, count(id) FROM t WHERE CAST(amount AS REAL) > 10 "
      "GROUP BY region ORDER BY amount DESC");
}
void BM_EngineNumericOrder(benchmark::State& state) {
  RunEngine(state, "SELECT * FROM t ORDER BY #amount", kRows);
}
void BM_SqliteNumericOrder(benchmark::State& state) {
  // The sorted result is materialised, as the engine's result set is.
  RunSqlite(state, "CREATE TABLE r AS SELECT * FROM t ORDER BY CAST(amount AS REAL)");
}
void BM_EngineLoadOnly(benchmark::State& state) {
  RunEngine(state, "SELECT id FROM t WHERE id = 0", 0);
}
void BM_EngineJoin2000(benchmark::State& state) {
  RunEngine(state, "SELECT l.a, r.b FROM l, r WHERE l.id = r.id", kJoinRows);
}

BENCHMARK(BM_EngineGroupBy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SqliteGroupBy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_EngineNumericOrder)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SqliteNumericOrder)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_EngineLoadOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_EngineJoin2000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace vexlode

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexlode::Folder();  // generate the tables before any timing
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(vexlode::Folder());
  return 0;
}
