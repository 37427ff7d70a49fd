// A scratch folder for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vexlode::testing {

// Makes a unique folder under the system temp directory and removes it recursively on destruction.
// Copying is deleted so only one object removes the folder.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexlode-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    // The trailing "/" lets operator/ and Write join a name by plain concatenation.
    path_ += "/";
  }
  ~TempFolder() {
    std::error_code ignored;
    // Errors are ignored so that the destructor does not throw.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending with "/".
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

  // Returns the full path of the written file.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ + name, std::ios::binary);
    out << bytes;
    return path_ + name;
  }
  // Returns the whole file as bytes. A file that cannot be opened gives an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

}  // namespace vexlode::testing
