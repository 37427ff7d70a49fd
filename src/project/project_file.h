// The project file (.vxj): one value per line in a fixed order, then a copy of the data table.
//
// The writer always writes the current layout (version line "1.2"); the reader also takes the
// older layouts (no version line, or a version below 1.2). A file that does not read is refused
// as a whole with a message naming the file, the line and what was expected there, and the open
// project stays as it was.
#pragma once

#include <cstdint>
#include <string>

#include "project/project.h"

namespace vexlode {

struct Workspace;

// The file text of the open project and the data table (the summary rows are removed first).
std::string ProjectFileText(Workspace& workspace);

// Writes the open project and the data table to `path`. The previous file is replaced only when
// the new one is complete. Sets Saved; a failed write throws "Error writing to " + path and
// leaves Saved as it was.
void WriteProject(Workspace& workspace, const std::string& path);

// Replaces the open project and the data table with those of `path` and loads the input report
// that it names. Throws VexlodeError when the file cannot be read; the workspace is then unchanged.
// A report that cannot be loaded is shown as an error but does not stop the opening.
void ReadProject(Workspace& workspace, const std::string& path);

// The input report a project at `project_path` that names `report` reads: the file of that name
// beside the project first (so that a project moved with its report still finds it), then the
// stored path. "" when there is none.
std::string FindInputReport(const std::string& project_path, const std::string& report);

// New project: resets the record (keeping what carries over), the data table, the input buffer
// and the summary mark, and marks the project saved. `pdf_reading` is how the new project reads
// PDFs: projects made in the window lay pages out, others read them as drawn.
void NewProject(Workspace& workspace, int32_t pdf_reading = kPdfDrawn);

}  // namespace vexlode
