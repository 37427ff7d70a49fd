// Whole-file reading and writing, and the path helpers every module shares.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vexlode {

class MappedFile;

// Creates or overwrites `path` with the bytes of `text`, unchanged, as AtomicFileWriter writes.
// Throws VexlodeError("Error writing to " + path) on failure, including a failed write to a
// device.
void SaveTextFile(std::string_view text, const std::string& path);

// How a writer's output is made before it reaches its place.
struct FileWriteOptions {
  // The output is made in a file of its own that can be sought in, or that a library opens by
  // name (temporary_path()): a device, a FIFO or an open descriptor gets it copied in at Commit.
  bool real_file = false;
  // The temporary file's name ends with this, for libraries that insist on an extension.
  std::string suffix;
};

// The options of a writer that needs a real file, its name ending with `suffix`.
inline FileWriteOptions RealFileOptions(std::string suffix = std::string()) {
  FileWriteOptions options;
  options.real_file = true;
  options.suffix = std::move(suffix);
  return options;
}

// The one way every output file is written, so that a failed or interrupted write never leaves
// half a file (or old and new parts mixed) where a good one was:
// - A symbolic link is followed to whatever it names (a relative link against its own folder):
//   the file it names is replaced in its own folder, a device, a FIFO or a descriptor
//   ("/dev/stdout", "/dev/fd/N", "/proc/self/fd/N") is written as it is.
// - A file is made as a temporary file beside `path`, flushed to disk and renamed into place by
//   Commit; the interrupt cleanup removes it when the program is stopped by a signal.
// - An existing file in a folder that takes no new file is made in a temporary file elsewhere
//   ($TMPDIR, or /tmp) and copied in whole by Commit, with the stopping signals held off
//   meanwhile.
// - A device, a FIFO or a descriptor is written as the output comes, unless the writer asked for
//   a real file.
// A writer destroyed without Commit removes its temporary file and leaves `path` as it was.
// Throws VexlodeError("Error writing to " + path) on failure.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path, const FileWriteOptions& options = {});
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view text);
  void Commit();

  // The open temporary file (or the device written as it is), for writers that need to seek in
  // what they write; whatever they write there still only replaces `path` at Commit.
  int fd() const { return fd_; }
  // The temporary file's name, for a library that writes to a path itself (with real_file set,
  // there always is one). Empty when the output goes straight to a device.
  const std::string& temporary_path() const { return temporary_; }
  // True when the output goes to a device, a FIFO or a descriptor as it is written: what has
  // been written there cannot be taken back.
  bool in_place() const { return fd_ >= 0 && temporary_.empty(); }

 private:
  // Makes the temporary file in $TMPDIR (or /tmp): the output is copied into `target_fd_`.
  void MakeTemporaryElsewhere(const std::string& suffix);
  // Copies the finished temporary file into `target_fd_`.
  void CopyIn();
  // Closes what is open and removes the temporary file.
  void Release();
  [[noreturn]] void Fail() const;

  std::string path_;
  std::string target_;     // `path_` with its symbolic links followed
  std::string temporary_;  // empty when writing to a device as the output comes
  int fd_ = -1;            // where Write goes
  int target_fd_ = -1;     // the place the temporary file is copied into, or -1 to rename it
  bool target_regular_ = false;  // `target_fd_` is a regular file: cut before the copy
  int slot_ = -1;                // the temporary file's entry for the interrupt handler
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

// Writes all of `text` to `fd` where it stands, going on after a signal; false when the system
// refused part of it (what was written before the refusal stays written).
bool WriteAll(int fd, std::string_view text);

// A temporary file for the program's own scratch data, open for reading and writing, that has no
// name in any folder: it goes when it is closed, a stopped program included. Made in $TMPDIR (or
// /tmp). Returns -1 when the system gives none; the caller then keeps its data in memory.
int OpenScratchFile();

}  // namespace vexlode
