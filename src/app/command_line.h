// Start-up and the command line: the project file first, then options; any of -o, -rf, -r, -e
// runs the batch job and exits.
#pragma once

namespace vexlode {

// Runs the program; returns the exit status.
int RunProgram(int argc, char** argv);

}  // namespace vexlode
