// Filling the input buffer from a report file: plain text, XML, PDF and the imported formats.
#pragma once

#include <string>

namespace vexlode {

struct Workspace;

// Empties the input buffer and, when `path` names an existing file, fills it by the file's
// extension. Does not change ReportName or Saved. Throws VexlodeError when the file cannot be read
// or converted; the buffer then keeps what was put into it so far.
void LoadInput(Workspace& workspace, const std::string& path);

}  // namespace vexlode
