// Large blocks on huge pages.
//
// The program's big buffers (the loaded report, the data table's arena and cells, the engine's
// record sets, result tables, report and export texts) are filled once and then walked. Touching
// fresh memory costs a page fault per 4 KB page, and on the virtual machines many users run on a
// fault costs 15 to 25 microseconds: an 80 MB buffer costs half a second before a byte is
// written. The same buffer on 2 MB pages costs about 40 faults. So every allocation of at least
// kLargeBlock bytes made through operator new is mapped on its own, 2 MB-aligned, with huge pages
// advised; smaller ones go to malloc as before. Freeing a large block unmaps it at once.
//
// A sanitizer build keeps the library's operators, so that every allocation stays checked.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VEXLODE_KEEP_LIBRARY_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VEXLODE_KEEP_LIBRARY_NEW 1
#endif
#endif

#ifndef VEXLODE_KEEP_LIBRARY_NEW

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kLargeBlock = size_t{1} << 20;
// A large block starts this far into its first huge page, which tells it apart from malloc's
// blocks cheaply before the table of large blocks is consulted.
constexpr uintptr_t kBlockOffset = 64;
constexpr size_t kTableSlots = 1 << 14;  // large blocks alive at once; more go to malloc

struct Slot {
  uintptr_t block = 0;  // 0 empty, 1 removed
  size_t mapped = 0;
};

std::mutex table_mutex;
Slot table[kTableSlots];

size_t SlotOf(uintptr_t block) { return (block / kHugePage * 0x9E3779B97F4A7C15ULL) >> 50; }

bool Remember(uintptr_t block, size_t mapped) {
  std::lock_guard<std::mutex> lock(table_mutex);
  for (size_t i = 0, s = SlotOf(block); i < kTableSlots; ++i, s = (s + 1) % kTableSlots) {
    if (table[s].block <= 1) {
      table[s] = {block, mapped};
      return true;
    }
  }
  return false;
}

// The mapped size of a large block, after forgetting it; 0 when `block` is not one.
size_t Forget(uintptr_t block) {
  std::lock_guard<std::mutex> lock(table_mutex);
  for (size_t i = 0, s = SlotOf(block); i < kTableSlots; ++i, s = (s + 1) % kTableSlots) {
    if (table[s].block == block) {
      table[s].block = 1;
      return table[s].mapped;
    }
    if (table[s].block == 0) return 0;
  }
  return 0;
}

void* AllocateLarge(size_t size) {
  if (size > SIZE_MAX - 2 * kHugePage) return nullptr;
  const size_t mapped = (size + kBlockOffset + kHugePage - 1) & ~(kHugePage - 1);
  // Map one huge page more than needed and cut the ends off, so the block is 2 MB-aligned.
  void* raw = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const uintptr_t end = start + mapped + kHugePage; end > aligned + mapped) {
    munmap(reinterpret_cast<void*>(aligned + mapped), end - aligned - mapped);
  }
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
#endif
  const uintptr_t block = aligned + kBlockOffset;
  if (!Remember(block, mapped)) {
    munmap(reinterpret_cast<void*>(aligned), mapped);
    return nullptr;
  }
  return reinterpret_cast<void*>(block);
}

void* Allocate(size_t size) {
  if (size >= kLargeBlock) {
    if (void* block = AllocateLarge(size)) return block;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void Release(void* pointer) {
  const uintptr_t block = reinterpret_cast<uintptr_t>(pointer);
  if ((block & (kHugePage - 1)) == kBlockOffset) {
    if (const size_t mapped = Forget(block)) {
      munmap(reinterpret_cast<void*>(block - kBlockOffset), mapped);
      return;
    }
  }
  std::free(pointer);
}

void* AllocateOrThrow(size_t size) {
  if (void* block = Allocate(size)) return block;
  // As the library's operator: the new-handler may free memory and ask for another try.
  for (;;) {
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    if (void* block = Allocate(size)) return block;
  }
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

#endif  // VEXLODE_KEEP_LIBRARY_NEW
