#include "app/batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "export/export_data_table.h"
#include "export/postgresql_output.h"
#include "extract/analyze.h"
#include "project/workspace.h"
#include "report/report_generator.h"
#include "table/table_structure.h"
#include "util/error.h"
#include "util/line_list.h"

namespace vexlode {

namespace {

// Passes everything on to the batch run's interface and counts the error messages, so that a
// step can tell whether the work its output stands on showed an error.
class ErrorWatch : public UserInterface {
 public:
  explicit ErrorWatch(Workspace& workspace) : workspace_(workspace), inner_(*workspace.ui) {
    workspace_.ui = this;
  }
  ~ErrorWatch() override { workspace_.ui = &inner_; }
  ErrorWatch(const ErrorWatch&) = delete;
  ErrorWatch& operator=(const ErrorWatch&) = delete;

  void ShowStatus(std::string_view text) override { inner_.ShowStatus(text); }
  void ProcessEvents() override { inner_.ProcessEvents(); }
  void KeepAnswering() override { inner_.KeepAnswering(); }
  void ShowMessage(MessageKind kind, const std::string& text) override {
    if (kind == MessageKind::kError) ++errors_;
    inner_.ShowMessage(kind, text);
  }
  Answer Ask(const std::string& question) override { return inner_.Ask(question); }
  int errors() const { return errors_; }

 private:
  Workspace& workspace_;
  UserInterface& inner_;
  int errors_ = 0;
};

// Runs one output step; an error stops that step only, as each output stands on its own.
template <typename Step>
void RunStep(Workspace& workspace, Step step) {
  try {
    step();
  } catch (const VexlodeError& error) {
    workspace.ui->ShowMessage(MessageKind::kError, error.what());
  }
}

// With VEXLODE_TIMES set, each step of the run says on standard error how long it took, and an
// output file its size and the rate it was written at: the figures of a whole run as a user
// starts it, step by step.
class StepTimes {
 public:
  StepTimes() : on_(std::getenv("VEXLODE_TIMES") != nullptr) {}
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Done(const char* step, const std::string& file = std::string()) const {
    if (!on_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    struct stat info;
    if (!file.empty() && ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      const double megabytes = static_cast<double>(info.st_size) / 1e6;
      std::fprintf(stderr, "vexlode: %s %.3f s, %.1f MB, %.0f MB/s\n", step, seconds, megabytes,
                   seconds > 0 ? megabytes / seconds : 0.0);
    } else {
      std::fprintf(stderr, "vexlode: %s %.3f s\n", step, seconds);
    }
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

void KeptAsItWas(Workspace& workspace, const std::string& path) {
  workspace.ui->ShowMessage(MessageKind::kInformation,
                            path + " was not written because of the error above.");
}

}  // namespace

void RunBatch(Workspace& workspace, const BatchSettings& settings) {
  // The load has shown why the report could not be read; outputs made from what was left of it
  // must not replace the good ones of an earlier run.
  if (workspace.input_failed) {
    workspace.ui->ShowMessage(MessageKind::kError,
                              "Nothing was analyzed and no output was written: the input report " +
                                  workspace.project.ReportName + " could not be read.");
    return;
  }
  ErrorWatch watch(workspace);
  // The analyze run shows its own errors and runs the queries that SQLOrder asks for. Every
  // output is built from its result, so after an error none of them replaces what is there.
  AnalyzeOptions options;
  // A start past every line leaves one part: the report is read on this core alone.
  options.one_piece = settings.one_part;
  StepTimes times;
  times.Start();
  AnalyzeInput(workspace, options);
  times.Done("analyze");
  if (watch.errors() > 0) {
    workspace.ui->ShowMessage(MessageKind::kInformation,
                              "No output was written because of the error above.");
    return;
  }
  WriteBatchOutputs(workspace, settings);
}

void WriteBatchOutputs(Workspace& workspace, const BatchSettings& settings) {
  ErrorWatch watch(workspace);
  StepTimes times;
  // Every output stands on the data table from here on; the input lines are let go so that the
  // report query's result and the output do not come on top of them.
  workspace.input = LineList();
  if (!settings.export_file.empty()) {
    times.Start();
    RunStep(workspace, [&] {
      const int before = watch.errors();
      // Straight into the file: an export of millions of rows is never held whole.
      // With no output after it, the export query takes the data table's values.
      const bool last_use =
          settings.data_file.empty() && settings.report_file.empty() && !settings.print;
      if (!WriteOutputFile(workspace, false, settings.export_file,
                           [&] { return watch.errors() == before; }, last_use)) {
        KeptAsItWas(workspace, settings.export_file);
      }
    });
    times.Done("export text", settings.export_file);
  }
  if (!settings.data_file.empty()) {
    times.Start();
    RunStep(workspace, [&] {
      if (IsPostgresqlAddress(settings.data_file)) {
        WritePostgresqlTable(workspace.table, NumericColumns(workspace), settings.data_file);
      } else {
        ExportDataTable(workspace, settings.data_file, settings.data_format);
      }
    });
    times.Done("data file", IsPostgresqlAddress(settings.data_file) ? "" : settings.data_file);
  }
  if (!settings.report_file.empty() || settings.print) {
    times.Start();
    RunStep(workspace, [&] {
      const int before = watch.errors();
      // A report that is only saved goes straight into its file; printing needs the preview.
      if (!settings.print) {
        if (!WriteOutputFile(workspace, true, settings.report_file,
                             [&] { return watch.errors() == before; }, true)) {
          KeptAsItWas(workspace, settings.report_file);
        }
        return;
      }
      GenerateOutput(workspace, OutputTarget::kReportPreview);
      if (watch.errors() > before) {
        if (!settings.report_file.empty()) KeptAsItWas(workspace, settings.report_file);
        return;
      }
      if (!settings.report_file.empty()) SaveReport(workspace, settings.report_file);
      if (settings.print) {
        if (!settings.print_report) throw VexlodeError("Printing is not available.");
        settings.print_report(workspace);
      }
    });
    times.Done("report", settings.report_file);
  }
}

}  // namespace vexlode
