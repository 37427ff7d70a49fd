// Start-up and the command line: the project file first, then options; any of -o, -rf, -r, -e
// runs the batch job and exits.
#pragma once

#include <string>
#include <vector>

namespace vexlode {

struct Workspace;
struct BatchSettings;

// Runs the program; returns the exit status.
int RunProgram(int argc, char** argv);

// The pieces the window run shares with the batch run.

// kStop: an error was shown and the remaining options were not applied; kEnd: a named file is
// missing and the program ends.
enum class Outcome { kContinue, kStop, kEnd };

// Finds a file named on the command line; "" when there is none (the message names it as typed).
std::string ExistingFile(const std::string& name);

// Applies the options after the project file (`args[0]`) to the workspace and `batch`.
Outcome ApplyOptions(Workspace& workspace, const std::vector<std::string>& args,
                     BatchSettings& batch);

// A fresh workspace: the work folder, the query pipeline, the script host and a new project.
void PrepareWorkspace(Workspace& workspace);

}  // namespace vexlode
