// libFuzzer target: the Excel 97-2003 and 5.0/95 reader. The first byte picks what the rest is:
//   0: a whole .xls file, through libgsf's compound-file reading
//   2: a workbook stream, its first record followed by filler records that carry the rest over
//      the reader's first 64 KB window (the next byte says how far into the rest the window
//      ends), put into a compound file here, so that the records are read through the window
//      from the file as they are from disk
//   any other: the workbook stream alone, in memory, so that the fuzzer reaches the records
//      without first having to mend sector chains
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_sink.h"
#include "input/xls_reader.h"
#include "util/error.h"

namespace {

// The reader's window over a workbook stream read from a compound file.
constexpr size_t kWindowBytes = size_t{1} << 16;
// A record the reader passes over (an interface header), and the longest body writers give one.
constexpr uint16_t kFillerKind = 0x00E1;
constexpr size_t kLongestBody = 8224;

void PutRecordHeader(std::string& out, uint16_t kind, size_t length) {
  out += static_cast<char>(kind & 0xFF);
  out += static_cast<char>(kind >> 8);
  out += static_cast<char>(length & 0xFF);
  out += static_cast<char>(length >> 8);
}

// `stream` with filler records after its first record, so that what follows that record begins
// `into` bytes before the first window's end.
std::string ShiftedStream(std::string_view stream, size_t into) {
  size_t first = stream.size();
  if (stream.size() >= 4) {
    first = std::min(stream.size(),
                     4 + (static_cast<unsigned char>(stream[2]) |
                          static_cast<size_t>(static_cast<unsigned char>(stream[3])) << 8));
  }
  std::string out(stream.substr(0, first));
  size_t filler = kWindowBytes - std::min(kWindowBytes, first + into);
  if (filler > 0 && filler < 4) filler = 4;
  while (filler > 0) {
    size_t body = std::min(filler - 4, kLongestBody);
    if (filler - 4 - body > 0 && filler - 4 - body < 4) body -= 4;  // the last needs its header
    PutRecordHeader(out, kFillerKind, body);
    out.append(body, '\0');
    filler -= 4 + body;
  }
  out.append(stream.substr(first));
  return out;
}

// A compound file holding `stream` as its workbook stream, written by libgsf.
std::string CompoundFileWith(std::string_view stream) {
  GsfOutput* memory = gsf_output_memory_new();
  GsfOutfile* storage = gsf_outfile_msole_new(memory);
  GsfOutput* child = gsf_outfile_new_child(storage, "Workbook", FALSE);
  gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
  gsf_output_close(child);
  g_object_unref(child);
  gsf_output_close(GSF_OUTPUT(storage));
  g_object_unref(storage);
  std::string file(
      reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
      static_cast<size_t>(gsf_output_size(memory)));
  g_object_unref(memory);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  vexlode::FuzzSink sink;
  try {
    if (data[0] == 0) {
      vexlode::ReadXlsData(rest, sink);
    } else if (data[0] == 2 && !rest.empty()) {
      const size_t into = static_cast<unsigned char>(rest[0]) * size_t{8};
      vexlode::ReadXlsData(CompoundFileWith(ShiftedStream(rest.substr(1), into)), sink);
    } else {
      vexlode::ReadXlsWorkbookStream(rest, sink);
    }
  } catch (const vexlode::VexlodeError&) {
  }
  return 0;
}
