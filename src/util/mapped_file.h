// A file mapped into memory for reading, for the batch run's input report: the lines are read
// where the system's file cache already holds them, instead of being copied into fresh memory
// first (which costs more than the whole analysis of the copy on some machines).
//
// Another program may cut the file short while it is mapped. Reading a page that is no longer
// there would stop the program with a bus error; instead, such pages read as zero bytes from then
// on and Changed() says so, so that the run can be declared void rather than crash.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace vexlode {

class MappedFile {
 public:
  // Maps the first `size` bytes of the regular file open as `fd` (which may be closed after);
  // nullptr when the system refuses, in which case the caller reads the file as usual.
  static std::unique_ptr<MappedFile> Map(int fd, size_t size);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view text() const { return std::string_view(data_, size_); }
  // Whether the file was cut short while mapped (the missing part then reads as zero bytes).
  bool Changed() const;
  // Gives back the memory of the whole pages inside [begin, end) of the text: a reader that is
  // done with them keeps the run's memory to what it still reads. The text stays the same; a
  // page read again is fetched from the system's file cache.
  void LetGo(size_t begin, size_t end) const;

 private:
  MappedFile(const char* data, size_t size, int slot) : data_(data), size_(size), slot_(slot) {}
  const char* data_;
  size_t size_;
  int slot_;  // in the table the bus-error handler reads
};

}  // namespace vexlode
