// The batch run's "-o" with the binary office formats, end to end: the example job exported to
// .xls, .doc and .mdb, each read back by an independent reader and compared, value for value,
// with the tab-delimited data file of the same job.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace vexlode {
namespace {

using testing::RunVexlode;
using testing::TempFolder;

using Rows = std::vector<std::vector<std::string>>;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Lines of hex-encoded cells, apart by blanks, as the Python snippets below print them.
Rows FromHexLines(const std::string& text) {
  Rows rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> row;
    std::string hex;
    while (cells >> hex) {
      std::string cell;
      for (size_t i = 1; i + 1 < hex.size(); i += 2) {
        cell += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      }
      row.push_back(cell);
    }
    rows.push_back(row);
  }
  return rows;
}

Rows ReadBack(const std::string& path) {
  std::string extension = path.substr(path.rfind('.'));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".xls") {
    return FromHexLines(Shell(
        "/usr/bin/python3 -c \"import sys, xlrd\n"
        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "for r in range(s.nrows): print(' '.join('x' + str(s.cell_value(r, c)).encode().hex() "
        "for c in range(s.ncols)))\" '" +
        path + "'"));
  }
  if (extension == ".doc") {
    return FromHexLines(
        Shell("antiword -x db '" + path +
              "' | /usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET\n"
              "for r in ET.parse(sys.stdin).iter('row'): print(' '.join('x' + "
              "(e.text or '')[1:].rstrip(' ')[:-1].encode().hex() for e in r.iter('entry')))\""));
  }
  // mdb-export with separators no value holds; it names the columns itself.
  std::string out = Shell("mdb-export -d '\x1f' -R '\x1e' -q '' '" + path + "' Table");
  Rows rows;
  std::istringstream records(out);
  std::string record;
  while (std::getline(records, record, '\x1e')) {
    std::vector<std::string> row;
    std::istringstream fields(record);
    std::string field;
    while (std::getline(fields, field, '\x1f')) row.push_back(field);
    if (!record.empty() && record.back() == '\x1f') row.push_back("");
    rows.push_back(row);
  }
  return rows;
}

class OfficeExportTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    for (const char* name : {"invoices.vxj", "invoices.txt"}) {
      std::filesystem::copy_file(std::string(VEXLODE_EXAMPLES) + "/" + name, folder_ / name);
    }
  }
  TempFolder folder_;
};

TEST_P(OfficeExportTest, BatchRunWritesTheDataTable) {
  const std::string name = std::string("out") + GetParam();
  for (const char* reader : {"/usr/bin/python3", "/usr/bin/antiword", "/usr/bin/mdb-export"}) {
    if (::access(reader, X_OK) != 0) GTEST_SKIP() << reader << " is not installed";
  }
  // Options do not depend on letter case, so the tab-delimited data file is a run of its own.
  for (const std::string& output : {name, std::string("data.txt")}) {
    auto result = RunVexlode({"invoices.vxj", "-o", output}, folder_.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }

  Rows expected;
  std::istringstream lines(TempFolder::Read(folder_ / "data.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> row;
    size_t at = 0;
    while (true) {
      size_t tab = line.find('\t', at);
      row.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    expected.push_back(row);
  }
  ASSERT_EQ(expected.size(), 19u);  // the titles and 18 records
  const Rows got = ReadBack(folder_ / name);
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, OfficeExportTest, ::testing::Values(".xls", ".DOC", ".mdb"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
}  // namespace vexlode
