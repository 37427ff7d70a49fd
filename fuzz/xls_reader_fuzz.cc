// libFuzzer target: the Excel 97-2003 and 5.0/95 reader. First byte 0: the rest is a whole .xls
// file (through libgsf's compound-file reading); any other: the rest is the workbook stream
// alone, so that the fuzzer reaches the records without first having to mend sector chains.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_sink.h"
#include "input/xls_reader.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  vexlode::FuzzSink sink;
  try {
    if (data[0] == 0) {
      vexlode::ReadXlsData(rest, sink);
    } else {
      vexlode::ReadXlsWorkbookStream(rest, sink);
    }
  } catch (const vexlode::VexlodeError&) {
  }
  return 0;
}
