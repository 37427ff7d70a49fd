#include "app/batch_many.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "app/command_line.h"
#include "app/console_interface.h"
#include "export/postgresql_output.h"
#include "extract/analyze.h"
#include "input/load_input.h"
#include "project/workspace.h"
#include "table/data_table.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/line_list.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

using Clock = std::chrono::steady_clock;

// What became of one report.
struct ReportOutcome {
  enum Status { kPending, kOk, kFailed, kSkipped } status = kPending;
  int64_t records = 0;
  int64_t lines = 0;
  double seconds = 0;
  std::string message;
};

// The messages of one report's run, kept for the run's own output instead of being shown as they
// come: the workers' messages would otherwise interleave.
class CollectingInterface : public UserInterface {
 public:
  void ShowStatus(std::string_view) override {}
  void ProcessEvents() override {}
  void ShowMessage(MessageKind kind, const std::string& text) override {
    if (kind != MessageKind::kError) return;
    ++errors_;
    if (!messages_.empty()) messages_ += "\n";
    messages_ += text;
  }
  Answer Ask(const std::string&) override { return Answer::kNo; }
  int errors() const { return errors_; }
  const std::string& messages() const { return messages_; }

 private:
  int errors_ = 0;
  std::string messages_;
};

// The plan of the run, as every worker sees it.
struct RunPlan {
  const Workspace* base = nullptr;
  std::vector<ListedReport> reports;
  std::vector<std::vector<std::string>> outputs;  // per report
  std::vector<size_t> tasks;                      // indexes into reports, not skipped
  BatchSettings settings;                         // outputs of the run as a whole
  const ManyReportsOptions* options = nullptr;
  bool combined = false;  // one output for all
  bool one_part = false;
  int source_width = 255;
  std::string chunk_folder;  // combined: where workers leave each report's rows
};

std::string ChunkPath(const RunPlan& plan, size_t report) {
  return plan.chunk_folder + "/" + std::to_string(report) + ".rows";
}

// The file outputs of a report's settings, for -skip-done and the log.
BatchSettings ReportSettings(const RunPlan& plan, size_t report) {
  BatchSettings settings = plan.settings;
  settings.print = false;
  settings.one_part = plan.one_part;
  if (plan.combined) {
    settings.data_file.clear();
    settings.export_file.clear();
    settings.report_file.clear();
    return settings;
  }
  const ListedReport& listed = plan.reports[report];
  const ManyReportsOptions& options = *plan.options;
  if (!settings.export_file.empty()) {
    settings.export_file = ExpandOutputTemplate(options.export_template, listed);
  }
  if (!settings.data_file.empty() && !IsPostgresqlAddress(settings.data_file)) {
    // A format named before the template ("csv:out/{stem}") is the format of every output.
    std::string data_template = options.data_template;
    if (!settings.data_format.empty() && data_template.size() > settings.data_format.size() &&
        data_template[settings.data_format.size() - 1] == ':') {
      data_template.erase(0, settings.data_format.size());
    }
    settings.data_file = ExpandOutputTemplate(data_template, listed);
  }
  if (!settings.report_file.empty()) {
    settings.report_file = ExpandOutputTemplate(options.report_template, listed);
  }
  return settings;
}

std::vector<std::string> OutputsOf(const BatchSettings& settings) {
  std::vector<std::string> outputs;
  for (const std::string* path :
       {&settings.export_file, &settings.data_file, &settings.report_file}) {
    if (!path->empty()) outputs.push_back(*path);
  }
  return outputs;
}

bool ModifiedTime(const std::string& path, timespec& time) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  time = info.st_mtim;
  return true;
}

bool Newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A report is done when every output of it is a file newer than both the report and the project.
bool IsDone(const std::vector<std::string>& outputs, const std::string& report,
            const timespec& project_time) {
  timespec report_time{};
  if (outputs.empty() || !ModifiedTime(report, report_time)) return false;
  for (const std::string& output : outputs) {
    timespec output_time{};
    if (!ModifiedTime(output, output_time) || !Newer(output_time, report_time) ||
        !Newer(output_time, project_time)) {
      return false;
    }
  }
  return true;
}

// The rows of one report, handed from a worker to the run: the columns, then the table's
// characters and cells as TakeRows gives them. A private file that lives for the run only, so it
// is written without being made durable.
void WriteRows(DataTable& table, const std::string& path) {
  std::string text;
  std::vector<uint64_t> cells;
  const std::vector<DataTable::Column> columns = table.Columns();
  table.TakeRows(text, cells);
  std::string head = std::to_string(columns.size()) + "\n";
  for (const DataTable::Column& column : columns) {
    head += std::to_string(column.width) + " " + column.name + "\n";
  }
  head += std::to_string(text.size()) + " " + std::to_string(cells.size()) + "\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.write(reinterpret_cast<const char*>(cells.data()),
            static_cast<std::streamsize>(cells.size() * sizeof(uint64_t)));
  out.close();
  if (!out) throw VexlodeError("Error writing to " + path);
}

// The head of a rows file: its columns and the sizes of what follows.
struct RowsHead {
  std::vector<DataTable::Column> columns;
  size_t text_size = 0;
  size_t cell_count = 0;
};

RowsHead ReadRowsHead(std::ifstream& in, const std::string& path) {
  RowsHead head;
  std::string line;
  auto next = [&]() {
    if (!std::getline(in, line)) throw VexlodeError("The rows of a report are damaged: " + path);
    return line;
  };
  try {
    head.columns.resize(std::stoul(next()));
    for (DataTable::Column& column : head.columns) {
      next();
      const size_t space = line.find(' ');
      column.width = std::stoi(line.substr(0, space));
      column.name = line.substr(space + 1);
    }
    next();
    const size_t space = line.find(' ');
    head.text_size = std::stoul(line.substr(0, space));
    head.cell_count = std::stoul(line.substr(space + 1));
  } catch (const std::logic_error&) {
    throw VexlodeError("The rows of a report are damaged: " + path);
  }
  return head;
}

RowsHead ReadRowsHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ReadRowsHead(in, path);
}

void ReadRows(const std::string& path, DataTable& table) {
  std::ifstream in(path, std::ios::binary);
  RowsHead head = ReadRowsHead(in, path);
  std::string text(head.text_size, '\0');
  std::vector<uint64_t> cells(head.cell_count);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  in.read(reinterpret_cast<char*>(cells.data()),
          static_cast<std::streamsize>(cells.size() * sizeof(uint64_t)));
  if (!in) throw VexlodeError("The rows of a report are damaged: " + path);
  table.SetColumns(head.columns);
  table.AdoptRows(std::move(text), std::move(cells));
}

// One report in a worker: a workspace of its own, the base project copied into it.
ReportOutcome ReadReport(const RunPlan& plan, size_t report) {
  const auto started = Clock::now();
  ReportOutcome outcome;
  CollectingInterface ui;
  const ListedReport& listed = plan.reports[report];
  try {
    auto workspace = std::make_unique<Workspace>();
    Workspace& ws = *workspace;
    ws.ui = &ui;
    ws.map_input = true;
    PrepareWorkspace(ws);
    ws.project = plan.base->project;
    ws.project.Saved = true;
    ws.project.ReportName = AbsolutePath(listed.path);
    LoadInput(ws, ws.project.ReportName);
    outcome.lines = static_cast<int64_t>(ws.input.size());
    if (ws.input_failed && ui.errors() == 0) ui.ShowMessage(MessageKind::kError, "cannot be read");
    if (ui.errors() == 0) {
      // With one output for all, the queries run once over every report's records.
      if (plan.combined) ws.query_stage = nullptr;
      AnalyzeOptions analyze;
      analyze.one_piece = plan.one_part;
      AnalyzeInput(ws, analyze);
      outcome.records = static_cast<int64_t>(ws.table.RowCount());
    }
    if (ui.errors() == 0 && !plan.options->source_column.empty()) {
      AddSourceColumn(ws.table, plan.options->source_column, plan.source_width, listed.path);
    }
    if (ui.errors() == 0) {
      if (plan.combined) {
        WriteRows(ws.table, ChunkPath(plan, report));
      } else {
        const BatchSettings settings = ReportSettings(plan, report);
        // A template may give each report a folder of its own ({dir}, {stem}/...): made as needed.
        for (const std::string& output : OutputsOf(settings)) {
          if (IsPostgresqlAddress(output)) continue;
          std::error_code ignored;  // a folder that cannot be made shows as the write's error
          std::filesystem::create_directories(std::filesystem::path(output).parent_path(), ignored);
        }
        WriteBatchOutputs(ws, settings);
      }
    }
  } catch (const VexlodeError& error) {
    ui.ShowMessage(MessageKind::kError, error.what());
  } catch (const std::bad_alloc&) {
    ui.ShowMessage(MessageKind::kError, "Not enough memory to read the report");
  } catch (const std::exception& error) {
    ui.ShowMessage(MessageKind::kError, error.what());
  }
  outcome.status = ui.errors() > 0 ? ReportOutcome::kFailed : ReportOutcome::kOk;
  outcome.message = ui.messages();
  outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return outcome;
}

// Worker messages travel on one pipe, each line written whole (below PIPE_BUF), so lines of
// different workers never mix: "S index" when a report starts, "D index status records lines
// seconds message" when it ends. The message has its line breaks as \x1f.
constexpr size_t kMessageLimit = 3000;

void SendLine(int fd, const std::string& line) {
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
}

[[noreturn]] void WorkerLoop(const RunPlan& plan, std::atomic<int64_t>* next, int fd) {
  for (;;) {
    const int64_t task = next->fetch_add(1);
    if (task >= static_cast<int64_t>(plan.tasks.size())) break;
    const size_t report = plan.tasks[static_cast<size_t>(task)];
    const std::string worker = std::to_string(::getpid());
    SendLine(fd, "S " + worker + " " + std::to_string(report) + "\n");
    const ReportOutcome outcome = ReadReport(plan, report);
    std::string message = outcome.message.substr(0, kMessageLimit);
    std::replace(message.begin(), message.end(), '\n', '\x1f');
    char head[160];
    std::snprintf(head, sizeof head, "D %s %zu %d %" PRId64 " %" PRId64 " %.6f ", worker.c_str(),
                  report, outcome.status == ReportOutcome::kOk ? 1 : 0, outcome.records,
                  outcome.lines, outcome.seconds);
    SendLine(fd, head + message + "\n");
  }
  ::_exit(0);
}

// The run log: one JSON object a line, written as each report ends.
class RunLog {
 public:
  RunLog(const std::string& path, bool append) {
    if (path.empty()) return;
    fd_ =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd_ < 0) throw VexlodeError("Cannot write the run log " + path);
  }
  ~RunLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  void Report(const ListedReport& report, const std::vector<std::string>& outputs,
              const ReportOutcome& outcome) {
    if (fd_ < 0) return;
    static const char* const kStatus[] = {"pending", "ok", "failed", "skipped"};
    std::string line = "{\"input\":" + JsonString(report.path) + ",\"outputs\":[";
    for (size_t i = 0; i < outputs.size(); ++i) {
      line += (i > 0 ? "," : "") + JsonString(outputs[i]);
    }
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  "],\"records\":%" PRId64 ",\"lines\":%" PRId64 ",\"seconds\":%.3f,",
                  outcome.records, outcome.lines, outcome.seconds);
    line += numbers;
    line += "\"status\":\"" + std::string(kStatus[outcome.status]) +
            "\",\"message\":" + JsonString(outcome.message) + "}\n";
    // Straight to the file: a run killed after this line still leaves it whole.
    SendLine(fd_, line);
  }

 private:
  int fd_ = -1;
};

std::string Duration(double seconds) {
  const int64_t whole = static_cast<int64_t>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, whole / 3600,
                whole / 60 % 60, whole % 60);
  return text;
}

// A stop signal (Ctrl-C, a scheduler's cancel) that reached the program while its workers run:
// the run stops them and tidies up what only it knows of before it ends as the signal would.
volatile sig_atomic_t stop_signal = 0;

void NoteStopSignal(int signal_number) { stop_signal = signal_number; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Catches the stop signals in the program for as long as it lives; workers put the handlers
// back that were there before (they remove their own unfinished outputs).
class StopSignals {
 public:
  StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = NoteStopSignal;
      sigemptyset(&action.sa_mask);
      ::sigaction(kStopSignals[i], &action, &previous_[i]);
    }
  }
  ~StopSignals() { Restore(); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  void Restore() const {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
  }

 private:
  struct sigaction previous_[std::size(kStopSignals)];
};

// Starts, watches and replaces the workers until every task has been taken and ended.
class WorkerPool {
 public:
  WorkerPool(const RunPlan& plan, int workers, std::vector<ReportOutcome>& outcomes,
             ConsoleInterface& ui, RunLog& log)
      : plan_(plan), workers_(workers), outcomes_(outcomes), ui_(ui), log_(log) {}

  void Run() {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int64_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw VexlodeError("Cannot start the workers: no shared memory");
    next_ = new (shared) std::atomic<int64_t>(0);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw VexlodeError("Cannot start the workers: no pipe");
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    ::fcntl(read_fd_, F_SETFL, O_NONBLOCK);
    started_ = Clock::now();
    const int count = std::min<int>(workers_, static_cast<int>(plan_.tasks.size()));
    StopSignals signals;
    signals_ = &signals;
    for (int i = 0; i < count; ++i) Start();
    bool stopping = false;
    while (!running_.empty()) {
      if (stop_signal != 0 && !stopping) {
        // No report is started from here on; the ones under way are ended.
        stopping = true;
        next_->store(static_cast<int64_t>(plan_.tasks.size()));
        for (const auto& [pid, report] : running_) ::kill(pid, SIGTERM);
      }
      pollfd watch{read_fd_, POLLIN, 0};
      ::poll(&watch, 1, 200);
      Drain();
      Reap();
      ShowProgress();
    }
    Drain();
    ui_.ShowStatus("");
    ::close(read_fd_);
    ::close(write_fd_);
    ::munmap(shared, sizeof(std::atomic<int64_t>));
  }

 private:
  void Start() {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw VexlodeError("Cannot start a worker: " + std::string(std::strerror(errno)));
    if (pid == 0) {
      signals_->Restore();
      ::close(read_fd_);
      WorkerLoop(plan_, next_, write_fd_);
    }
    running_[pid] = -1;
  }

  void Drain() {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(read_fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      pending_.append(buffer, static_cast<size_t>(got));
    }
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      Take(std::string_view(pending_).substr(start, end - start));
    }
    pending_.erase(0, start);
  }

  // One line from a worker: the report it starts, or the end of one.
  void Take(std::string_view line) {
    const std::string text(line.substr(std::min<size_t>(2, line.size())));
    long worker = 0;
    size_t report = 0;
    if (line.starts_with("S ")) {
      if (std::sscanf(text.c_str(), "%ld %zu", &worker, &report) == 2) {
        running_[static_cast<pid_t>(worker)] = static_cast<int64_t>(report);
      }
      return;
    }
    if (!line.starts_with("D ")) return;
    int ok = 0;
    ReportOutcome outcome;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%ld %zu %d %" SCNd64 " %" SCNd64 " %lf %n", &worker, &report,
                    &ok, &outcome.records, &outcome.lines, &outcome.seconds, &consumed) < 6 ||
        report >= outcomes_.size()) {
      return;
    }
    running_[static_cast<pid_t>(worker)] = -1;
    outcome.message = text.substr(static_cast<size_t>(consumed));
    std::replace(outcome.message.begin(), outcome.message.end(), '\x1f', '\n');
    outcome.status = ok ? ReportOutcome::kOk : ReportOutcome::kFailed;
    Finish(report, outcome);
  }

  void Finish(size_t report, const ReportOutcome& outcome) {
    outcomes_[report] = outcome;
    ++done_;
    records_ += outcome.records;
    if (outcome.status == ReportOutcome::kFailed) {
      ui_.ShowMessage(MessageKind::kError, plan_.reports[report].path + ": " + outcome.message);
    }
    log_.Report(plan_.reports[report], plan_.outputs[report], outcome);
  }

  void Reap() {
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid <= 0) return;
      // What it wrote before it ended is in the pipe already.
      Drain();
      const auto it = running_.find(pid);
      if (it == running_.end()) continue;
      const int64_t report = it->second;
      running_.erase(it);
      // A report it had started and not ended went down with it; the other workers go on.
      if (report >= 0) {
        ReportOutcome outcome;
        outcome.status = ReportOutcome::kFailed;
        outcome.message =
            WIFSIGNALED(status)
                ? "the worker reading it ended by signal " + std::to_string(WTERMSIG(status)) +
                      " (" + strsignal(WTERMSIG(status)) + ")"
                : "the worker reading it ended with status " + std::to_string(WEXITSTATUS(status));
        Finish(static_cast<size_t>(report), outcome);
      }
      if (next_->load() < static_cast<int64_t>(plan_.tasks.size())) Start();
    }
  }

  void ShowProgress() {
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    const size_t total = plan_.tasks.size();
    const double rate = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0;
    std::string text = std::to_string(done_) + " of " + std::to_string(total) + " reports, " +
                       std::to_string(records_) + " records";
    if (done_ > 0) {
      char shown[64];
      std::snprintf(shown, sizeof shown, ", %.1f reports/s, ", rate);
      text += shown + Duration(static_cast<double>(total - done_) / rate) + " left";
    }
    ui_.ShowStatus(text);
  }

  const RunPlan& plan_;
  int workers_;
  std::vector<ReportOutcome>& outcomes_;
  ConsoleInterface& ui_;
  RunLog& log_;
  std::atomic<int64_t>* next_ = nullptr;
  const StopSignals* signals_ = nullptr;
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::map<pid_t, int64_t> running_;  // each worker's report under way, or -1
  std::string pending_;
  size_t done_ = 0;
  int64_t records_ = 0;
  Clock::time_point started_;
};

// Checks that the outputs fit the run; "" or the message.
std::string CheckOutputs(const ManyReportsOptions& options, const BatchSettings& settings,
                         bool combined, size_t reports) {
  if (options.single_input) {
    return "-i names the one report of a run; -each names the reports of a run over many: give "
           "one or the other";
  }
  if (options.print) return "-r prints one report; it cannot be combined with -each";
  const bool database = IsPostgresqlAddress(settings.data_file);
  const std::pair<const std::string*, const char*> outputs[] = {{&options.export_template, "-e"},
                                                                {&options.data_template, "-o"},
                                                                {&options.report_template, "-rf"}};
  for (const auto& [value, option] : outputs) {
    if (value->empty() || (database && value == &options.data_template)) continue;
    if (combined && IsOutputTemplate(*value)) {
      return std::string(option) + " " + *value +
             ": with -source-column every report goes into one output, so it takes no {name}, "
             "{stem}, {dir} or {n}";
    }
    if (!combined && !IsOutputTemplate(*value) && reports > 1) {
      return std::string(option) + " " + *value +
             " would be written over by every report: put {stem} or {n} in it (for example "
             "out/{stem}.csv), or gather all reports into one output with -source-column";
    }
  }
  if (options.skip_done && (combined || database)) {
    return "-skip-done needs an output file of each report to compare; with -source-column or a "
           "PostgreSQL table there is none";
  }
  return "";
}

}  // namespace

void AddSourceColumn(DataTable& table, const std::string& name, int width,
                     const std::string& value) {
  if (table.FindColumn(name) >= 0) {
    throw VexlodeError("-source-column " + name + ": the data table has a column of that name");
  }
  std::vector<DataTable::Column> columns = table.Columns();
  const size_t width_before = columns.size();
  std::string text;
  std::vector<uint64_t> cells;
  table.TakeRows(text, cells);
  const size_t rows = width_before == 0 ? 0 : cells.size() / width_before;
  const std::string_view shown = std::string_view(value).substr(0, static_cast<size_t>(width));
  const uint64_t source = (static_cast<uint64_t>(text.size()) << 24) | shown.size();
  text += shown;
  std::vector<uint64_t> with_source;
  with_source.reserve(rows * (width_before + 1));
  for (size_t row = 0; row < rows; ++row) {
    with_source.insert(with_source.end(),
                       cells.begin() + static_cast<ptrdiff_t>(row * width_before),
                       cells.begin() + static_cast<ptrdiff_t>((row + 1) * width_before));
    with_source.push_back(source);
  }
  columns.push_back({name, width});
  table.SetColumns(columns);
  table.AdoptRows(std::move(text), std::move(with_source));
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // A whole UTF-8 sequence is kept; a lone byte stands for the Latin-1 character.
      size_t length = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
      if (length > 0 && i + length <= text.size()) {
        for (size_t k = 1; k < length; ++k) {
          if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) length = 0;
        }
      } else {
        length = 0;
      }
      if (length > 0) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
        ++i;
      }
    }
  }
  return out + "\"";
}

int RunManyReports(Workspace& base, const std::string& project_path,
                   const ManyReportsOptions& options, const BatchSettings& settings,
                   ConsoleInterface& ui) {
  RunPlan plan;
  plan.base = &base;
  plan.options = &options;
  plan.settings = settings;
  plan.combined = !options.source_column.empty() && !IsPostgresqlAddress(settings.data_file);
  try {
    if (IsPostgresqlAddress(settings.data_file)) ParsePostgresqlAddress(settings.data_file);
    std::vector<ListedReport> all = ListReports(options.sources);
    plan.reports = options.shard.empty() ? all : ShardOf(all, ReadShard(options.shard));
    // The source column is as wide on every machine: it follows the whole list.
    for (const ListedReport& report : all) {
      plan.source_width = std::max(plan.source_width, static_cast<int>(report.path.size()));
    }
  } catch (const VexlodeError& error) {
    ui.ShowMessage(MessageKind::kError, error.what());
    return 1;
  }
  if (const std::string problem =
          CheckOutputs(options, settings, plan.combined, plan.reports.size());
      !problem.empty()) {
    ui.ShowMessage(MessageKind::kError, problem);
    return 1;
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int workers = options.jobs > 0 ? options.jobs : static_cast<int>(cores);

  timespec project_time{};
  ModifiedTime(project_path, project_time);
  std::vector<ReportOutcome> outcomes(plan.reports.size());
  plan.outputs.resize(plan.reports.size());
  std::unique_ptr<RunLog> log;
  try {
    log = std::make_unique<RunLog>(options.log_file, options.skip_done);
  } catch (const VexlodeError& error) {
    ui.ShowMessage(MessageKind::kError, error.what());
    return 1;
  }
  for (size_t i = 0; i < plan.reports.size(); ++i) {
    plan.outputs[i] = plan.combined ? OutputsOf(settings) : OutputsOf(ReportSettings(plan, i));
    if (options.skip_done && IsDone(plan.outputs[i], plan.reports[i].path, project_time)) {
      outcomes[i].status = ReportOutcome::kSkipped;
      log->Report(plan.reports[i], plan.outputs[i], outcomes[i]);
    } else {
      plan.tasks.push_back(i);
    }
  }
  // Several reports read side by side keep the cores busy; a report read alone still gets them.
  plan.one_part = std::min<size_t>(static_cast<size_t>(workers), plan.tasks.size()) > 1;
  if (plan.combined) {
    std::string folder = (std::filesystem::temp_directory_path() / "vexlode-rows-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
      ui.ShowMessage(MessageKind::kError, "Cannot make a temporary folder for the reports' rows");
      return 1;
    }
    plan.chunk_folder = folder;
  }
  // The base workspace's own input report is not part of the run.
  base.input = LineList();

  try {
    WorkerPool(plan, workers, outcomes, ui, *log).Run();
  } catch (const VexlodeError& error) {
    ui.ShowMessage(MessageKind::kError, error.what());
  }
  if (stop_signal != 0) {
    // Stopped: the reports' rows handed over so far go, and the program ends as the signal says.
    if (plan.combined) std::filesystem::remove_all(plan.chunk_folder);
    std::signal(stop_signal, SIG_DFL);
    std::raise(stop_signal);
  }

  if (plan.combined) {
    // Every report's records in list order, whatever order the workers ended in.
    DataTable& table = base.table;
    table.SetColumns({});
    bool first = true;
    try {
      // Room for every report's rows at once, so that the table is not copied as it grows.
      size_t rows = 0, characters = 0;
      for (size_t i = 0; i < plan.reports.size(); ++i) {
        if (outcomes[i].status != ReportOutcome::kOk) continue;
        const RowsHead head = ReadRowsHead(ChunkPath(plan, i));
        characters += head.text_size;
        if (!head.columns.empty()) rows += head.cell_count / head.columns.size();
        if (table.ColumnCount() == 0) table.SetColumns(head.columns);
      }
      table.Reserve(rows, characters);
      for (size_t i = 0; i < plan.reports.size(); ++i) {
        if (outcomes[i].status != ReportOutcome::kOk) continue;
        const std::string path = ChunkPath(plan, i);
        DataTable part;
        ReadRows(path, part);
        ::unlink(path.c_str());
        first = false;
        table.AppendRowsOf(part);
      }
      if (!first) {
        const int before = ui.errors();
        if (base.query_stage && base.project.SQLOrder != 0) base.query_stage(base);
        if (ui.errors() == before) {
          WriteBatchOutputs(base, settings);
        } else {
          ui.ShowMessage(MessageKind::kInformation,
                         "No output was written because of the error above.");
        }
      }
    } catch (const VexlodeError& error) {
      ui.ShowMessage(MessageKind::kError, error.what());
    }
    std::filesystem::remove_all(plan.chunk_folder);
  }

  size_t failed = 0, skipped = 0, read = 0;
  std::string failures;
  for (size_t i = 0; i < plan.reports.size(); ++i) {
    if (outcomes[i].status == ReportOutcome::kSkipped) ++skipped;
    if (outcomes[i].status == ReportOutcome::kOk) ++read;
    if (outcomes[i].status != ReportOutcome::kFailed &&
        outcomes[i].status != ReportOutcome::kPending) {
      continue;
    }
    if (++failed <= 20) failures += (failed > 1 ? ", " : "") + plan.reports[i].path;
  }
  if (failed > 20) failures += " and " + std::to_string(failed - 20) + " more";
  std::string summary = std::to_string(read) + " of " + std::to_string(plan.reports.size()) +
                        " reports read, " + std::to_string(failed) + " failed";
  if (skipped > 0) summary += ", " + std::to_string(skipped) + " skipped as done";
  if (failed > 0) summary += ": " + failures;
  ui.ShowMessage(MessageKind::kInformation, summary);
  return failed > 0 || ui.errors() > 0 ? 1 : 0;
}

}  // namespace vexlode
