// A FIFO made for a test and read on a thread of its own while the test writes to it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace vexlode::testing {

class FifoReader {
 public:
  // Makes the FIFO at `path` (ok() tells whether it could) and starts reading it.
  explicit FifoReader(const std::string& path)
      : path_(path), ok_(::mkfifo(path.c_str(), 0600) == 0) {
    if (!ok_) return;
    thread_ = std::thread([this] {
      int fd = ::open(path_.c_str(), O_RDONLY);
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) received_.append(buffer, n);
      ::close(fd);
    });
  }
  // A writer that never opened the FIFO is stood in for, so that the reader ends.
  ~FifoReader() {
    if (!thread_.joinable()) return;
    ::close(::open(path_.c_str(), O_WRONLY | O_NONBLOCK));
    thread_.join();
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool ok() const { return ok_; }
  // Waits until the writer has closed the FIFO and returns everything it wrote.
  std::string Finish() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  std::string path_;
  bool ok_;
  std::string received_;
  std::thread thread_;
};

}  // namespace vexlode::testing
