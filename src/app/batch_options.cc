/*
 * Turns the options of a run over many reports into settings, expands each report source into
 * files, cuts that list into shards and fills per-report output names. ReadManyReportsOptions
 * fills ManyReportsOptions, and its sources then go to ListReports, which numbers the reports from
 * 1 in the order found. ReadShard turns "K/N" or "auto" into a Shard, and ShardOf picks that
 * shard's reports. ExpandOutputTemplate builds an absolute output path for one report from its
 * path and number.
 */
#include "app/batch_options.h"

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>

#include "util/error.h"
#include "util/file_utils.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// The whole text must be an integer: "12" passes, while "12x" fails because parsing stops before
// the end. A leading minus is accepted, so callers check the range.
bool ReadCount(std::string_view text, int64_t& value) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty();
}

// An unset variable and an empty one both give an empty string, and callers treat the two alike.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A name that exists as a file is still taken as a file, because ListReports checks
// InputFileExists before globbing.
bool IsPattern(const std::string& source) {
  return source.find_first_of("*?[") != std::string::npos;
}

// stat follows symbolic links, so a link to a regular file counts, while folders and dangling
// links do not.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The regular files of `folder` in byte order of their names; hidden files are left out.
std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) throw VexlodeError("Cannot read the folder " + folder);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Skipping names that start with a dot also drops "." and "..".
    if (name.empty() || name[0] == '.') continue;
    names.push_back(name);
  }
  ::closedir(dir);
  // Names are sorted before the paths are built, so the order never depends on readdir.
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  // This avoids a double slash when the folder was given with a trailing one.
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  for (const std::string& name : names) {
    if (IsRegularFile(prefix + name)) files.push_back(prefix + name);
  }
  return files;
}

std::vector<std::string> PatternFiles(const std::string& pattern) {
  glob_t found{};
  // Sorted below in byte order: glob's own order follows the locale's collation.
  const int status = ::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found);
  std::vector<std::string> files;
  if (status == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      if (IsRegularFile(found.gl_pathv[i])) files.push_back(found.gl_pathv[i]);
    }
  }
  ::globfree(&found);
  // A pattern with no match gives an empty list, which ListReports turns into its own error. Other
  // glob failures throw only after globfree.
  if (status != 0 && status != GLOB_NOMATCH) {
    throw VexlodeError("Cannot list the files matching " + pattern);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Reads one path per line, with a CRLF line ending accepted. Blank lines and lines starting with
// '#' are skipped, and other lines are kept untrimmed. For example, "a.txt\r\n#x\n\nb.txt" gives
// a.txt and b.txt.
std::vector<std::string> ListFileLines(const std::string& list) {
  if (!InputFileExists(list)) throw VexlodeError("The list of reports " + list + " was not found");
  std::vector<std::string> files;
  const std::string text = LoadTextFile(list);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line with no newline is still read.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    files.push_back(line);
  }
  return files;
}

}  // namespace

// Returns an error message, or an empty string on success. Unknown arguments are ignored, and
// -each may repeat to add sources.
std::string ReadManyReportsOptions(const std::vector<std::string>& args,
                                   ManyReportsOptions& options) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string option = LowerCase(args[i]);
    const bool has_value = i + 1 < args.size();
    const std::string value = has_value ? args[i + 1] : std::string();
    auto needs_value = [&]() { return "The option " + args[i] + " needs a value after it."; };
    if (option == "-each") {
      if (value.empty()) return needs_value();
      options.sources.push_back(value);
    } else if (option == "-j") {
      int64_t jobs = 0;
      // Values such as "0", "-2" or "" are refused here, so a jobs value set by -j is always at
      // least 1.
      if (!ReadCount(value, jobs) || jobs < 1 || jobs > 1024) {
        return "-j takes a number of workers from 1 to 1024, not '" + MessageExcerpt(value) + "'.";
      }
      options.jobs = static_cast<int>(jobs);
    } else if (option == "-log") {
      if (value.empty()) return needs_value();
      options.log_file = AbsolutePath(value);
    } else if (option == "-skip-done") {
      options.skip_done = true;
    } else if (option == "-shard") {
      if (value.empty()) return needs_value();
      options.shard = value;
    } else if (option == "-source-column") {
      if (value.empty()) return needs_value();
      options.source_column = value;
    } else if (option == "-o") {
      options.data_template = value;
    } else if (option == "-e") {
      options.export_template = value;
    } else if (option == "-rf") {
      options.report_template = value;
    } else if (option == "-r") {
      options.print = true;
    } else if (option == "-i") {
      options.single_input = true;
    }
  }
  // The options that only make sense for many reports are refused unless -each named at least one
  // source.
  if (options.sources.empty() &&
      (options.jobs > 0 || !options.log_file.empty() || options.skip_done ||
       !options.shard.empty() || !options.source_column.empty())) {
    return "-j, -log, -skip-done, -shard and -source-column belong to a run over many reports: "
           "name the reports with -each";
  }
  return "";
}

// Each source is tried in order: an '@' list, a folder, a pattern (only when no file has that
// name), an existing file, and otherwise an error. An empty folder or list adds nothing, but an
// unmatched pattern throws.
std::vector<ListedReport> ListReports(const std::vector<std::string>& sources) {
  std::vector<ListedReport> reports;
  std::set<std::string> seen;
  for (const std::string& source : sources) {
    std::vector<std::string> files;
    if (source.starts_with('@')) {
      files = ListFileLines(source.substr(1));
    } else if (FolderExists(source)) {
      files = FolderFiles(source);
    } else if (IsPattern(source) && !InputFileExists(source)) {
      files = PatternFiles(source);
      if (files.empty()) throw VexlodeError("No report matches " + source);
    } else if (InputFileExists(source)) {
      files.push_back(source);
    } else {
      throw VexlodeError("File " + source + " not found!");
    }
    for (std::string& file : files) {
      // Duplicates are found by absolute path, and the first spelling is kept. For example,
      // "a.txt", "./a.txt", "b.txt" give a.txt as number 1 and b.txt as number 2.
      if (!seen.insert(AbsolutePath(file)).second) continue;
      reports.push_back({std::move(file), static_cast<int64_t>(reports.size()) + 1});
    }
  }
  return reports;
}

Shard ReadShard(const std::string& text) {
  Shard shard;
  if (LowerCase(text) == "auto") {
    // SLURM is checked before the Kubernetes Job index.
    const std::string slurm_id = Environment("SLURM_ARRAY_TASK_ID");
    const std::string kube_index = Environment("JOB_COMPLETION_INDEX");
    int64_t id = 0, min = 0, count = 0;
    if (!slurm_id.empty()) {
      const std::string slurm_min = Environment("SLURM_ARRAY_TASK_MIN");
      // A missing SLURM_ARRAY_TASK_MIN counts as 0. With ID 5, MIN 3 and COUNT 4 the shard is 3/4.
      if (!ReadCount(slurm_id, id) || !ReadCount(slurm_min.empty() ? "0" : slurm_min, min) ||
          !ReadCount(Environment("SLURM_ARRAY_TASK_COUNT"), count)) {
        throw VexlodeError(
            "-shard auto: SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT "
            "do not give a task number and a count");
      }
      // Array indexes may have gaps ("--array=0-9:2"); only a dense range gives every shard.
      shard = {id - min + 1, count};
    } else if (!kube_index.empty()) {
      if (!ReadCount(kube_index, id) || !ReadCount(Environment("VEXLODE_SHARD_COUNT"), count)) {
        throw VexlodeError(
            "-shard auto: JOB_COMPLETION_INDEX and VEXLODE_SHARD_COUNT (the Job's completions) "
            "do not give a task number and a count");
      }
      // The Job index starts at 0, so index 2 with count 5 gives shard 3/5.
      shard = {id + 1, count};
    } else {
      throw VexlodeError(
          "-shard auto found no array task in the environment (SLURM_ARRAY_TASK_ID or "
          "JOB_COMPLETION_INDEX); give -shard K/N instead");
    }
  } else {
    // "2/8" gives part 2 of 8, while "2/" and "2" fail.
    const size_t slash = text.find('/');
    if (slash == std::string::npos ||
        !ReadCount(std::string_view(text).substr(0, slash), shard.index) ||
        !ReadCount(std::string_view(text).substr(slash + 1), shard.count)) {
      throw VexlodeError("-shard takes K/N or auto, not '" + MessageExcerpt(text) + "'");
    }
  }
  // Negative or zero numbers that ReadCount let through are refused here.
  if (shard.count < 1 || shard.index < 1 || shard.index > shard.count) {
    throw VexlodeError("-shard: part " + std::to_string(shard.index) + " of " +
                       std::to_string(shard.count) + " does not exist (parts run from 1 to N)");
  }
  return shard;
}

// Takes every Nth report, starting at the Kth. Shard 2/3 over 7 reports takes positions 1 and 4,
// which are the reports numbered 2 and 5. The N shards together cover each report once, and
// numbers stay those of the full list.
std::vector<ListedReport> ShardOf(const std::vector<ListedReport>& reports, const Shard& shard) {
  std::vector<ListedReport> part;
  for (size_t i = static_cast<size_t>(shard.index - 1); i < reports.size();
       i += static_cast<size_t>(shard.count)) {
    part.push_back(reports[i]);
  }
  return part;
}

bool IsOutputTemplate(const std::string& text) {
  for (const char* placeholder : {"{name}", "{stem}", "{dir}", "{n}"}) {
    if (text.find(placeholder) != std::string::npos) return true;
  }
  return false;
}

std::string ExpandOutputTemplate(const std::string& pattern, const ListedReport& report) {
  const std::string absolute = AbsolutePath(report.path);
  const size_t slash = absolute.rfind('/');
  // A file in the root gets the folder "/" instead of an empty one.
  const std::string dir = absolute.substr(0, slash == 0 ? 1 : slash);
  const std::string name = absolute.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // "a.b.c" has the stem "a.b", and ".rc" keeps its whole name as the stem.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string out;
  // For example, /data/r1.sav numbered 7 with "{dir}/{stem}_{n}.csv" gives "/data/r1_7.csv".
  for (size_t i = 0; i < pattern.size();) {
    bool replaced = false;
    for (const auto& [placeholder, value] :
         {std::pair<std::string_view, std::string>{"{name}", name},
          {"{stem}", stem},
          {"{dir}", dir},
          {"{n}", std::to_string(report.number)}}) {
      // Inserted values are not scanned again, so a file name that holds "{n}" stays literal.
      if (std::string_view(pattern).substr(i).starts_with(placeholder)) {
        out += value;
        i += placeholder.size();
        replaced = true;
        break;
      }
    }
    // Braces that start no known placeholder are copied as they are.
    if (!replaced) out += pattern[i++];
  }
  return AbsolutePath(out);
}

}  // namespace vexlode
