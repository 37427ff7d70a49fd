// Loads an XML file and a plain text file into the input buffer, as the input loader does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "input/load_input.h"
#include "util/error.h"

using namespace vexlode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  static Workspace& workspace = *new Workspace;
  workspace.ui = &workspace.silent_ui;
  for (const char* name : {"input.xml", "input.txt"}) {
    try {
      LoadInput(workspace, fuzzing::WriteScratch(name, content));
    } catch (const VexlodeError&) {
    }
    for (size_t i = 0; i < workspace.input.size(); ++i) (void)workspace.input[i].size();
  }
  return 0;
}
