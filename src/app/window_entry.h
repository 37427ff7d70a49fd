// The parts of the program that need Qt: the window, and printing in a batch run. The program
// itself does not link Qt: these are reached through the window module, which is loaded only when
// a window opens or a report is printed, so a batch run starts without loading Qt at all.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexlode {

struct Workspace;

// The window run: a new project without arguments, else the project `args[0]` with its options
// applied. Returns the exit status.
int RunWindow(int argc, char** argv, const std::vector<std::string>& args);

// Starts Qt's printing system for a batch run (on the offscreen platform when `offscreen`) and
// sets `print` to the function that prints the report on the default printer. The returned
// handle keeps Qt running until it is dropped.
std::shared_ptr<void> StartBatchPrinting(const char* program, bool offscreen,
                                         std::function<void(const Workspace&)>& print);

}  // namespace vexlode
