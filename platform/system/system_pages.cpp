#include "platform/system/system_pages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

size_t PageSize() {
  static const size_t size = [] {
    const long answer = sysconf(_SC_PAGESIZE);
    return answer > 0 ? size_t(answer) : size_t(4096);
  }();
  return size;
}

void* MapAlignedPages(size_t bytes, size_t alignment, PageHints hints) {
  const size_t page = PageSize();
  if (bytes == 0 || bytes % page != 0) return nullptr;
  if (alignment < page || (alignment & (alignment - 1)) != 0) return nullptr;
  // Room for an aligned area anywhere in it: alignment - page more bytes,
  // since the system's answer already lies on a page.
  const size_t slack = alignment - page;
  if (bytes > SIZE_MAX - slack) return nullptr;
  const size_t mapped = bytes + slack;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t base = (from + alignment - 1) & ~uintptr_t(alignment - 1);
  // The surplus in front of the area and behind it goes back at once.
  if (base > from) munmap(raw, base - from);
  const size_t tail = from + mapped - (base + bytes);
  if (tail > 0) munmap(reinterpret_cast<void*>(base + bytes), tail);
  void* const area = reinterpret_cast<void*>(base);
#ifdef MADV_HUGEPAGE
  if (hints.hugePages) (void)madvise(area, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  // One call instead of a page fault each page (older kernels refuse it:
  // the pages then come as they are first written).
  if (hints.faultIn) (void)madvise(area, bytes, MADV_POPULATE_WRITE);
#endif
  return area;
}

void UnmapPages(void* base, size_t bytes) {
  if (base && bytes > 0) munmap(base, bytes);
}

}  // namespace platform
