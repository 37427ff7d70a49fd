// A sink for the import readers' fuzz targets: it touches every value it is handed, so that a
// value pointing outside its storage shows up under AddressSanitizer, and keeps nothing.
#pragma once

#include <string>
#include <vector>

#include "input/import_sink.h"

namespace vexlode {

class FuzzSink : public ImportSink {
 public:
  void SetColumns(const std::vector<std::string>& names) override {
    for (const std::string& name : names) sum_ += name.size() ? name.back() : 0;
  }
  void AddRow(const std::vector<std::string>& values) override {
    for (const std::string& value : values) sum_ += value.size() ? value.back() : 0;
  }
  unsigned sum() const { return sum_; }

 private:
  unsigned sum_ = 0;
};

}  // namespace vexlode
