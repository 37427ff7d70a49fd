// libFuzzer target: the Lotus 1-2-3 worksheet reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_sink.h"
#include "input/wks_reader.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexlode::FuzzSink sink;
  try {
    vexlode::ReadWksData(std::string_view(reinterpret_cast<const char*>(data), size), sink);
  } catch (const vexlode::VexlodeError&) {
  }
  return 0;
}
