#include "export/office_writers.h"
#include "util/error.h"
namespace vexlode {
void WriteMdb(const DataTable&, UserInterface*, const std::string& path) {
  throw VexlodeError("Cannot export to " + path + ": not written yet");
}
}  // namespace vexlode
