// A compound (structured storage) file written through libgsf, for the ".xls" and ".doc"
// exports. It writes into an AtomicFileWriter's temporary file, so the finished file only
// replaces the target at Commit, and a failure leaves the old file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/file_utils.h"

struct _GsfOutput;
struct _GsfOutfile;

namespace vexlode {

class UserInterface;

class CompoundFile {
 public:
  explicit CompoundFile(const std::string& path);
  ~CompoundFile();
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  // Starts the stream `name`, ending the one before. Streams are written front to back.
  void OpenStream(const char* name);
  void Write(std::string_view bytes);
  // Overwrites bytes already written to the current stream, at `offset` from its start.
  void WriteAt(size_t offset, std::string_view bytes);
  // Finishes the compound file and renames it into place.
  void Commit();

 private:
  void CloseStream();

  std::string path_;
  AtomicFileWriter file_;
  _GsfOutput* sink_ = nullptr;
  _GsfOutfile* storage_ = nullptr;
  _GsfOutput* stream_ = nullptr;
  size_t stream_size_ = 0;
};

// Little-endian appenders shared by the binary writers.
inline void Put8(std::string& out, unsigned value) { out += static_cast<char>(value & 0xFF); }
inline void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
inline void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
inline void Set16(std::string& out, size_t at, unsigned value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
inline void Set32(std::string& out, size_t at, uint32_t value) {
  Set16(out, at, value & 0xFFFF);
  Set16(out, at + 2, value >> 16);
}

// The status text of the office writers' progress, shown once per percent and for the last
// record. (Its own name: two classes of one name would be one class to the linker.)
class OfficeProgress {
 public:
  OfficeProgress(UserInterface* ui, size_t total) : ui_(ui), total_(total) {}
  void Record(size_t current);

 private:
  UserInterface* ui_;
  size_t total_;
  int shown_percent_ = -1;
};

}  // namespace vexlode
