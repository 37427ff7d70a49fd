// Helpers for reading the binary office exports back with independent programs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "table/data_table.h"
#include "util/windows_1252.h"

namespace vexlode::testing {

// Values that trip writers up: quotes, delimiters, line breaks, markup and escape characters,
// bytes above 127 (including the ones Windows-1252 puts above U+00FF), long and empty values.
inline std::vector<std::string> AwkwardValues() {
  return {"He said \"hi\"",
          "a,b;c|d",
          "first\r\nsecond",
          "only\nLF",
          "<b>&amp;</b> & <",
          "back\\slash \\par",
          "{braces} }{",
          "\x80" + std::string(4100, 'W'),
          "Caf\xE9 \x80 \x9C\x9F \xFF\xA0x",
          "tab\there",
          "",
          "0",
          "007",
          "  padded  ",
          std::string(300, 'L') + "!",
          std::string(5000, 'M') + "?"};
}

// A table with titles that are awkward too, the awkward values down its columns and a
// three-column row layout, so every value lands in a different column at least once.
inline DataTable AwkwardTable() {
  DataTable table;
  table.AddColumn("Name", 100000);
  table.AddColumn("Price \"$\" & <x>", 100000);
  table.AddColumn("Caf\xE9", 100000);
  const auto values = AwkwardValues();
  for (size_t i = 0; i < values.size(); ++i) {
    size_t row = table.AppendRow();
    for (int c = 0; c < 3; ++c) table.SetValue(row, c, values[(i + c) % values.size()]);
  }
  return table;
}

inline std::string Utf8(std::string_view windows_1252) {
  std::string out;
  for (unsigned char b : windows_1252) {
    char32_t c = Windows1252ToUnicode(b);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

inline bool HaveProgram(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// Runs a shell command and returns its standard output; the exit status goes to `status`.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Reads comma-separated text with double-quote quoting, as spreadsheet programs write it.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
    } else {
      field += c;
      any = true;
    }
  }
  if (!field.empty() || !row.empty()) {
    row.push_back(field);
    rows.push_back(row);
  }
  (void)any;
  return rows;
}

}  // namespace vexlode::testing
