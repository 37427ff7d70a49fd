// Big tables are filled once and walked at once: backing them with huge pages saves most of the
// cost of touching fresh memory (a page fault per 4 KB).
#pragma once

#include <cstddef>

namespace vexlode {

// Asks the kernel for huge pages over the 2 MB-aligned interior of [data, data + bytes). A hint
// only: does nothing for small ranges or where the system does not offer it.
void AdviseHugePages(const void* data, size_t bytes);

// Gives the memory of the whole pages inside [data, data + bytes) back to the system; they read
// as zeros if touched again. For the unused end of a buffer that is kept: its pages are the
// caller's, and nothing of them is read afterwards.
void ReleasePages(void* data, size_t bytes);

}  // namespace vexlode
