// The workspace: the state of one open job, held by the window or by the batch run.
//
// The open project, the input lines, the data table and the second table, the summary flag, the
// analyze run's flags, the debug log, the script host and its global storage, and WorkFolder.
// Core operations take a workspace; nothing of this is global.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "project/project.h"
#include "project/script_runner.h"
#include "project/user_interface.h"
#include "table/data_table.h"
#include "util/line_list.h"

namespace vexlode {

struct Workspace {
  Workspace();

  TProject project;
  LineList input;           // the input buffer: the lines of the input report
  bool input_failed = false;  // the last load of the input report stopped with an error
  // The command line's choice of PDF reading for this run (kPdfDrawn, kPdfLayout), over the
  // project's; -1 when it made none. Never saved with the project.
  int32_t pdf_reading_override = -1;
  std::string input_path;  // the file the input buffer was last loaded from
  // Batch runs read a text report where the system's file cache holds it (a mapped file) rather
  // than copying it; the window keeps a copy of its own.
  bool map_input = false;
  DataTable table;          // `Table`, known as datatable in SQL text
  DataTable import_table;   // `ImportTable`: imports and report and export query results
  bool summary_rows = false;  // the data table ends with the two summary rows
  bool analyzing = false;
  bool stop_requested = false;
  // Asks a report or export generation running on another thread to end at its next progress
  // point (the window's Stop during a preview); the generation then throws.
  std::atomic<bool> stop_output{false};
  bool script_error = false;  // `ScriptError`
  std::vector<std::string> debug_log;
  bool debug_enabled = false;  // "Generate debug log"
  std::string preview;         // the report preview's text
  std::string export_preview;  // the export preview's text
  std::string work_folder;  // `WorkFolder`, ending with "/"

  UserInterface* ui;  // never null
  SilentInterface silent_ui;

  // Script storage that lives for the whole program run, never saved with a project.
  std::array<std::string, 5> GS;
  std::array<long double, 5> GI{};
  int32_t current_line = 0;   // "CurrentLine"
  int32_t current_level = 0;  // "CurrentLevel"
  int32_t current_token = 0;  // "CurrentToken"
  std::unique_ptr<ScriptRunner> scripts;  // null: routines return their value unchanged
  ScriptRunState* run_state = nullptr;    // set while an analyze run is under way

  // Stages that later modules plug into the analyze run's end; empty ones do nothing.
  std::function<void(Workspace&)> query_stage;
  std::function<void(Workspace&)> preview_refresh;
};

}  // namespace vexlode
