// Compiles and runs a project script in the Basic syntax (see script_fuzz.h).
#include "script_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexlode::fuzzing::RunScriptCase(data, size, /*pascal=*/0);
  return 0;
}
