/*
 * Runs an import reader in a forked child process, with a cap on its address space, no core file
 * and an alarm, so that a reader that crashes, hangs or grows without bound ends only the child.
 * The child's PipeWriter turns each column list and row into a message on a pipe, buffered and
 * flushed at 64 KiB and at the end. The parent's PipeReader decodes the messages as they arrive
 * and passes them to the real sink. Once the pipe closes, the parent waits for the child and turns
 * a reported error, an out-of-memory report or the way the child ended into an exception.
 */
#include "input/isolated_reader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "input/import_sink.h"
#include "util/error.h"

namespace vexlode {

namespace {

// A signal the child raises on itself right after its crash handlers are set, so that tests can
// reach the crash path; zero raises nothing.
std::atomic<int> g_fault_signal{0};

// Messages on the pipe: a kind byte, a count of values, then each value as a 32-bit length and
// its bytes (all numbers little-endian).
constexpr char kColumns = 'C';
constexpr char kRow = 'R';
constexpr char kError = 'E';
// Carries no values; the parent turns it back into std::bad_alloc.
constexpr char kOutOfMemory = 'M';

// The messages that are whole in the child's buffer, for the crash handler to send on.
const char* volatile g_whole_data = nullptr;
// Together with g_whole_data, the bytes at the buffer's start that form whole messages, which are
// the only bytes the crash handler sends.
volatile size_t g_whole_size = 0;
int g_pipe_fd = -1;

// A reader that crashes still hands over the rows it gave before: the handler writes the whole
// messages (write is safe in a signal handler), then the signal takes its course.
void SendWholeMessagesAndDie(int signal_number) {
  const char* data = g_whole_data;
  size_t left = g_whole_size;
  while (data != nullptr && left > 0) {
    ssize_t written = write(g_pipe_fd, data, left);
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  // SA_RESETHAND has already reset the handler; raising again lets the default action end the
  // child, so the parent sees it as signalled and SignalReason explains it.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void HandleCrashes() {
  // An alternate stack, so that a stack overflow reaches the handler too.
  static char stack[1 << 16];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_handler = SendWholeMessagesAndDie;
  // SA_ONSTACK runs the handler on the alternate stack; SA_RESETHAND makes a second fault inside
  // the handler end the process instead of re-entering it.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(signal_number, &action, nullptr);
  }
}

class PipeWriter : public ImportSink {
 public:
  // The crash handler writes to this descriptor directly, since it cannot reach the writer.
  explicit PipeWriter(int fd) : fd_(fd) { g_pipe_fd = fd; }
  void SetColumns(const std::vector<std::string>& names) override { Message(kColumns, names); }
  void AddRow(const std::vector<std::string>& values) override { Message(kRow, values); }

  void Message(char kind, const std::vector<std::string>& values) {
    buffer_ += kind;
    Number(values.size());
    for (const std::string& value : values) {
      Number(value.size());
      buffer_ += value;
    }
    // The message is appended whole before any flush, so the buffer only ever holds whole
    // messages. For example, the row {"ab","c"} takes 1 + 4 + 4 + 2 + 4 + 1 = 16 bytes.
    if (buffer_.size() >= (1 << 16)) Flush();
    // The pointer is cleared before the size changes and set after it. A crash between the two
    // steps then finds a null pointer and sends nothing, rather than a pointer paired with a size
    // it does not match.
    g_whole_data = nullptr;
    g_whole_size = buffer_.size();
    g_whole_data = buffer_.data();
  }

  void Flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) _exit(3);  // the program stopped listening
      done += static_cast<size_t>(written);
    }
    g_whole_data = nullptr;
    buffer_.clear();
  }

 private:
  void Number(size_t value) {
    for (int i = 0; i < 4; ++i) buffer_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }

  int fd_;
  std::string buffer_;
};

// Reads the child's messages as they come.
class PipeReader {
 public:
  explicit PipeReader(int fd) : fd_(fd) {}

  // False at the end of the pipe; a message cut short counts as its end.
  bool Next(char& kind, std::vector<std::string>& values) {
    uint32_t count = 0;
    // The pipe ending between messages and a message cut short both end the loop in ReadIsolated.
    if (!Take(&kind, 1) || !Number(count)) return false;
    values.resize(count);
    for (std::string& value : values) {
      uint32_t length = 0;
      if (!Number(length)) return false;
      value.resize(length);
      if (!Take(value.data(), length)) return false;
    }
    return true;
  }

 private:
  bool Number(uint32_t& value) {
    unsigned char bytes[4];
    if (!Take(reinterpret_cast<char*>(bytes), 4)) return false;
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
  }

  bool Take(char* out, size_t size) {
    while (size > 0) {
      if (at_ == end_) {
        ssize_t got = read(fd_, buffer_, sizeof buffer_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at_ = 0;
        end_ = static_cast<size_t>(got);
      }
      const size_t part = std::min(size, end_ - at_);
      std::memcpy(out, buffer_ + at_, part);
      out += part;
      size -= part;
      at_ += part;
    }
    return true;
  }

  int fd_;
  char buffer_[1 << 16];
  size_t at_ = 0;
  size_t end_ = 0;
};

// The address space the process has now, from /proc.
size_t CurrentAddressSpace() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

[[noreturn]] void RunChild(const std::function<void(ImportSink&)>& read, int fd, size_t memory,
                           unsigned seconds) {
  rlimit limit{};
  // The child inherits the parent's whole address space, so the limit is what it already has plus
  // `memory`; `memory` alone could lie below that.
  limit.rlim_cur = limit.rlim_max = CurrentAddressSpace() + memory;
  setrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max = 0;
  setrlimit(RLIMIT_CORE, &limit);
  // SIGALRM is set to its default action, so when the alarm fires it ends the child, and
  // SignalReason reports the time limit.
  alarm(seconds);
  signal(SIGALRM, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  PipeWriter writer(fd);
  HandleCrashes();
  if (g_fault_signal != 0) raise(g_fault_signal);
  try {
    read(writer);
  } catch (const VexlodeError& error) {
    writer.Message(kError, {error.what()});
  } catch (const std::bad_alloc&) {
    writer.Message(kOutOfMemory, {});
  } catch (...) {
    writer.Message(kError, {"the reader failed on it"});
  }
  // _exit skips the exit handlers and stdio buffers inherited from the parent; the fflush before
  // fork keeps those buffers from being written twice.
  writer.Flush();
  _exit(0);
}

std::string SignalReason(int signal_number, unsigned seconds) {
  switch (signal_number) {
    case SIGALRM:
    case SIGXCPU:
      return "reading it took longer than " + std::to_string(seconds) +
             " seconds, so it was stopped";
    case SIGKILL:
      // The kernel may end a process over memory with SIGKILL, so this reason names both causes.
      return "the reader was stopped (it ran out of memory or was ended from outside)";
    default: {
      const char* name = strsignal(signal_number);
      return std::string("the reader crashed on it (") + (name != nullptr ? name : "signal") +
             "): the file is damaged or not what its name says";
    }
  }
}

}  // namespace

size_t IsolatedReaderMemory(size_t file_size) {
  // A hundred times the file's size, capped so the product cannot overflow, plus 1 GiB. For a 10
  // MiB file that is 1000 MiB + 1 GiB.
  const size_t limit = file_size > (SIZE_MAX >> 8) ? SIZE_MAX >> 1 : file_size * 100;
  return limit + (size_t{1} << 30);
}

void SetIsolatedReaderFaultForTesting(int signal) { g_fault_signal = signal; }

void ReadIsolated(const std::function<void(ImportSink&)>& read, ImportSink& sink, size_t memory,
                  unsigned seconds) {
  int fds[2];
  // O_CLOEXEC keeps both ends out of any program that this process or its child might exec.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw VexlodeError(std::string("no pipe to a reader process: ") + std::strerror(errno));
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    throw VexlodeError(std::string("no reader process can be started: ") + std::strerror(errno));
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(read, fds[1], memory, seconds);
  }
  // With the parent's write end closed, the pipe reaches its end once the child exits, and the
  // read loop stops.
  close(fds[1]);
  PipeReader reader(fds[0]);
  std::string error;
  bool out_of_memory = false;
  char kind = 0;
  std::vector<std::string> values;
  try {
    while (reader.Next(kind, values)) {
      if (kind == kColumns) {
        sink.SetColumns(values);
      } else if (kind == kRow) {
        sink.AddRow(values);
      } else if (kind == kError && !values.empty()) {
        error = values[0];
      } else if (kind == kOutOfMemory) {
        out_of_memory = true;
      }
    }
  } catch (...) {
    // A sink that throws ends the read: the child is killed and reaped before the exception goes
    // on, so it neither lingers nor blocks on a full pipe.
    kill(child, SIGKILL);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    throw;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that caught an exception sends its message and exits 0, so its own reason takes
  // precedence over the way the child ended.
  if (!error.empty()) throw VexlodeError(error);
  if (out_of_memory) throw std::bad_alloc();
  if (WIFSIGNALED(status)) throw VexlodeError(SignalReason(WTERMSIG(status), seconds));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw VexlodeError("the reader process failed (exit status " +
                       std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
  }
}

}  // namespace vexlode
