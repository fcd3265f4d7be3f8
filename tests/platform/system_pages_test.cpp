#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system/system_pages.h"

namespace {

using platform::MapAlignedPages;
using platform::PageHints;
using platform::PageSize;
using platform::UnmapPages;

// Whether the page at address is mapped at all (mincore refuses unmapped
// pages with ENOMEM).
bool Mapped(uintptr_t address) {
  unsigned char resident = 0;
  return mincore(reinterpret_cast<void*>(address), PageSize(), &resident) == 0 || errno != ENOMEM;
}

// The process's mapped pages (the first figure of /proc/self/statm), read
// without touching the heap, so that nothing maps memory meanwhile.
long MappedPages() {
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return -1;
  char text[128] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  return got > 0 ? std::strtol(text, nullptr, 10) : -1;
}

// How many of the area's pages are resident; -1 when it is not mapped.
long ResidentPages(void* area, size_t bytes) {
  std::vector<unsigned char> resident(bytes / PageSize());
  if (mincore(area, bytes, resident.data()) != 0) return -1;
  long count = 0;
  for (unsigned char page : resident) count += page & 1;
  return count;
}

// An area starts on its alignment, is zeroed and writable from its first
// byte to its last, and the process holds just its pages more: the surplus
// the alignment took is given back on both sides. Given back, the area
// itself is gone.
TEST(SystemPages, AreasLieOnTheirAlignmentAndNothingAroundThemStaysMapped) {
  const size_t page = PageSize();
  struct Case {
    size_t bytes, alignment;
  };
  const Case cases[] = {
      {page, page},
      {3 * page, 16 * page},
      {size_t(2) << 20, size_t(2) << 20},
      {16 * page, size_t(1) << 20},
      {size_t(4) << 20, size_t(2) << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes on " << c.alignment);
    const long before = MappedPages();
    char* area = static_cast<char*>(MapAlignedPages(c.bytes, c.alignment));
    const long with = MappedPages();
    ASSERT_NE(area, nullptr);
    ASSERT_GT(before, 0);
    EXPECT_EQ(with - before, long(c.bytes / page));
    const uintptr_t base = reinterpret_cast<uintptr_t>(area);
    EXPECT_EQ(base % c.alignment, 0u);
    EXPECT_EQ(area[0], 0);
    EXPECT_EQ(area[c.bytes - 1], 0);
    std::memset(area, 0x5a, c.bytes);
    EXPECT_EQ(area[c.bytes / 2], 0x5a);
    UnmapPages(area, c.bytes);
    EXPECT_EQ(MappedPages(), before);
    EXPECT_FALSE(Mapped(base));
    EXPECT_FALSE(Mapped(base + c.bytes - page));
  }
}

TEST(SystemPages, RefusesSizesAndAlignmentsThatDoNotFitPages) {
  const size_t page = PageSize();
  struct Case {
    size_t bytes, alignment;
  };
  const Case cases[] = {
      {0, page},                               // nothing
      {page + 1, page},                        // not whole pages
      {page, page / 2},                        // alignment below a page
      {page, 3 * page},                        // not a power of two
      {page, 0},                               // no alignment
      {SIZE_MAX - page + 1, size_t(1) << 21},  // the alignment's room wraps
      {size_t(1) << 50, page},                 // more than the address space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes on " << c.alignment);
    void* area = MapAlignedPages(c.bytes, c.alignment);
    EXPECT_EQ(area, nullptr);
    if (area) UnmapPages(area, c.bytes);
  }
}

// Asked to, every page of an area is resident when it comes back; without
// the hint none is until it is written.
TEST(SystemPages, FaultInMakesEveryPageResidentAtOnce) {
  const size_t bytes = size_t(2) << 20;
  void* probe =
      mmap(nullptr, PageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  const bool kernelCan = madvise(probe, PageSize(), MADV_POPULATE_WRITE) == 0;
  munmap(probe, PageSize());
  if (!kernelCan) GTEST_SKIP() << "this kernel cannot fault pages in ahead";

  void* plain = MapAlignedPages(bytes, bytes);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(ResidentPages(plain, bytes), 0);
  UnmapPages(plain, bytes);

  void* ready = MapAlignedPages(bytes, bytes, PageHints{.hugePages = true, .faultIn = true});
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ResidentPages(ready, bytes), long(bytes / PageSize()));
  UnmapPages(ready, bytes);
}

// A part of an area goes back on its own; the rest stays usable.
TEST(SystemPages, APartGivenBackLeavesTheRest) {
  const size_t page = PageSize();
  char* area = static_cast<char*>(MapAlignedPages(4 * page, 4 * page));
  ASSERT_NE(area, nullptr);
  const uintptr_t base = reinterpret_cast<uintptr_t>(area);
  UnmapPages(area + page, page);
  EXPECT_FALSE(Mapped(base + page));
  area[0] = 1;
  area[2 * page] = 2;
  EXPECT_EQ(area[0] + area[2 * page], 3);
  UnmapPages(area, page);
  UnmapPages(area + 2 * page, 2 * page);
  EXPECT_FALSE(Mapped(base));
  EXPECT_FALSE(Mapped(base + 3 * page));
}

}  // namespace
