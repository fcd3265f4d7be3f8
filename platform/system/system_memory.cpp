#include "platform/system/system_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* MapLargeRegion() {
  // Twice the size, then cut to an aligned region: the system aligns a
  // mapping only to its small pages.
  const size_t span = 2 * kLargeRegionBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargeRegionBytes - 1) & ~uintptr_t(kLargeRegionBytes - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span, alignedEnd = aligned + kLargeRegionBytes;
  if (end > alignedEnd) munmap(reinterpret_cast<void*>(alignedEnd), end - alignedEnd);
  void* region = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: without large pages the region works with small ones.
  (void)madvise(region, kLargeRegionBytes, MADV_HUGEPAGE);
#endif
  return region;
}

void UnmapLargeRegion(void* region) {
  if (region) munmap(region, kLargeRegionBytes);
}

}  // namespace platform
