// libFuzzer target: the dBase table reader on arbitrary bytes. The same bytes serve as the memo
// file, so that the memo fields' block numbers lead somewhere.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_sink.h"
#include "input/dbf_reader.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexlode::FuzzSink sink;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    vexlode::ReadDbfData(bytes, bytes, "fuzz.fpt", sink);
  } catch (const vexlode::VexlodeError&) {
  }
  return 0;
}
