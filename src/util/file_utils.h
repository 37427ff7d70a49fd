// Whole-file reading and writing, and the path helpers every module shares.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vexlode {

class MappedFile;

// Creates or overwrites `path` with the bytes of `text`, unchanged. The file is written to a
// temporary file beside it and renamed into place, so a failure never leaves a half-written file
// where a good one was. A symbolic link is followed and the file it names is replaced in its own
// folder; a path that is no regular file (a device, a FIFO, /dev/stdout) is written in place, and
// so is an existing file in a folder that takes no new file. Throws VexlodeError("Error writing
// to " + path) on failure, including a failed write to a device.
void SaveTextFile(std::string_view text, const std::string& path);

// Writes a file as SaveTextFile does, for output produced piece by piece that is too large to
// hold whole: the pieces go to a temporary file beside `path`, which Commit renames into place.
// A writer destroyed without Commit removes its temporary file and leaves `path` as it was.
// Throws VexlodeError("Error writing to " + path) on failure.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view text);
  void Commit();

  // The open temporary file, for writers that need to seek in what they write or hand the file
  // to a library; whatever they write there still only replaces `path` at Commit.
  int fd() const { return fd_; }
  // True when the file is written where it is (a device, a FIFO, a file in a folder that takes
  // no new file): what has been written there cannot be taken back.
  bool in_place() const { return in_place_; }

 private:
  std::string path_;
  std::string target_;     // `path_` with its symbolic links followed
  std::string temporary_;  // empty when writing in place
  int fd_ = -1;
  int slot_ = -1;  // the temporary file's entry for the interrupt handler
  bool in_place_ = false;
  bool regular_in_place_ = false;  // a regular file written in place: cut to its new length
  size_t written_ = 0;
  size_t started_ = 0;  // bytes the disk was asked to start writing
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the writes under way before the
// program ends as the signal would end it.
void InstallInterruptCleanup();

// Returns the whole content of `path`. Waits up to 15 seconds for another program's exclusive
// lock and returns an empty text when it is not released. Throws VexlodeError("Error reading from "
// + path) when the file cannot be opened or read.
std::string LoadTextFile(const std::string& path);
// How long LoadTextFile waits for a lock: 15 seconds unless changed (tests shorten it).
void SetLockWait(std::chrono::milliseconds wait);
// As above; `lock_timed_out` tells an empty text read because of the lock from an empty file.
std::string LoadTextFile(const std::string& path, bool* lock_timed_out);
// The same, but a regular file that is not empty is mapped into `*mapped` instead of read (the
// text returned is then empty); anything else is read as above.
std::string LoadTextFile(const std::string& path, bool* lock_timed_out,
                         std::unique_ptr<MappedFile>* mapped);

bool FileExists(const std::string& path);  // a regular file (or a link to one)
// A file that input can be read from: a regular file or a pipe (such as "-i <(command)" gives).
bool InputFileExists(const std::string& path);
bool FolderExists(const std::string& path);

// `path` made absolute against the current folder, lexically normalised.
std::string AbsolutePath(const std::string& path);

// The folder part of `path` with a trailing "/", or "" when it has none.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// The extension with its dot, lower-cased ("" when there is none).
std::string LowerExtension(const std::string& path);
// "orders.mdb:Order Details" as the database file "orders.mdb" and the table "Order Details":
// split after the first ".mdb" (any letter case) that a ":" and a table name follow. False for a
// name without such a part.
bool SplitDatabaseTable(const std::string& name, std::string& file, std::string& table);

// Finds a file the way projects made on case-insensitive systems expect: the exact name first,
// then a name in the same folder that differs only in letter case. Returns "" when neither exists.
std::string ResolveFileName(const std::string& path);

// The current folder, ending with "/".
std::string CurrentFolder();

}  // namespace vexlode
