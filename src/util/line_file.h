// Lines written to a scratch file as they come, then read where the file is mapped: the lines an
// import makes in a batch run take none of the program's own memory, as a mapped text report's do
// not. The system's file cache holds them and can let them go when memory is short.
//
// Where the system gives no scratch file, cannot map it or has no room left on its disk, the
// lines are kept in memory instead, as a line list keeps them: nothing is lost either way.
#pragma once

#include <string>
#include <string_view>

#include "util/line_list.h"

namespace vexlode {

class LineFileWriter {
 public:
  LineFileWriter();
  ~LineFileWriter();
  LineFileWriter(const LineFileWriter&) = delete;
  LineFileWriter& operator=(const LineFileWriter&) = delete;

  // Adds a line, as LineList::Add does.
  void Add(std::string_view line);
  // Hands the lines added so far to `lines`, replacing what it held. Called once, at the end:
  // the writer is empty after it, and lines added after it would be kept in memory.
  void Finish(LineList& lines);
  // Whether the lines go to the scratch file (false once they are kept in memory instead).
  bool in_file() const { return fd_ >= 0; }

 private:
  // Writes out the lines waiting in the buffer; turns to memory when the disk refuses them.
  void Flush();
  // Reads back what the file holds and keeps every line in memory from here on.
  void ToMemory();
  // Closes the scratch file and forgets what it held.
  void LetFileGo();

  int fd_ = -1;
  std::string buffer_;  // the lines after the first `written_` bytes, not yet written
  size_t written_ = 0;
  LineStarts starts_;   // of every line, from the start of the file
  LineList held_;       // the lines, once they are kept in memory
};

}  // namespace vexlode
