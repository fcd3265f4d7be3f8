// Memory taken from the system in large aligned regions, for allocators
// that cut many small objects from them (the node tree's blocks).
//
// A region is asked to be backed by large pages where the system offers
// them: the program then takes one page fault (and one page table entry)
// for 2 MB instead of 512 for 4 KB each, which is most of what filling
// fresh memory costs when a start reads many files into trees.
//
// Any thread; nothing here throws.
#pragma once

#include <cstddef>

namespace platform {

// The size and alignment of a region.
inline constexpr size_t kLargeRegionBytes = 2 * 1024 * 1024;

// A new region of kLargeRegionBytes, aligned to its size, its bytes zero;
// nullptr when the system gave none.
void* MapLargeRegion();
// Gives a region of MapLargeRegion back to the system.
void UnmapLargeRegion(void* region);

}  // namespace platform
