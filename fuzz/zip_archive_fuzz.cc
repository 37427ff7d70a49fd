// libFuzzer target: the zip reader of the spreadsheet formats (ZipArchive) on arbitrary bytes
// held in memory. Every part of the central directory is opened and unpacked to its end, where
// its CRC-32 and size are checked; faults must come out as VexlodeError, never as a crash, a
// leak, a read outside the bytes or an allocation beyond them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "input/zip_archive.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    vexlode::ZipArchive archive(std::string_view(reinterpret_cast<const char*>(data), size));
    static char buffer[4093];  // odd, so that output buffers end anywhere in a packed stream
    for (const vexlode::ZipArchive::Entry& entry : archive.entries()) {
      try {
        std::unique_ptr<vexlode::ZipArchive::Part> part = archive.Open(entry);
        while (part->Read(buffer, sizeof buffer) > 0) {
        }
      } catch (const vexlode::VexlodeError&) {
      }
    }
  } catch (const vexlode::VexlodeError&) {
  }
  return 0;
}
