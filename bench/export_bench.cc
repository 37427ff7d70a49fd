// The export of the data table to every format, timed on generated tables of 8 columns.
//
// Each format runs in a child process of its own, so that its peak memory is its own: the figure
// is the growth of the peak resident size over what the filled table already takes. Running each
// format at two table sizes shows whether its memory is flat in the number of rows.
//
//   export_bench [rows for .txt/.csv] [rows for the other formats] [folder] [.ext,.ext,...]
//
// Defaults: 1,000,000 and 500,000 rows in /tmp, every format. ".wks" holds at most 65,535 rows and
// runs with that many when asked for more.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/export_data_table.h"
#include "project/workspace.h"

namespace vexlode {
namespace {

void Fill(DataTable& table, size_t rows) {
  table.SetColumns({{"Region", 20},
                    {"Customer", 30},
                    {"Item", 10},
                    {"Qty", 10},
                    {"Price", 12},
                    {"Amount", 12},
                    {"Date", 10},
                    {"Note", 40}});
  table.Reserve(rows, rows * 70);
  static const char* kRegions[] = {"East", "North", "South", "West", "Central"};
  for (size_t i = 0; i < rows; ++i) {
    size_t row = table.AppendRow();
    table.SetValue(row, 0, kRegions[i % 5]);
    table.SetValue(row, 1, "Customer " + std::to_string(i % 5000));
    table.SetValue(row, 2, "A-" + std::to_string(100 + i % 900));
    table.SetValue(row, 3, std::to_string(1 + i % 40));
    table.SetValue(row, 4, std::to_string(i % 100) + ".25");
    table.SetValue(row, 5, std::to_string((1 + i % 40) * (i % 100)) + ".50");
    table.SetValue(row, 6, "2024/0" + std::to_string(1 + i % 9) + "/1" + std::to_string(i % 10));
    table.SetValue(row, 7, i % 7 == 0 ? "Back order, \"urgent\" & <fragile>" : "");
  }
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs in the child: fills the table, exports it, prints one line of figures.
void RunOne(const std::string& extension, size_t rows, const std::string& folder) {
  Workspace ws;
  Fill(ws.table, rows);
  const long before = PeakKilobytes();
  const std::string path = folder + "/vexlode_export_bench" + extension;
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  ExportDataTable(ws, path);
  const double cpu = CpuSeconds() - cpu_start;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long growth = PeakKilobytes() - before;
  struct stat info {};
  stat(path.c_str(), &info);
  std::printf("| %-7s | %9zu | %7.2f s | %7.2f s | %10.0f | %8.1f MB | %7.1f MB/s | %6.1f MB |\n",
              extension.c_str(), rows, seconds, cpu, static_cast<double>(rows) / seconds * 60,
              static_cast<double>(info.st_size) / 1e6,
              static_cast<double>(info.st_size) / 1e6 / seconds,
              static_cast<double>(growth) / 1024);
  std::fflush(stdout);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vexlode

int main(int argc, char** argv) {
  const size_t text_rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const size_t other_rows = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 500'000;
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  std::printf(
      "| Format | Rows | Wall time | CPU time | Rows/min (wall) | File size | "
      "Output rate (wall) | Peak memory growth |\n|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  const std::vector<std::string> formats = {".txt", ".csv", ".html", ".rtf", ".dif",  ".dbf",
                                            ".slk", ".xml", ".wks",  ".pdf", ".xlsx", ".sqlite"};
  const std::string only = argc > 4 ? std::string(",") + argv[4] + "," : "";
  for (const std::string& extension : formats) {
    if (!only.empty() && only.find("," + extension + ",") == std::string::npos) continue;
    size_t rows = extension == ".txt" || extension == ".csv" ? text_rows : other_rows;
    if (extension == ".wks" && rows > 65535) rows = 65535;
    pid_t child = fork();
    if (child == 0) {
      vexlode::RunOne(extension, rows, folder);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("| %s | failed |\n", extension.c_str());
    }
  }
  return 0;
}
