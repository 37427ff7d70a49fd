// A printed sales report for the PDF tests: pages of a heading and detail lines, a form feed
// before every page but the first, and the report's words joined by a delimiter, which is what a
// PDF of it gives line by line.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vexlode::testing {

struct PrintedReportShape {
  int pages;
  int lines_per_page;
  int regions;  // how many of North, South, East, West the customers cycle through
  double price;
  int total_step;  // the page's TOTAL is page * total_step
};

inline std::string PrintedSalesReport(const PrintedReportShape& shape) {
  static const char* const kRegions[] = {"North", "South", "East", "West"};
  std::ostringstream text;
  for (int page = 1; page <= shape.pages; ++page) {
    if (page > 1) text << "\f";
    text << "ACME CORP          SALES REPORT            PAGE " << page << "\n\n";
    text << "CUSTOMER     REGION      QTY      AMOUNT\n";
    for (int i = 0; i < shape.lines_per_page; ++i) {
      const int n = page * 100 + i;
      char line[80];
      std::snprintf(line, sizeof line, "Cust%04d     %-10s %5d %11.2f\n", n,
                    kRegions[n % shape.regions], (n * 37) % 500, n * shape.price);
      text << line;
    }
    text << "             TOTAL       " << page * shape.total_step << "\n";
  }
  return text.str();
}

// Each line of `report` as its blank-separated words joined by `delimiter`; lines without words
// are left out unless `keep_empty_lines`.
inline std::vector<std::string> WordsJoined(const std::string& report, const std::string& delimiter,
                                            bool keep_empty_lines = false) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : delimiter) + word;
    if (keep_empty_lines || !joined.empty()) lines.push_back(joined);
  }
  return lines;
}

}  // namespace vexlode::testing
