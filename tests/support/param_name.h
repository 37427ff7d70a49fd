// Names for the cases of parameterized tests: GoogleTest allows only letters, digits and "_".
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace vexlode::testing {

// The letters and digits of `text` (words joined by "_", at most `limit` characters) followed by
// the case's index, so that names stay unique and say what the case is about.
inline std::string ReadableName(std::string_view text, size_t index, size_t limit = 40) {
  std::string name;
  bool gap = false;
  for (char c : text) {
    if (name.size() >= limit) break;
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name + "_" + std::to_string(index);
}

}  // namespace vexlode::testing
