// Memory pages taken straight from the system, outside the heap, for the
// program's own allocators (the node tree's arenas): an area aligned to a
// power of two, optionally backed by huge pages and faulted in at once.
//
// The sanitizers do not look into such memory: the leak checker does not
// scan it for pointers, so heap memory reached only from there counts as
// lost, and reads and writes inside it are never checked. A sanitizer build
// therefore takes its memory from the heap instead (kSanitizerBuild, in
// system_sanitizers.h).
//
// Nothing here throws; failures are results.
#pragma once

#include <cstddef>

#include "platform/system/system_sanitizers.h"

namespace platform {

// The system's page size in bytes.
size_t PageSize();

struct PageHints {
  bool hugePages = false;  // ask for huge pages where the system has them
  bool faultIn = false;    // make every page resident now, in one call
};

// bytes of zeroed, readable and writable memory starting at a multiple of
// alignment. bytes must be a multiple of the page size and alignment a
// power of two no smaller than it; nullptr for other values and when the
// system has no memory. The hints are only asked for: a system without
// them gives plain pages. Give the area back with UnmapPages.
void* MapAlignedPages(size_t bytes, size_t alignment, PageHints hints = {});

// Gives back bytes of an area from MapAlignedPages (all of it, or a part
// that starts and ends on page boundaries).
void UnmapPages(void* base, size_t bytes);

}  // namespace platform
