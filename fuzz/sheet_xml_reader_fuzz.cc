// libFuzzer target: the .xlsx and .ods readers on arbitrary bytes. The first byte picks the
// reader (even: .xlsx, odd: .ods); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_sink.h"
#include "input/sheet_xml_reader.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  vexlode::FuzzSink sink;
  try {
    if (data[0] % 2 == 0) {
      vexlode::ReadXlsxData(file, sink);
    } else {
      vexlode::ReadOdsData(file, sink);
    }
  } catch (const vexlode::VexlodeError&) {
  }
  return 0;
}
