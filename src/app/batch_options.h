// The options of a run over many reports: which reports (-each), which of them this machine reads
// (-shard), how many workers (-j), the run log (-log), skipping what is done (-skip-done) and one
// output for all (-source-column); and the per-report output paths made from templates.
//
// These options follow the style of the described ones: a dash, a short lower-case word, the value
// as the next argument, letter case ignored. They are read apart from the described options, which
// keep their meaning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexlode {

struct ManyReportsOptions {
  std::vector<std::string> sources;  // -each, in order: a folder, a glob pattern or @LIST
  int jobs = 0;                      // -j; 0: one worker per core
  std::string log_file;              // -log
  bool skip_done = false;            // -skip-done
  std::string shard;                 // -shard, as given: "K/N" or "auto"
  std::string source_column;         // -source-column
  // The last -o, -e and -rf values as given, before they are made absolute: templates.
  std::string data_template;
  std::string export_template;
  std::string report_template;
  bool print = false;         // -r
  bool single_input = false;  // -i was given
  bool Requested() const { return !sources.empty(); }
};

// Reads the options of a many-reports run from `args` (the project file first). Returns "" or
// the message of the first option that cannot be read.
std::string ReadManyReportsOptions(const std::vector<std::string>& args,
                                   ManyReportsOptions& options);

// One report of the run: its path as listed and its 1-based place in the whole list.
struct ListedReport {
  std::string path;
  int64_t number = 0;
};

// The reports that `sources` name, in order: a folder gives its regular files in name order
// (byte order, not the locale's), a pattern with * ? or [ the files it matches in name order,
// @LIST the lines of LIST (blank lines and lines starting with # left out), anything else the
// one file. A report listed twice is read once. Throws VexlodeError for a source that names
// nothing that exists.
std::vector<ListedReport> ListReports(const std::vector<std::string>& sources);

// A shard: the K-th (1-based) of N parts of the list.
struct Shard {
  int64_t index = 1;
  int64_t count = 1;
};

// Reads "K/N" (1 <= K <= N) or "auto" (from the scheduler's environment: a Slurm array job's
// SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT, or a Kubernetes indexed
// Job's JOB_COMPLETION_INDEX with the count in VEXLODE_SHARD_COUNT). Throws VexlodeError saying
// what is missing.
Shard ReadShard(const std::string& text);

// The reports of shard `shard`: every N-th report of the list starting at the K-th, so that the
// parts are disjoint, cover the list, and are the same for the same list on every machine.
std::vector<ListedReport> ShardOf(const std::vector<ListedReport>& reports, const Shard& shard);

// Whether `text` holds one of the placeholders {name} {stem} {dir} {n}.
bool IsOutputTemplate(const std::string& text);

// The output path for `report` from `pattern`: {name} is the report's file name, {stem} that name
// without its last extension, {dir} the report's folder (absolute), {n} its number in the list.
// The result is made absolute against the current folder.
std::string ExpandOutputTemplate(const std::string& pattern, const ListedReport& report);

}  // namespace vexlode
