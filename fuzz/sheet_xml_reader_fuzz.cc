// libFuzzer target: the .xlsx and .ods readers on arbitrary bytes. The first byte picks what the
// rest is:
//   0: a whole .xlsx file          1: a whole .ods file
//   2: the XML parts of a workbook (sheet, shared texts, styles, split at "\n@@\n"), zipped here
//   3: the content.xml of a spreadsheet, zipped here
// Zipping in the target lets the fuzzer change the XML itself, which it can hardly reach
// through the archive's checksums.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_sink.h"
#include "input/sheet_xml_reader.h"
#include "util/error.h"

namespace {

void Put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A zip archive of `parts`, stored (method 0): each local header and its bytes, then the central
// directory and its end record.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string archive;
  std::string directory;
  for (const auto& [name, content] : parts) {
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                                 static_cast<uInt>(content.size())));
    const auto size = static_cast<uint32_t>(content.size());
    const auto offset = static_cast<uint32_t>(archive.size());
    Put(archive, 0x04034b50, 4);  // signature, version, flags, method, time, date
    Put(archive, 20, 2), Put(archive, 0, 2), Put(archive, 0, 2), Put(archive, 0, 4);
    Put(archive, crc, 4), Put(archive, size, 4), Put(archive, size, 4);
    Put(archive, static_cast<uint32_t>(name.size()), 2), Put(archive, 0, 2);
    archive += name;
    archive += content;
    Put(directory, 0x02014b50, 4);  // signature, versions, flags, method, time, date
    Put(directory, 20, 2), Put(directory, 20, 2), Put(directory, 0, 2), Put(directory, 0, 2);
    Put(directory, 0, 4), Put(directory, crc, 4), Put(directory, size, 4), Put(directory, size, 4);
    Put(directory, static_cast<uint32_t>(name.size()), 2);
    Put(directory, 0, 2), Put(directory, 0, 2), Put(directory, 0, 2);  // extra, comment, disk
    Put(directory, 0, 2), Put(directory, 0, 4), Put(directory, offset, 4);
    directory += name;
  }
  const auto directory_offset = static_cast<uint32_t>(archive.size());
  archive += directory;
  Put(archive, 0x06054b50, 4), Put(archive, 0, 2), Put(archive, 0, 2);
  Put(archive, static_cast<uint32_t>(parts.size()), 2);
  Put(archive, static_cast<uint32_t>(parts.size()), 2);
  Put(archive, static_cast<uint32_t>(directory.size()), 4), Put(archive, directory_offset, 4);
  Put(archive, 0, 2);
  return archive;
}

std::vector<std::string> Split(std::string_view text, size_t count) {
  std::vector<std::string> pieces;
  while (pieces.size() + 1 < count) {
    size_t at = text.find("\n@@\n");
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 4);
  }
  pieces.emplace_back(text);
  pieces.resize(count);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string file;
  const int mode = data[0] % 4;
  if (mode == 2) {
    std::vector<std::string> parts = Split(rest, 3);
    file = Zip({{"xl/workbook.xml",
                 "<workbook xmlns:r=\"r\"><sheets><sheet r:id=\"s\"/></sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels",
                 "<Relationships><Relationship Id=\"s\" Type=\"x/worksheet\" Target=\"sheet.xml\"/>"
                 "<Relationship Id=\"t\" Type=\"x/sharedStrings\" Target=\"strings.xml\"/>"
                 "<Relationship Id=\"u\" Type=\"x/styles\" Target=\"styles.xml\"/>"
                 "</Relationships>"},
                {"xl/sheet.xml", parts[0]},
                {"xl/strings.xml", parts[1]},
                {"xl/styles.xml", parts[2]}});
  } else if (mode == 3) {
    file = Zip({{"content.xml", std::string(rest)}});
  } else {
    file.assign(rest);
  }
  vexlode::FuzzSink sink;
  try {
    if (mode == 0 || mode == 2) {
      vexlode::ReadXlsxData(file, sink);
    } else {
      vexlode::ReadOdsData(file, sink);
    }
  } catch (const vexlode::VexlodeError&) {
  }
  return 0;
}
