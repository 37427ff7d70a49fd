#include "util/memory_advice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vexlode {

namespace {

struct Pages {
  uintptr_t begin;
  uintptr_t end;  // not above begin when no whole page lies inside
};

// The whole pages of `page` bytes inside [data, data + bytes).
Pages WholePages(const void* data, size_t bytes, uintptr_t page) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(data);
  return Pages{(at + page - 1) & ~(page - 1), (at + bytes) & ~(page - 1)};
}

uintptr_t SmallPage() {
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

void AdviseHugePages(const void* data, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (data == nullptr || bytes < 2 * kHuge) return;
  const Pages pages = WholePages(data, bytes, kHuge);
  if (pages.end > pages.begin) {
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin, MADV_HUGEPAGE);
#endif
  }
}

PagesReadied ReadyPagesMeanwhile(const void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr size_t kWorthIt = size_t{8} << 20;
  if (data == nullptr || bytes < kWorthIt || std::thread::hardware_concurrency() < 2) return {};
  const Pages pages = WholePages(data, bytes, SmallPage());
  try {
    // A kernel without the advice says so, and the caller's writes fault the pages as before.
    return PagesReadied(std::thread([pages] {
      ::madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin,
                MADV_POPULATE_WRITE);
    }));
  } catch (const std::system_error&) {
    return {};
  }
#else
  return {};
#endif
}

void ReleasePages(void* data, size_t bytes) {
  if (data == nullptr) return;
  const Pages pages = WholePages(data, bytes, SmallPage());
  if (pages.end > pages.begin)
    ::madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin, MADV_DONTNEED);
}

}  // namespace vexlode
