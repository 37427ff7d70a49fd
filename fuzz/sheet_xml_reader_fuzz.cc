// libFuzzer target: the .xlsx and .ods readers on arbitrary bytes. The first byte picks what the
// rest is:
//   0: a whole .xlsx file          1: a whole .ods file
//   2: the XML parts of a workbook (sheet, shared texts, styles, split at "\n@@\n"), zipped here
//   3: the content.xml of a spreadsheet, zipped here
// Zipping in the target lets the fuzzer change the XML itself, which it can hardly reach
// through the archive's checksums.
#include <zip.h>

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

std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  std::string bytes;
  if (zip_source_open(buffer) == 0) {
    char chunk[65536];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) {
      bytes.append(chunk, static_cast<size_t>(n));
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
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
