#include "app/command_line.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batch_many.h"
#include "app/batch_options.h"
#include "app/window_entry.h"
#include "app/console_interface.h"
#include "export/export_data_table.h"
#include "export/postgresql_output.h"
#include "input/load_input.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "report/layout_file.h"
#include "script/script_host.h"
#include "table/query_pipeline.h"
#include "util/error.h"
#include "util/file_utils.h"
#include "util/separators.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

constexpr const char* kVersion = "Vexlode 1.2\n";

constexpr const char* kUsage =
    "Usage: vexlode PROJECT.vxj [options]\n"
    "  -i FILE    use FILE as the input report\n"
    "  -s FILE    user query from FILE          -so N  SQL order (0 to 4)\n"
    "  -rs FILE   report query from FILE        -es FILE  export query from FILE\n"
    "  -rl FILE   report layout from FILE       -el FILE  export layout from FILE\n"
    "  -o FILE    export the data table to FILE (format by extension)\n"
    "  -o FORMAT:FILE  the same in FORMAT (csv, xlsx...), e.g. -o csv:>(gzip >data.csv.gz)\n"
    "  -rf FILE   save the report to FILE       -r     print the report\n"
    "  -e FILE    write the export text to FILE\n"
    "  -pdf layout|drawn  read a PDF report laid out as on the page, or as drawn, for this run\n"
    "Any of -o, -rf, -r and -e runs the job and exits.\n"
    "Many reports in one run:\n"
    "  -each SOURCE   read every report of SOURCE: a folder, a quoted pattern or @LIST\n"
    "                 (a file of paths); outputs name each report's file with {name},\n"
    "                 {stem}, {dir} or {n}, e.g. -o 'out/{stem}.csv'\n"
    "  -source-column NAME   gather every report into one output, NAME holding its report\n"
    "  -j N           N workers (default: one per core)   -log FILE  one JSON line a report\n"
    "  -skip-done     skip reports whose outputs are newer than the report and the project\n"
    "  -shard K/N     read the K-th of N parts of the list; -shard auto: Slurm or Kubernetes\n"
    "  -o 'postgresql://HOST/DB?table=T'   append the data table to a PostgreSQL table\n"
    "  --help     show this text                --version  show the version\n";

// The separators follow the user's locale, while the C library itself keeps the "C" numeric
// locale so that no conversion of ours changes behind our back.
void InitLocale() {
  std::setlocale(LC_ALL, "");
  InitSeparatorsFromLocale();
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

// Finds a file named on the command line; "" when there is none (the message names it as typed).
// A pipe counts as a file, so that "-i <(command)" reads the command's output; a database with
// the table to read, "orders.mdb:Order Details", counts when the database exists.
std::string ExistingFile(const std::string& name) {
  std::string found = ResolveFileName(name);
  if (found.empty() && InputFileExists(name)) found = name;
  if (!found.empty()) return AbsolutePath(found);
  std::string file, table;
  if (SplitDatabaseTable(name, file, table)) {
    found = ResolveFileName(file);
    if (!found.empty()) return AbsolutePath(found) + ":" + table;
  }
  return found;
}

namespace {

// Options whose value names a file to read or write: without one the run cannot mean anything.
// (An empty query file name reads as a file not found, which says as much.)
bool NeedsFileName(const std::string& option) {
  for (const char* name : {"-i", "-o", "-rf", "-e"}) {
    if (option == name) return true;
  }
  return false;
}

// Splits the value of "-o" into the data file and the format named before it, if any: the value
// "csv:/dev/fd/63" exports in the ".csv" format to a target whose name has no extension, such
// as a pipe. The prefix must be a format's name, and a file of the whole name that exists (even
// "csv:x") is taken as named.
void SetDataFile(const std::string& value, BatchSettings& batch) {
  batch.data_format.clear();
  batch.data_file = value;
  const size_t colon = value.find(':');
  if (colon == std::string::npos || colon + 1 == value.size() ||
      !IsExportFormatName(value.substr(0, colon))) {
    return;
  }
  std::error_code ignored;
  if (std::filesystem::exists(std::filesystem::symlink_status(value, ignored))) return;
  batch.data_format = "." + LowerCase(value.substr(0, colon));
  batch.data_file = value.substr(colon + 1);
}

}  // namespace

// Applies the options after the project file.
Outcome ApplyOptions(Workspace& workspace, const std::vector<std::string>& args,
                     BatchSettings& batch) {
  UserInterface& ui = *workspace.ui;
  TProject& project = workspace.project;
  auto not_found = [&](const std::string& name) {
    ui.ShowMessage(MessageKind::kError, "File " + name + " not found!");
    return Outcome::kEnd;
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string option = LowerCase(args[i]);
    // The value is the next argument; it is not skipped, so a value that is an option acts too.
    const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
    if (NeedsFileName(option) && value.empty()) {
      ui.ShowMessage(MessageKind::kError, "The option " + args[i] + " needs a value after it.");
      return Outcome::kStop;
    }
    try {
      if (option == "-i") {
        std::string path = ExistingFile(value);
        if (path.empty()) return not_found(value);
        project.ReportName = path;
        LoadInput(workspace, path);
      } else if (option == "-s" || option == "-rs" || option == "-es") {
        std::string path = ExistingFile(value);
        if (path.empty()) return not_found(value);
        std::string text = LoadTextFile(path);
        (option == "-s" ? project.UserSQL : option == "-rs" ? project.ReportSQL : project.ExportSQL) =
            text;
      } else if (option == "-so") {
        int32_t order = 0;
        if (!ParseInt32(value, order)) {
          ui.ShowMessage(MessageKind::kError,
                         "'" + MessageExcerpt(value) + "' is not a valid integer value");
          return Outcome::kStop;
        }
        project.SQLOrder = order;
      } else if (option == "-rl" || option == "-el") {
        std::string path = ResolveFileName(value);
        if (path.empty()) path = value;
        if (option == "-rl") {
          LoadReportLayout(project, path);
        } else {
          LoadExportLayout(project, path);
        }
      } else if (option == "-pdf") {
        const std::string reading = LowerCase(value);
        if (reading != "layout" && reading != "drawn") {
          ui.ShowMessage(MessageKind::kError, "The option -pdf takes layout or drawn, not '" +
                                                  MessageExcerpt(value) + "'.");
          return Outcome::kStop;
        }
        const int32_t chosen = reading == "layout" ? kPdfLayout : kPdfDrawn;
        const int32_t before = workspace.pdf_reading_override >= 0
                                   ? workspace.pdf_reading_override
                                   : project.PdfReading;
        workspace.pdf_reading_override = chosen;
        // The project's report was loaded before the options: a PDF is read again the chosen way.
        if (chosen != before && LowerExtension(workspace.input_path) == ".pdf") {
          const std::string path = workspace.input_path;  // LoadInput starts by clearing it
          LoadInput(workspace, path);
        }
      } else if (option == "-o") {
        SetDataFile(value, batch);
        batch.data_file = AbsolutePath(batch.data_file);
      } else if (option == "-rf") {
        batch.report_file = AbsolutePath(value);
      } else if (option == "-e") {
        batch.export_file = AbsolutePath(value);
      } else if (option == "-r") {
        batch.print = true;
      }
    } catch (const VexlodeError& error) {
      ui.ShowMessage(MessageKind::kError, error.what());
      return Outcome::kStop;
    }
  }
  return Outcome::kContinue;
}

namespace {

// A window can be shown: an X or Wayland display, or a Qt platform chosen explicitly.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Whether the options ask for a batch run. The scan does not skip option values, exactly as
// ApplyOptions does, so the two agree.
bool AsksForBatch(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string option = LowerCase(args[i]);
    if (option == "-o" || option == "-rf" || option == "-r" || option == "-e") return true;
    if (option == "-each") return true;  // a run over many reports is always a batch run
  }
  return false;
}

}  // namespace

void PrepareWorkspace(Workspace& workspace) {
  workspace.work_folder = CurrentFolder();
  InstallQueryPipeline(workspace);
  workspace.scripts = MakeScriptHost(workspace);
  workspace.project.Saved = true;
  NewProject(workspace);
}

int RunProgram(int argc, char** argv) {
  InitLocale();
  InstallInterruptCleanup();
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs(kVersion, stdout);
      return 0;
    }
  }
  if (HasDisplay() && !AsksForBatch(args)) {
    try {
      return RunWindow(argc, argv, args);
    } catch (const VexlodeError& error) {
      std::fprintf(stderr, "Vexlode: %s\n", error.what());
      return 1;
    }
  }

  ConsoleInterface ui;
  auto workspace = std::make_unique<Workspace>();
  workspace->ui = &ui;
  workspace->map_input = true;
  PrepareWorkspace(*workspace);

  if (args.empty()) {
    // No display to show the window on: say how to run a job instead of opening nothing.
    std::fputs("Vexlode: no display to show the window on; run a project in batch mode.\n",
               stderr);
    std::fputs(kUsage, stderr);
    return 1;
  }

  if (FolderExists(args[0])) {
    ui.ShowMessage(MessageKind::kError, args[0] + " is a folder, not a project file.");
    return 1;
  }
  const std::string project_path = ExistingFile(args[0]);
  if (project_path.empty()) {
    ui.ShowMessage(MessageKind::kError, "File " + args[0] + " not found!");
    return 1;
  }
  ManyReportsOptions many;
  if (const std::string problem = ReadManyReportsOptions(args, many); !problem.empty()) {
    ui.ShowMessage(MessageKind::kError, problem);
    return 1;
  }
  try {
    // A run over many reports does not read the project's own report: what that load would say
    // is of no concern to it.
    if (many.Requested()) workspace->ui = &workspace->silent_ui;
    ReadProject(*workspace, project_path);
    workspace->ui = &ui;
  } catch (const VexlodeError& error) {
    workspace->ui = &ui;
    ui.ShowMessage(MessageKind::kError, error.what());
    return 1;
  }

  BatchSettings batch;
  if (ApplyOptions(*workspace, args, batch) != Outcome::kContinue) return 1;
  // A database address is no path to make absolute.
  if (IsPostgresqlAddress(many.data_template)) batch.data_file = many.data_template;
  if (many.Requested()) {
    if (!batch.Requested()) {
      ui.ShowMessage(MessageKind::kError,
                     "-each names reports to read, but no output was asked for (-o, -rf or -e)");
      return 1;
    }
    return RunManyReports(*workspace, project_path, many, batch, ui);
  }
  if (!batch.Requested()) {
    // Without a display there is no window to stay open in: the project and options were checked.
    ui.ShowMessage(MessageKind::kInformation,
                   "Project " + project_path +
                       " read; no output was asked for (-o, -rf, -r or -e runs the job).");
    return ui.errors() > 0 ? 1 : 0;
  }
  // A batch run stands on its input: after an error so far (a report that did not load, a bad
  // option) or without the report the project names, it writes nothing and the previous outputs
  // stay as they were.
  const std::string& report = workspace->project.ReportName;
  if (ui.errors() == 0 && !report.empty() && FindInputReport(project_path, report).empty()) {
    ui.ShowMessage(MessageKind::kError, "The input report " + report +
                                            " was found neither beside the project nor at that "
                                            "path, so there is nothing to analyze.");
  }
  if (ui.errors() > 0) {
    ui.ShowMessage(MessageKind::kInformation, "No output was written because of the error above.");
    return 1;
  }
  // Printing needs Qt's printing system, though no window opens.
  std::shared_ptr<void> printing;
  if (batch.print) {
    try {
      printing = StartBatchPrinting(argv[0], !HasDisplay(), batch.print_report);
    } catch (const VexlodeError& error) {
      ui.ShowMessage(MessageKind::kError, error.what());
      return 1;
    }
  }
  RunBatch(*workspace, batch);
  return ui.errors() > 0 ? 1 : 0;
}

}  // namespace vexlode
