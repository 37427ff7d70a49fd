// Big tables are filled once and walked at once: backing them with huge pages saves most of the
// cost of touching fresh memory (a page fault per 4 KB).
#pragma once

#include <cstddef>
#include <thread>

namespace vexlode {

// Asks the kernel for huge pages over the 2 MB-aligned interior of [data, data + bytes). A hint
// only: does nothing for small ranges or where the system does not offer it.
void AdviseHugePages(const void* data, size_t bytes);

// Gives the memory of the whole pages inside [data, data + bytes) back to the system; they read
// as zeros if touched again. For the unused end of a buffer that is kept: its pages are the
// caller's, and nothing of them is read afterwards.
void ReleasePages(void* data, size_t bytes);

// Has the pages of [data, data + bytes) made ready for writing on another core while the caller
// goes on: a big buffer filled front to back then finds the back half ready, and the cost of
// fresh memory (the kernel clearing each page) is shared by both cores. The contents are not
// touched. The returned object waits for that work when it goes; keep it until the buffer is
// filled. Does nothing for small ranges or on one core.
class PagesReadied {
 public:
  PagesReadied() = default;
  explicit PagesReadied(std::thread thread) : thread_(std::move(thread)) {}
  PagesReadied(PagesReadied&&) = default;
  PagesReadied& operator=(PagesReadied&& other) {
    if (thread_.joinable()) thread_.join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~PagesReadied() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};
[[nodiscard]] PagesReadied ReadyPagesMeanwhile(const void* data, size_t bytes);

}  // namespace vexlode
