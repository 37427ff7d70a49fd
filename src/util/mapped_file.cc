#include "util/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace vexlode {

namespace {

// The mapped files the bus-error handler knows: the handler may run at any moment, so it reads
// only these atomics.
constexpr int kSlots = 8;
struct Slot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> changed{false};
};
Slot slots[kSlots];
std::mutex slot_mutex;
struct sigaction previous_action;

void OnBusError(int signal, siginfo_t* info, void* context) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin != 0 && address >= begin && address < end) {
      // The file is shorter than it was: zero pages take the place of the rest of the mapping,
      // and the read that failed is made again on them.
      const uintptr_t page = address & ~static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
      if (mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        slot.changed.store(true, std::memory_order_release);
        return;
      }
    }
  }
  // Not ours: the error it always was.
  sigaction(SIGBUS, &previous_action, nullptr);
  raise(signal);
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_action);
  });
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::Map(int fd, size_t size) {
  if (size == 0) return nullptr;
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  madvise(data, size, MADV_WILLNEED);
  InstallHandler();
  std::lock_guard<std::mutex> lock(slot_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].begin.load() == 0) {
      slots[i].changed.store(false);
      slots[i].end.store(reinterpret_cast<uintptr_t>(data) + size);
      slots[i].begin.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
      return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const char*>(data), size, i));
    }
  }
  munmap(data, size);
  return nullptr;
}

MappedFile::~MappedFile() {
  {
    std::lock_guard<std::mutex> lock(slot_mutex);
    slots[slot_].begin.store(0, std::memory_order_release);
    slots[slot_].end.store(0);
  }
  munmap(const_cast<char*>(data_), size_);
}

void MappedFile::LetGo(size_t begin, size_t end) const {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data_) + begin + page - 1) & ~(page - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data_) + std::min(end, size_)) & ~(page - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool MappedFile::Changed() const { return slots[slot_].changed.load(std::memory_order_acquire); }

}  // namespace vexlode
