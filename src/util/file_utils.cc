#include "util/file_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "util/error.h"
#include "util/mapped_file.h"
#include "util/memory_advice.h"
#include "util/text_utils.h"

namespace vexlode {

bool WriteAll(int fd, std::string_view text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

namespace {

// Temporary files under way, for the interrupt handler to remove: a run stopped by Ctrl+C or a
// kill leaves no "*.vxtmp-*" file behind. Slots hold the names' own storage, which stays put
// while a writer is registered.
constexpr int kTemporarySlots = 64;
std::atomic<const char*> temporary_slots[kTemporarySlots];

int RegisterTemporary(const char* name) {
  for (int i = 0; i < kTemporarySlots; ++i) {
    const char* expected = nullptr;
    if (temporary_slots[i].compare_exchange_strong(expected, name)) return i;
  }
  return -1;  // more writers than slots: that file is only removed by its own writer
}

void UnregisterTemporary(int slot) {
  if (slot >= 0) temporary_slots[slot].store(nullptr);
}

// While a finished output is copied over a file that cannot be replaced by a rename, a stopping
// signal waits until the copy is done: the file is then whole, never part old and part new. So
// it does between making a temporary file and registering it, which it would otherwise leave.
// Holds nest (writers on several threads).
std::atomic<int> holding_signals{0};
std::atomic<int> held_signal{0};

extern "C" void RemoveTemporariesAndStop(int signal_number) {
  if (holding_signals.load() > 0) {
    held_signal.store(signal_number);
    return;
  }
  for (auto& slot : temporary_slots) {
    const char* name = slot.exchange(nullptr);
    if (name != nullptr) ::unlink(name);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void HoldStoppingSignals() { ++holding_signals; }

void ReleaseStoppingSignals() {
  if (--holding_signals > 0) return;
  const int signal_number = held_signal.exchange(0);
  if (signal_number != 0) RemoveTemporariesAndStop(signal_number);
}

// The descriptor that "/dev/stdout", "/dev/stderr", "/dev/fd/N" or "/proc/self/fd/N" names, or -1.
// Such a name is written through the descriptor the program already holds, so that a shell's
// redirection keeps its mode ("> file" or ">> log") and nothing is put in the file's place.
int OpenDescriptorNamed(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(prefix)) continue;
    int descriptor = 0;
    if (!ParseInt32(std::string_view(path).substr(prefix.size()), descriptor) || descriptor < 0) {
      return -1;
    }
    return ::fcntl(descriptor, F_GETFD) >= 0 ? descriptor : -1;
  }
  return -1;
}

// The path a write to `path` lands on: symbolic links are followed, a relative link against its
// own folder, so that the file the link names is the one replaced (a dangling link names the
// file to create). The walk stops at a name of a descriptor the program holds, and at a link to
// a device or a pipe, which opening reaches as it is (the links of /proc/self/fd name a pipe by
// no path). Throws when the links go round in a loop.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (OpenDescriptorNamed(current) >= 0) return current;
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (::stat(current.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
      return current;
    std::string target(PATH_MAX, '\0');
    ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length <= 0) return current;
    target.resize(static_cast<size_t>(length));
    current = target.front() == '/' ? target : FolderOf(current) + target;
  }
  throw VexlodeError("Error writing to " + path);
}

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::chrono::milliseconds lock_wait{15000};

}  // namespace

void SetLockWait(std::chrono::milliseconds wait) { lock_wait = wait; }

void InstallInterruptCleanup() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void SaveTextFile(std::string_view text, const std::string& path) {
  AtomicFileWriter writer(path);
  writer.Write(text);
  writer.Commit();
}

AtomicFileWriter::AtomicFileWriter(const std::string& path, const FileWriteOptions& options)
    : path_(path) {
  try {
    if (path.empty()) Fail();
    target_ = FollowLinks(path);
    int place = -1;  // the device, pipe or descriptor written as it is
    const int descriptor = OpenDescriptorNamed(target_);
    struct stat existing;
    if (descriptor >= 0) {
      place = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    } else if (::stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
      if (S_ISDIR(existing.st_mode)) Fail();
      // A file put in the place of a device, a FIFO or a terminal would take the name from it
      // and the output would reach nobody.
      place = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } else {
      const bool exists = ::stat(target_.c_str(), &existing) == 0;
      // The temporary name lives in the target's folder so that the rename stays on one file
      // system.
      temporary_ = target_ + ".vxtmp-XXXXXX" + options.suffix;
      HoldStoppingSignals();
      fd_ = ::mkstemps(temporary_.data(), static_cast<int>(options.suffix.size()));
      const int reason = errno;
      if (fd_ >= 0) slot_ = RegisterTemporary(temporary_.c_str());
      ReleaseStoppingSignals();
      if (fd_ >= 0) {
        // Keep the permissions of the file replaced, or those an ordinary new file would get
        // (mkstemps creates 0600).
        ::fchmod(fd_, exists ? (existing.st_mode & 07777) : NewFileMode());
        return;
      }
      temporary_.clear();
      // A folder that takes no new file may still hold a file that may be written: the output
      // is made elsewhere and copied over it whole.
      if (!exists || (reason != EACCES && reason != EPERM && reason != EROFS)) Fail();
      target_fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (target_fd_ < 0) Fail();
      target_regular_ = true;
      MakeTemporaryElsewhere(options.suffix);
      return;
    }
    if (place < 0) Fail();
    if (options.real_file) {
      target_fd_ = place;
      MakeTemporaryElsewhere(options.suffix);
    } else {
      fd_ = place;
    }
  } catch (...) {
    Release();
    throw;
  }
}

AtomicFileWriter::~AtomicFileWriter() { Release(); }

void AtomicFileWriter::Release() {
  if (fd_ >= 0) ::close(fd_);
  if (target_fd_ >= 0) ::close(target_fd_);
  fd_ = target_fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  UnregisterTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
}

void AtomicFileWriter::Fail() const { throw VexlodeError("Error writing to " + path_); }

void AtomicFileWriter::MakeTemporaryElsewhere(const std::string& suffix) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  temporary_ = std::string(folder) + "/vexlode.vxtmp-XXXXXX" + suffix;
  HoldStoppingSignals();
  fd_ = ::mkstemps(temporary_.data(), static_cast<int>(suffix.size()));
  if (fd_ >= 0) slot_ = RegisterTemporary(temporary_.c_str());
  ReleaseStoppingSignals();
  if (fd_ < 0) {
    temporary_.clear();
    Fail();
  }
}

void AtomicFileWriter::Write(std::string_view text) {
  if (fd_ < 0 || !WriteAll(fd_, text)) Fail();
  written_ += text.size();
  // The disk starts writing each megabyte while the rest is being made, so that the flush before
  // the rename has little left to wait for, in a small file too. Only a hint: the flush still
  // makes sure of it all.
  constexpr size_t kWriteBehind = size_t{1} << 20;
  if (!in_place() && written_ - started_ >= kWriteBehind) {
    ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) Fail();
  if (in_place()) {
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok) Fail();
    return;
  }
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) Fail();
  if (target_fd_ >= 0) {
    CopyIn();
  } else {
    // The file is read back by name: a library may have written it through a descriptor of its
    // own. It reaches the disk before it takes the place of the old one.
    const int written = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = written >= 0 && ::fsync(written) == 0;
    if (written >= 0) ok = ::close(written) == 0 && ok;
    if (!ok || ::rename(temporary_.c_str(), target_.c_str()) != 0) Fail();
  }
  // The name is given up only once it is gone: a signal in between still removes it.
  if (target_fd_ >= 0) ::unlink(temporary_.c_str());
  UnregisterTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
  if (target_fd_ >= 0) {
    const bool ok = ::close(target_fd_) == 0;
    target_fd_ = -1;
    if (!ok) Fail();
  }
}

void AtomicFileWriter::CopyIn() {
  const int from = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) Fail();
  // A regular file is cut and rewritten whole with the stopping signals held off: stopped, it
  // would hold the start of the new output and the rest of the old. A pipe or a device may wait
  // for its reader, so it stays interruptible.
  if (target_regular_) HoldStoppingSignals();
  bool ok = !target_regular_ ||
            (::ftruncate(target_fd_, 0) == 0 && ::lseek(target_fd_, 0, SEEK_SET) == 0);
  std::string buffer(size_t{1} << 20, '\0');
  while (ok) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = WriteAll(target_fd_, std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  if (ok && target_regular_) ok = ::fsync(target_fd_) == 0;
  ::close(from);
  if (target_regular_) ReleaseStoppingSignals();
  if (!ok) Fail();
}

std::string LoadTextFile(const std::string& path) { return LoadTextFile(path, nullptr); }

std::string LoadTextFile(const std::string& path, bool* lock_timed_out) {
  return LoadTextFile(path, lock_timed_out, nullptr);
}

std::string LoadTextFile(const std::string& path, bool* lock_timed_out,
                         std::unique_ptr<MappedFile>* mapped) {
  if (lock_timed_out != nullptr) *lock_timed_out = false;
  const std::string failure = "Error reading from " + path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw VexlodeError(failure);
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw VexlodeError(failure);
  }
  // Another program that holds the file locked is given 15 seconds to finish with it.
  const auto deadline = std::chrono::steady_clock::now() + lock_wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locking here: read regardless
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      if (lock_timed_out != nullptr) *lock_timed_out = true;
      return std::string();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
  }
  if (mapped != nullptr && S_ISREG(info.st_mode) && info.st_size > 0) {
    *mapped = MappedFile::Map(fd, static_cast<size_t>(info.st_size));
    if (*mapped) {
      ::flock(fd, LOCK_UN);
      ::close(fd);
      return std::string();
    }
  }
  // The file is read straight into its final buffer; a file that grows meanwhile (or a pipe,
  // whose size is unknown) grows the buffer as it comes.
  const size_t expected = info.st_size > 0 ? static_cast<size_t>(info.st_size) : size_t{1} << 16;
  std::string content;
  content.reserve(expected);
  // The back half of a big buffer is made ready on the other core while this one clears the
  // front half.
  const PagesReadied back = ReadyPagesMeanwhile(content.data() + expected / 2, expected - expected / 2);
  content.resize(expected);
  size_t filled = 0;
  char probe[1 << 12];
  for (;;) {
    // A full buffer reads on into a small one: only a file that really goes on grows it.
    const bool full = filled == content.size();
    ssize_t got = full ? ::read(fd, probe, sizeof probe)
                       : ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::flock(fd, LOCK_UN);
      ::close(fd);
      throw VexlodeError(failure);
    }
    if (got == 0) break;
    if (full) {
      content.resize(content.size() * 2);
      std::memcpy(content.data() + filled, probe, static_cast<size_t>(got));
    }
    filled += static_cast<size_t>(got);
  }
  content.resize(filled);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return content;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool InputFileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 &&
         (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode));
}

bool FolderExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LowerExtension(const std::string& path) {
  std::string name = FileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerCase(name.substr(dot));
}

bool SplitDatabaseTable(const std::string& name, std::string& file, std::string& table) {
  const std::string lower = LowerCase(name);
  const size_t at = lower.find(".mdb:");
  if (at == std::string::npos || at + 5 >= name.size()) return false;
  file = name.substr(0, at + 4);
  table = name.substr(at + 5);
  return true;
}

std::string ResolveFileName(const std::string& path) {
  if (FileExists(path)) return path;
  std::string folder = FolderOf(path);
  std::string name = FileNameOf(path);
  if (name.empty()) return std::string();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::string();
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (EqualsIgnoreCase(entry->d_name, name) && FileExists(folder + entry->d_name)) {
      found = folder + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::string CurrentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  if (error || folder.empty()) return "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

int OpenScratchFile() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
#ifdef O_TMPFILE
  const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // A file system without unnamed files: a named one, its name removed at once.
  std::string path = std::string(folder) + "/vexlode-scratch-XXXXXX";
  HoldStoppingSignals();
  const int named = ::mkostemp(path.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(path.c_str());
  ReleaseStoppingSignals();
  return named;
}

}  // namespace vexlode
