/*
 * Implements a tree of named nodes that carry text, attribute lines and ordered children, with
 * paths, typed values, change notices, time stamps and sort orders. Node memory is cut from shared
 * blocks that count their live pieces; the blocks come from a spare list, from arenas or from the
 * heap. A node may keep its markup unread, so methods such as FINDCHILD read it in before they
 * look at the child list. An edit first changes the node, then counts through MARKEDITED, and then
 * raises notices that travel up the Parent links. A handler may free nodes, so the code checks for
 * that before it goes on.
 */
#include "foundation/appxml.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <atomic>
#include <mutex>
#include <new>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/appxml_blocks.h"
#include "foundation/apputils.h"
#include "platform/system/system_collate.h"
#include "platform/system/system_pages.h"
#include "platform/system/system_sanitizers.h"

// While this is above zero, CHANGE sends no data notice on whichever thread it runs. Structure
// handlers are still called.
int32_t XMLNOTIFYCHANGE = 0;

namespace {
// How many TXMLNoticeHold objects are alive on this thread. Above zero, both CHANGE and
// NOTIFYSTRUCTURECHANGE return without calling a handler.
thread_local int32_t tNoticeHolds = 0;
}  // namespace

// Above zero, MARKEDITED returns at once on this thread, so changes made meanwhile do not count as
// edits.
thread_local int32_t xmlblocks::tReadingEdits = 0;

// ------------------------------------------------------------ node memory

namespace {

constexpr bool kNodeBlocks = xmlblocks::kNodeBlocks;

constexpr size_t kBlockBytes = xmlblocks::kBlockBytes;
constexpr size_t kNodeHeader = xmlblocks::kNodeHeader;
constexpr size_t kPlainHeader = xmlblocks::kPlainHeader;
constexpr size_t kBlockStart = xmlblocks::kBlockStart;
using xmlblocks::cutFromBlock;
using xmlblocks::NodeBlock;

// Freed blocks kept for the next nodes, so that a tree read after another
// one was freed writes into memory it already has instead of asking the
// system for fresh pages; up to 4 MB, any more go back.
constexpr size_t kSpareBlocks = 64;
// A stack under its own lock: the block freed last is handed out first.
struct SpareBlocks {
  std::mutex lock;
  void* blocks[kSpareBlocks];
  size_t count = 0;
};
SpareBlocks& spareBlocks() {
  static SpareBlocks* spare = new SpareBlocks;  // lives to the end: blocks go at any time
  return *spare;
}

bool freeArenaBlock(void* block);  // below, with the arenas

void freeBlock(NodeBlock* block) {
  // The header is destroyed before the block is stored, because a spare is raw memory in which
  // takeBlock builds a new header.
  block->~NodeBlock();
  SpareBlocks& spare = spareBlocks();
  {
    // The lock ends with this scope, before freeArenaBlock takes the arenas' lock, so the two are
    // not held together. A block kept here still counts as taken in its arena.
    std::lock_guard<std::mutex> hold(spare.lock);
    if (spare.count < kSpareBlocks) {
      spare.blocks[spare.count++] = block;
      return;
    }
  }
  // Only a block that lies in no arena came from operator new and may go back there.
  if (!freeArenaBlock(block)) ::operator delete(block);
}

// Node blocks lie in arenas of 2 MB, taken from the system in one piece,
// aligned and marked for huge pages, and faulted in with one call: a start
// that reads thousands of drills fills hundreds of megabytes of node
// blocks, and a page fault each 4 KB (and a TLB entry each) cost it more
// than a second. A freed block goes back to its arena; an arena whose
// blocks are all free is kept if fewer than two are, else given back.
// Sanitizer builds (of either compiler) take each block from the heap, so
// that the tools see the memory the nodes point from and check the blocks'
// bounds.
constexpr bool kArenas = !platform::kSanitizerBuild;
constexpr size_t kArenaBytes = size_t(2) << 20;
constexpr uint32_t kArenaBlocks = uint32_t(kArenaBytes / kBlockBytes);
static_assert(kArenaBlocks == 32, "an arena's blocks are the bits of one word");
constexpr uint32_t kAllFree = ~uint32_t(0);
constexpr int32_t kEmptyArenasKept = 2;

struct Arena {
  uint32_t free = kAllFree;  // bit i: block i is free
  bool listed = false;       // in Arenas::withRoom
};
struct Arenas {
  std::mutex lock;
  std::unordered_map<uintptr_t, Arena> byBase;
  std::vector<uintptr_t> withRoom;  // arenas that may have a free block
  int32_t empty = 0;                // arenas with every block free
};
Arenas& arenas() {
  static Arenas* all = new Arenas;  // lives to the end: blocks go at any time
  return *all;
}

// A new arena, aligned to its size; 0 when the system has no memory.
uintptr_t mapArena() {
  return reinterpret_cast<uintptr_t>(platform::MapAlignedPages(
      kArenaBytes, kArenaBytes, platform::PageHints{.hugePages = true, .faultIn = true}));
}

// A block from an arena; nullptr when no arena could be made.
void* arenaBlock() {
  Arenas& all = arenas();
  std::lock_guard<std::mutex> hold(all.lock);
  // Entries in withRoom can be out of date: the arena may be full by now or already given back.
  // Such entries are dropped when they reach the back of the list.
  while (!all.withRoom.empty()) {
    const uintptr_t base = all.withRoom.back();
    auto found = all.byBase.find(base);
    if (found == all.byBase.end() || found->second.free == 0) {
      // The mark must follow the list, or freeArenaBlock would not list this arena again once it
      // has a free block.
      if (found != all.byBase.end()) found->second.listed = false;
      all.withRoom.pop_back();
      continue;
    }
    Arena& arena = found->second;
    // The arena is about to lose its first block, so it no longer counts as empty.
    if (arena.free == kAllFree) --all.empty;
    // Takes the lowest free block: a mask of binary 1100 gives index 2. The loop has ruled out a
    // mask of 0, for which the builtin has no defined result.
    const int index = __builtin_ctz(arena.free);
    arena.free &= ~(uint32_t(1) << index);
    return reinterpret_cast<void*>(base + size_t(index) * kBlockBytes);
  }
  const uintptr_t base = mapArena();
  if (base == 0) return nullptr;
  Arena& arena = all.byBase[base];
  // Block 0 goes to the caller at once, so the new arena is not counted in empty.
  arena.free = kAllFree & ~uint32_t(1);
  arena.listed = true;
  all.withRoom.push_back(base);
  return reinterpret_cast<void*>(base);
}

// Gives a block back to its arena; false when it lies in none.
bool freeArenaBlock(void* block) {
  if (!kArenas) return false;
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  // Arenas are aligned to their size, so clearing the low 21 bits of an address gives the arena's
  // base. A block 0x30000 bytes above the base is then block 3, at 64 KB each.
  const uintptr_t base = address & ~(kArenaBytes - 1);
  Arenas& all = arenas();
  std::lock_guard<std::mutex> hold(all.lock);
  auto found = all.byBase.find(base);
  // A heap block gives a base that is not in the map; the caller frees it in its own way.
  if (found == all.byBase.end()) return false;
  Arena& arena = found->second;
  arena.free |= uint32_t(1) << ((address - base) / kBlockBytes);
  if (arena.free == kAllFree) {
    // With two empty arenas already kept, a third goes back to the system. It is erased from the
    // map under the lock, so that arenaBlock cannot hand out its blocks.
    if (all.empty >= kEmptyArenasKept) {
      all.byBase.erase(found);  // withRoom drops it when it comes to it
      platform::UnmapPages(reinterpret_cast<void*>(base), kArenaBytes);
      return true;
    }
    ++all.empty;
  }
  // An arena that had filled up was taken off the list; with this block free it can serve again.
  if (!arena.listed) {
    arena.listed = true;
    all.withRoom.push_back(base);
  }
  return true;
}

// Tries the spare blocks first, then the arenas, and last the heap, which also serves when no
// arena can be mapped.
void* newBlockMemory() {
  SpareBlocks& spare = spareBlocks();
  {
    std::lock_guard<std::mutex> hold(spare.lock);
    if (spare.count > 0) return spare.blocks[--spare.count];
  }
  if (kArenas)
    if (void* block = arenaBlock()) return block;
  return ::operator new(kBlockBytes);
}

void releaseBlock(NodeBlock* block) {
  // Whoever releases the last piece frees the block. The acquire-release order makes the writes of
  // other threads to their pieces happen before the block is reused.
  if (block && block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) freeBlock(block);
}

// Leaves the thread's block when the thread ends.
struct CursorExit {
  ~CursorExit() { xmlblocks::tCursor.leave(); }
};

}  // namespace

constinit thread_local xmlblocks::BlockCursor xmlblocks::tCursor;

void xmlblocks::BlockCursor::leave() {
  if (!block) return;
  // While a thread cuts from a block, live holds kCutterBias in place of the pieces cut, so
  // releases cannot bring it to zero. Leaving swaps the bias for the true number: with cut at 5
  // and three pieces released, live goes from the bias less 3 to 2. A result of zero means that
  // the pieces are all gone, and the block is freed here.
  const int64_t change = cut - kCutterBias;
  if (block->live.fetch_add(change, std::memory_order_acq_rel) + change == 0) freeBlock(block);
  block = nullptr;
  cut = 0;
}

void xmlblocks::takeBlock(BlockCursor& c) {
  // Its destructor makes the thread leave its last block. Without that the bias would stay in
  // live, and the block could not be freed.
  static thread_local CursorExit exit;  // made on the thread's first block
  (void)exit;
  c.leave();
  char* raw = static_cast<char*>(newBlockMemory());
  c.block = new (raw) NodeBlock;
  // Relaxed order is enough: no other thread knows the block yet.
  c.block->live.store(kCutterBias, std::memory_order_relaxed);
  c.next = raw + kBlockStart;
  c.end = raw + kBlockBytes;
}

namespace {

// Any other memory that lives with the nodes (a list of attribute lines
// just read): bytes from the thread's block, 16-aligned; nullptr when they
// are too many for a block.
void* cutChunk(size_t bytes) {
  // Rounds up to a multiple of 16: a sum of 100 becomes 112.
  const size_t need = (bytes + kNodeHeader + 15) & ~size_t(15);
  // Pieces above a quarter of a block's room are refused, which bounds the space left unused at
  // the end of a block.
  if (!kNodeBlocks || need > (kBlockBytes - kBlockStart) / 4) return nullptr;
  return cutFromBlock(need, kNodeHeader);
}

void releaseChunk(void* chunk) {
  // The eight bytes before a chunk hold the address of its block, as they do for a node.
  releaseBlock(*reinterpret_cast<NodeBlock**>(static_cast<char*>(chunk) - 8));
}

}  // namespace

void* TXMLNode::operator new(size_t size) {
  // Objects of exactly this size get the smaller header. In both layouts the block pointer stands
  // in the eight bytes before the object, where operator delete reads it.
  const size_t header = size == sizeof(TXMLNode) ? kPlainHeader : kNodeHeader;
  const size_t need = (size + header + 15) & ~size_t(15);
  if (!kNodeBlocks || need > (kBlockBytes - kBlockStart) / 4) {
    // A node on the heap takes kNodeHeader even when it is a plain TXMLNode, because operator
    // delete steps back by that amount to find the start of the allocation. The null block pointer
    // marks it as such a node.
    char* own = static_cast<char*>(::operator new((size + kNodeHeader + 15) & ~size_t(15)));
    *reinterpret_cast<NodeBlock**>(own + kNodeHeader - 8) = nullptr;
    return own + kNodeHeader;
  }
  return cutFromBlock(need, header);
}

void TXMLNode::operator delete(void* pointer) {
  if (!pointer) return;
  char* const node = static_cast<char*>(pointer);
  NodeBlock* block = *reinterpret_cast<NodeBlock**>(node - 8);
  if (block)
    releaseBlock(block);
  else
    ::operator delete(node - kNodeHeader);
}

// Holds nest: notices resume when the last one on the thread ends.
TXMLNoticeHold::TXMLNoticeHold() { ++tNoticeHolds; }
TXMLNoticeHold::~TXMLNoticeHold() { --tNoticeHolds; }
bool TXMLNoticeHold::HELD() { return tNoticeHolds > 0; }

namespace {

// ------------------------------------------------------------ small text helpers

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reduces the result to -1, 0 or 1, so that compareFields can negate it without overflow.
int32_t compareBytes(std::string_view a, std::string_view b) {
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The framework's comma text: commas and characters of code 32 or below
// separate outside double quotes; a token that begins with a double quote
// runs to the closing one, and "" inside it is one quote; a comma at the end
// (or two commas in a row) gives an empty entry.
std::vector<std::string> splitCommaText(std::string_view text) {
  std::vector<std::string> result;
  const size_t n = text.size();
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t i = 0;
  bool notFirst = false;
  while (i < n) {
    // Skips the one comma that ends the previous entry, and a second comma then gives an empty
    // entry: "a,,b" yields "a", "" and "b". Before the first entry nothing is skipped, so a
    // leading comma also gives an empty one.
    if (notFirst && text[i] == ',') ++i;
    while (i < n && blank(text[i])) ++i;
    if (i < n) {
      if (text[i] == '"') {
        std::string token;
        size_t j = i + 1;
        while (j < n) {
          if (text[j] == '"') {
            if (j + 1 < n && text[j + 1] == '"') {
              token += '"';
              j += 2;
              continue;
            }
            break;
          }
          token += text[j++];
        }
        result.push_back(std::move(token));
        // Without a closing quote the token runs to the end and i becomes n + 1, which the tests
        // for i < n accept.
        i = j + 1;
      } else {
        size_t j = i;
        while (j < n && !blank(text[j]) && text[j] != ',') ++j;
        result.emplace_back(text.substr(i, j - i));
        i = j;
      }
    } else if (notFirst) {
      // Reached when a comma, or a comma and blanks, ends the text: "a," yields "a" and "".
      result.emplace_back();
    }
    while (i < n && blank(text[i])) ++i;
    notFirst = true;
  }
  return result;
}

// Lets WVAL decide whether a value can be decoded as UTF-8. The lead bytes C0, C1 and F5 upward
// are refused at once, as they begin only overlong or too large forms.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 80 is an overlong 0, and ED A0 80 is
    // the surrogate U+D800.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// A path with ">": the trimmed first part and the trimmed rest (its first
// 1,000 bytes). False for a path without ">".
bool splitPath(const std::string& path, std::string& first, std::string& rest) {
  const size_t p = path.find('>');
  if (p == std::string::npos) return false;
  first = TRIMCR(std::string_view(path).substr(0, p));
  rest = TRIMCR(std::string_view(path).substr(p + 1, 1000));
  return true;
}

// The value that VAL answers; false when the path names no node.
bool findValue(TXMLNode& self, const std::string& path, std::string& out) {
  std::string first, rest;
  if (!splitPath(path, first, rest)) {
    // A path without ">" is compared as given, without trimming, and the first child of that name
    // answers. Its value is HTML-decoded when its attribute e is "x".
    for (TXMLNode* child : self.Children()) {
      if (child->Name != path) continue;
      out = child->GETATTRIBUTE("e") == "x" ? XMLDECODE_HTML(child->Value) : child->Value;
      return true;
    }
    return false;
  }
  TXMLNode* node = &self;
  // Goes down one step per turn. For "a>b>c" the first turn finds a and splits "b>c"; the second
  // finds b, sees no ">" in "c" and answers the value of c. An empty step, as in "a>>b", fails.
  for (;;) {
    if (first.empty()) return false;
    node = node->FINDNODE(first, false);
    if (!node) return false;
    // A copy, because splitPath writes to rest while it reads its path.
    std::string tail = rest;
    if (!splitPath(tail, first, rest)) {
      if (tail.empty()) return false;
      node = node->FINDNODE(tail, false);
      if (!node) return false;
      out = node->GETVALUE();
      return true;
    }
  }
}

}  // namespace

// ------------------------------------------------------------ attribute lines

namespace {

uint32_t loadLength(const char* at) {
  uint32_t n;
  // Copied bytewise: the lengths stand between texts of varying size and so need not be aligned.
  std::memcpy(&n, at, sizeof n);
  return n;
}

void storeLength(char* at, size_t n) {
  const auto value = static_cast<uint32_t>(n);
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

size_t TXMLAttributeLines::const_iterator::length() const { return loadLength(at_); }

TXMLAttributeLines::TXMLAttributeLines(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) push_back(line);
  // An empty initializer still gets a block, so the list exists with no lines, unlike one that was
  // not made.
  if (!block_) grow(0);
}

TXMLAttributeLines::TXMLAttributeLines(const std::vector<std::string>& lines) {
  // The exact size is added up first, so the push_back calls below do not allocate again.
  size_t bytes = 0;
  for (const std::string& line : lines) bytes += sizeof(uint32_t) + line.size();
  grow(bytes);
  for (const std::string& line : lines) push_back(line);
}

TXMLAttributeLines::TXMLAttributeLines(const TXMLAttributeLines& other) {
  if (!other.block_) return;
  // Takes only the used bytes, not the spare capacity. grow puts the copy on the heap, even when
  // the source lies in a node block, and sets the capacity and inBlock that belong to it.
  grow(other.header().used);
  std::memcpy(data(), other.data(), other.header().used);
  header().count = other.header().count;
  header().used = other.header().used;
}

TXMLAttributeLines& TXMLAttributeLines::operator=(const TXMLAttributeLines& other) {
  if (this != &other) {
    // Copied before the old lines are dropped: if memory runs out, this list is unchanged.
    TXMLAttributeLines copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TXMLAttributeLines& TXMLAttributeLines::operator=(TXMLAttributeLines&& other) noexcept {
  if (this != &other) {
    // Releases the own lines, then takes over the other's block without copying; the other list is
    // left without one.
    reset();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

void TXMLAttributeLines::reset() {
  if (!block_) return;
  // A list made by Reserve may be a piece of a node block, which is counted down; others came from
  // malloc or realloc.
  if (header().inBlock)
    releaseChunk(block_);
  else
    std::free(block_);
  block_ = nullptr;
}

size_t TXMLAttributeLines::offsetOf(size_t index) const {
  size_t at = 0;
  // Lines lie one after another, each a four-byte length and then its text, so finding one means
  // walking over those before it. After "a=1" the second line begins at 4 + 3 = 7. The index must
  // be below the count; it is not checked here.
  for (size_t i = 0; i < index; ++i) at += sizeof(uint32_t) + loadLength(data() + at);
  return at;
}

std::string_view TXMLAttributeLines::operator[](size_t index) const {
  const size_t at = offsetOf(index);
  return {data() + at + sizeof(uint32_t), loadLength(data() + at)};
}

TXMLAttributeLines::const_iterator TXMLAttributeLines::begin() const {
  // Without a block both ends are null, so a loop over the list runs zero times.
  return const_iterator(block_ ? data() : nullptr);
}

TXMLAttributeLines::const_iterator TXMLAttributeLines::end() const {
  return const_iterator(block_ ? data() + header().used : nullptr);
}

void TXMLAttributeLines::grow(size_t bytes) {
  if (bytes > UINT32_MAX - sizeof(Header)) throw std::length_error("attribute list too long");
  if (block_ && header().capacity >= bytes) return;
  // At least doubles an existing list, so adding lines one by one seldom copies: a capacity of 100
  // asked for 110 becomes 200. The first allocation gets just what is asked.
  size_t capacity = block_ ? std::max<size_t>(bytes, size_t{header().capacity} * 2) : bytes;
  capacity = std::min<size_t>(capacity, UINT32_MAX - sizeof(Header));
  char* grown;
  if (block_ && header().inBlock) {
    // A list cut from a node block cannot grow in place: it moves out.
    grown = static_cast<char*>(std::malloc(sizeof(Header) + capacity));
    if (!grown) throw std::bad_alloc();
    std::memcpy(grown, block_, sizeof(Header) + header().used);
    releaseChunk(block_);
  } else {
    // For a list without a block this acts as malloc. If it fails, the old block stays valid, so
    // the list is intact when the exception leaves.
    grown = static_cast<char*>(std::realloc(block_, sizeof(Header) + capacity));
    if (!grown) throw std::bad_alloc();
    if (!block_) {
      const Header fresh{0, 0, 0, 0};
      std::memcpy(grown, &fresh, sizeof fresh);
    }
  }
  block_ = grown;
  header().capacity = static_cast<uint32_t>(capacity);
  // Now on the heap, so reset must free it as such.
  header().inBlock = 0;
}

void TXMLAttributeLines::push_back(std::string_view line) {
  const size_t used = block_ ? header().used : 0;
  // May move the block, so line must not be a view into this list, and the address to write to is
  // taken only afterwards.
  grow(used + sizeof(uint32_t) + line.size());
  char* at = data() + used;
  storeLength(at, line.size());
  if (!line.empty()) std::memcpy(at + sizeof(uint32_t), line.data(), line.size());
  header().used = static_cast<uint32_t>(used + sizeof(uint32_t) + line.size());
  ++header().count;
}

void TXMLAttributeLines::set(size_t index, std::string_view line) {
  // The line may be a view into this list: it is copied out first.
  const std::string text(line);
  const size_t at = offsetOf(index);
  const size_t old = loadLength(data() + at);
  const size_t used = header().used;
  const size_t tail = at + sizeof(uint32_t) + old;
  // The space after the change: 20 bytes used, with a text of 5 replaced by one of 8, make 23. For
  // a shorter text grow has nothing to do.
  const size_t now = used - old + text.size();
  grow(now);
  char* base = data();
  // The lines behind are shifted before the new text is written, or a longer text would overwrite
  // them. memmove allows the two ranges to overlap.
  std::memmove(base + at + sizeof(uint32_t) + text.size(), base + tail, used - tail);
  storeLength(base + at, text.size());
  if (!text.empty()) std::memcpy(base + at + sizeof(uint32_t), text.data(), text.size());
  header().used = static_cast<uint32_t>(now);
}

void TXMLAttributeLines::erase(size_t index) {
  const size_t at = offsetOf(index);
  const size_t tail = at + sizeof(uint32_t) + loadLength(data() + at);
  // Closes the gap by moving the later lines down; the capacity stays. Indexes above the erased
  // one drop by one.
  std::memmove(data() + at, data() + tail, header().used - tail);
  header().used = static_cast<uint32_t>(header().used - (tail - at));
  --header().count;
}

std::vector<std::string> TXMLAttributeLines::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(size());
  for (std::string_view line : *this) lines.emplace_back(line);
  return lines;
}

void TXMLAttributeLines::Reserve(size_t count, size_t bytes) {
  // Lines already in the list are lost: this starts a new, empty list with room for count lines of
  // bytes in total, and some slack for later additions.
  if (block_) reset();
  const size_t need = count * sizeof(uint32_t) + bytes + kAppendSlack;
  if (need < UINT32_MAX - sizeof(Header)) {
    // Tries a piece of the thread's node block first. A need too large for that, or a build
    // without node blocks, goes to grow and the heap.
    if (void* chunk = cutChunk(sizeof(Header) + need)) {
      block_ = static_cast<char*>(chunk);
      const Header fresh{0, 0, static_cast<uint32_t>(need), 1};
      std::memcpy(block_, &fresh, sizeof fresh);
      return;
    }
  }
  grow(need);
}

namespace {

// The index of the line "name=..." for a name, ASCII case ignored; -1.
int32_t indexOfName(const TXMLAttributeLines& lines, std::string_view name) {
  int32_t i = 0;
  for (std::string_view line : lines) {
    // A line without "=" cannot match but still counts, so the result is an index into the whole
    // list.
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && SAMETEXTA(line.substr(0, eq), name)) return i;
    ++i;
  }
  return -1;
}

std::string afterEquals(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}

// Escapes of the one-text form of the attribute list.
struct Escape {
  char plain;
  char code;
};
// Used in both directions: GETATTRIBUTESCS writes a backslash and the code, SETATTRIBUTESCS looks
// the code up. The codes must therefore stay distinct.
constexpr Escape kEscapes[] = {{'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {' ', 's'},  {'"', 'Q'},
                               {'\'', 'q'}, {'<', 'a'},  {'>', 'b'},  {'\\', '\\'}};

// ------------------------------------------------------------ the class registry

struct XmlClass {
  std::string name;
  TXMLNodeFactory factory;
};

std::vector<XmlClass>& xmlClasses() {
  // Made on the first call, so a registration during static initialisation finds it ready.
  static std::vector<XmlClass> classes;
  return classes;
}

// The registered names, for the reader's question "is a class registered
// for this name?" in one look-up; names compare exactly, as in the list.
struct NameHash {
  using is_transparent = void;
  // Together with is_transparent this lets a string_view be looked up without making a
  // std::string.
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

std::unordered_set<std::string, NameHash, std::equal_to<>>& xmlClassNames() {
  static std::unordered_set<std::string, NameHash, std::equal_to<>> names;
  return names;
}

bool hasXmlClass(std::string_view name) {
  const auto& names = xmlClassNames();
  return !names.empty() && names.find(name) != names.end();
}

}  // namespace

bool TXMLNode::hasTrashLine(const TXMLAttributeLines& lines) {
  for (std::string_view line : lines)
    if (line.size() > 5 && line[5] == '=' && line.compare(0, 5, "trash") == 0) return true;
  return false;
}

// ============================================================ TXMLNodeList

TXMLNodeList::~TXMLNodeList() {
  while (!FList.empty()) {
    // Taken off the list before it is freed, so that code run by the child's destructor does not
    // find it there.
    TXMLNode* child = FList.back();
    FList.pop_back();
    delete child;
  }
}

TXMLNode* TXMLNodeList::Items(int32_t index) const {
  return index >= 0 && index < Count() ? FList[static_cast<size_t>(index)] : nullptr;
}

void TXMLNodeList::readKept() const {
  // Only a TXMLNode keeps markup.
  static_cast<TXMLNode*>(const_cast<TXMLNodeList*>(this))->READKEPT();
}

void TXMLNodeList::REVERSEORDER() {
  // Unread markup has to become children first, or the new order would not reach them.
  if (kept_) readKept();
  if (FList.size() < 2) return;
  std::reverse(FList.begin(), FList.end());
  ORDERCHANGED();
}

void TXMLNodeList::LISTCLEAR() {
  if (kept_) readKept();
  if (FList.empty()) return;
  // Only the pointers go; the nodes are not freed and must have another owner.
  FList.clear();
  ORDERCHANGED();
}

// ============================================================ TXMLNode: life

TXMLNode::~TXMLNode() {
  // Removed first, so that clearing the node does not call its own handler during destruction. The
  // handler of the root above it can still hear of the change.
  OnDataChange = nullptr;
  CLEARDATA(false);
}

std::unique_ptr<TXMLNode> GETXMLNODE(const std::string& name) { return TXMLNode::CREATE(name); }

void ADDXMLCLASS(const std::string& elementName, TXMLNodeFactory factory) {
  // Names may be registered twice: CREATENODE takes the first entry that matches, so the earlier
  // registration stays in force.
  xmlClasses().push_back({elementName, std::move(factory)});
  xmlClassNames().insert(elementName);
  TXMLNode::sAnyClass = true;
}

bool TXMLNode::sAnyClass = false;

bool TXMLNode::hasClassFor(std::string_view name) { return hasXmlClass(name); }

std::string TXMLNode::MYINSTANCE() const { return OBJ2STR(this); }

TXMLNode* STR2XMLNODE(std::string_view handleText) {
  // A handle of an object of another class gives null.
  return dynamic_cast<TXMLNode*>(STR2OBJ(handleText));
}

void TXMLNode::CLEARDATA(bool keepAttributes) {
  // Markup kept unread is content too, gone without being read.
  const bool hadContent = !FList.empty() || !Value.empty() || kept_;
  if (kept_) dropKept();
  // An edit is wider than a change of content: losing a payload or attributes counts as an edit,
  // but CHANGE is called only if there were children, text or unread markup. Both are worked out
  // before anything is cleared.
  const bool edited = hadContent || Binary || (!keepAttributes && !Attributes.empty());
  if (!keepAttributes) Attributes.reset();
  // Each child leaves the list before it is freed, so that the events its
  // clearing raises never meet a half-freed node in the tree.
  while (!FList.empty()) {
    TXMLNode* child = FList.back();
    FList.pop_back();
    delete child;
  }
  Value.clear();
  CLEARBINARY();
  CLOSEFILE();
  if (edited) MARKEDITED();
  if (hadContent) CHANGE();
}

bool TXMLNode::COPYFROM(const TXMLNode* source) {
  if (!source) return false;
  CLEARDATA(false);
  Obj = source->Obj;
  // Read in first, or a source with unread markup would look like a node without children.
  source->readIfKept();
  if (!source->FList.empty()) {
    // Copies depth first. A source with children passes on the children, a leaf its text and
    // attributes. A child that cannot be created is left out with its subtree.
    for (const TXMLNode* child : source->FList)
      if (TXMLNode* copy = ADDNEWNODE(child->Name)) copy->COPYFROM(child);
  } else {
    Value = source->Value;
    if (source->Attributes) Attributes = source->Attributes;
  }
  MARKEDITED();
  return true;
}

// ---- virtual operations with the plain behaviour

std::string TXMLNode::GETTITLE() { return S_VAL("title", ""); }

void TXMLNode::SETTITLE(const std::string& text) {
  if (TXMLNode* node = FOCN("title", "")) node->SETS_VALUE(text);
}

std::string TXMLNode::GETDESCRIPTION() { return S_VAL("description", ""); }

void TXMLNode::SETDESCRIPTION(const std::string& text) {
  if (TXMLNode* node = FOCN("description", "")) node->SETS_VALUE(text);
}

void TXMLNode::SETVALUE(const std::string& text) { setValueText(text); }

void TXMLNode::setValueText(std::string_view text) {
  readIfKept();
  // A node with children takes no text; the call does nothing.
  if (!FList.empty()) return;
  // Setting the same text again is no edit: it raises no notice and leaves the time stamp alone.
  if (text.size() == Value.size() &&
      (text.empty() || std::memcmp(text.data(), Value.data(), text.size()) == 0))
    return;
  if (Value.empty())
    Value.append(text.data(), text.size());  // a new text is added more cheaply than replaced
  else
    Value.assign(text);
  // Each step is skipped where it has nothing to do (a node just read has
  // no payload, no tracking, no "trash" line as a rule, and its notices are
  // held).
  if (Attributes && hasTrashLine(Attributes)) UNTRASH();
  // A new text replaces a payload.
  if (Binary) CLEARBINARY();
  MARKEDITED();
  // The same test as in CHANGE, made here to save the call while notices are held.
  if (XMLNOTIFYCHANGE <= 0 && tNoticeHolds <= 0) CHANGE();
  if (TrackModified) UPDATEMODIFIED(std::string(), true);
}

void TXMLNode::SETVALUEOB(const std::string& text) {
  std::string out = "imgob01:";
  out.reserve(out.size() + text.size() * 2);
  for (char c : text) {
    // Each byte is combined with 0x5A and written as two hex digits: "A" is 0x41 and becomes 0x1B.
    // A text of n bytes gives 8 + 2n characters with the prefix.
    const unsigned char b = static_cast<unsigned char>(c) ^ 0x5A;
    out += APPUTILS_HEXHI[b];
    out += APPUTILS_HEXLO[b];
  }
  SETVALUE(out);
}

std::string TXMLNode::DEFAULTNAME() { return "item"; }

std::unique_ptr<TXMLNode> TXMLNode::CREATENODE(const std::string& name, TXMLNode* parent) {
  // Passed up, so the topmost node decides what is created for the whole tree. The comparison with
  // this ends the climb at a node that is its own parent.
  if (Parent && Parent != this) return Parent->CREATENODE(name, parent);
  for (const XmlClass& entry : xmlClasses())
    if (entry.name == name) return entry.factory ? entry.factory(name) : nullptr;
  return GETXMLNODE(name);
}

bool TXMLNode::MERGEWITH(TXMLNode* other) { return false; }

int32_t TXMLNode::SORTINDEX() { return 0; }

void TXMLNode::EVENTDATACHANGE() {
  // Runs this handler and then those of the ancestors. Called on the root, as CHANGE does, it
  // reaches only the root's handler.
  if (OnDataChange) OnDataChange(this);
  if (Parent && Parent != this) Parent->EVENTDATACHANGE();
}

void TXMLNode::BEFOREREAD() {}

void TXMLNode::AFTERREAD() {}

// The markup reader and writer live in appxml_markup.cpp, the payloads
// and sub-files in appxml_binary.cpp.

// ============================================================ children

TXMLNode* TXMLNode::GETNODE(int32_t index) const {
  if (index >= Count()) return nullptr;  // (Count reads markup kept unread)
  // A negative index means the last child. The list can be used directly because Count has already
  // read unread markup.
  if (index < 0) return FList.empty() ? nullptr : FList.back();
  return FList[static_cast<size_t>(index)];
}

namespace {
void insertAt(std::vector<TXMLNode*>& list, TXMLNode* node, int32_t index) {
  // A negative index, or one at or past the end, appends.
  if (index >= 0 && index < static_cast<int32_t>(list.size()))
    list.insert(list.begin() + index, node);
  else
    list.push_back(node);
}
}  // namespace

// A new child of this node from factory's CREATENODE, not listed yet.
TXMLNode* TXMLNode::makeChild(TXMLNode* factory, const std::string& name,
                              const std::string& value) {
  std::unique_ptr<TXMLNode> made = factory->CREATENODE(name, this);
  if (!made) return nullptr;
  TXMLNode* child = made.release();
  child->Level = Level + 1;
  child->Parent = this;
  child->Name = name;
  // Set after Parent, so the edit and the notice climb to the root. The child is not in the list
  // yet, so a handler called now does not find it there.
  child->SETVALUE(value);
  return child;
}

TXMLNode* TXMLNode::ADDNEWNODE(const std::string& name, const std::string& value, int32_t index) {
  readIfKept();
  TXMLNode* child = makeChild(this, name, value);
  if (!child) return nullptr;
  insertAt(FList, child, index);
  // Numbers are handed out only while the parent's NextUNI is above zero.
  if (NextUNI > 0) child->UNI = TAKEUNI();
  child->MARKEDITED();
  if (!NOTIFYSTRUCTURECHANGE()) return nullptr;  // a handler freed this node
  CHANGE();
  child->AFTERADD();
  // The child takes over the tracking after its value was set, so the stamp is made here, for it
  // and its tracked ancestors. Transient names are not tracked.
  if (TrackModified && !ISTRANSIENTNAME(name)) {
    child->SETTRACKMODIFIED(true);
    child->UPDATEMODIFIED(std::string(), true);
  }
  return child;
}

TXMLNode* TXMLNode::ADDNODE(std::unique_ptr<TXMLNode> node, int32_t index) {
  if (!node) return nullptr;
  readIfKept();
  // From here the tree owns the node; the destructor of its parent or DELETENODE frees it.
  TXMLNode* child = node.release();
  child->Level = Level + 1;
  child->Parent = this;
  insertAt(FList, child, index);
  if (NextUNI > 0) child->UNI = TAKEUNI();
  child->MARKEDITED();
  if (!NOTIFYSTRUCTURECHANGE()) return nullptr;  // a handler freed this node
  CHANGE();
  child->AFTERADD();
  return child;
}

TXMLNode* TXMLNode::STEALNODE(TXMLNode* node, int32_t index) {
  if (!node) return nullptr;
  if (TXMLNode* old = node->Parent) {
    auto& list = old->FList;
    // Unlisted without being freed; ADDNODE takes over the ownership below. This also works when
    // the old parent is this node, and then just changes the position.
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
    // The tree it leaves lost it (that parent is not told otherwise).
    if (!ISTRANSIENTNAME(node->Name)) old->MARKEDITED();
    node->Parent = nullptr;
  }
  return ADDNODE(std::unique_ptr<TXMLNode>(node), index);
}

bool TXMLNode::DELETENODE(int32_t index) {
  if (index < 0 || index >= Count()) return false;
  TXMLNode* child = FList[static_cast<size_t>(index)];
  // Out of the list first, then freed: its own clearing still reports to
  // the root through its parent link (and may save the tree, which then
  // counts this edit already).
  FList.erase(FList.begin() + index);
  // Asked before the child is freed, as its name goes with it. Losing a transient child is no
  // edit.
  if (!ISTRANSIENTNAME(child->Name)) MARKEDITED();
  delete child;
  if (!NOTIFYSTRUCTURECHANGE()) return true;  // a handler freed this node
  // Comes after the handlers, and only if they left this node alive.
  UPDATEMODIFIED(std::string(), true);
  return true;
}

bool TXMLNode::DELETENODE(TXMLNode* node) {
  readIfKept();
  const auto it = std::find(FList.begin(), FList.end(), node);
  if (it == FList.end()) return false;
  return DELETENODE(static_cast<int32_t>(it - FList.begin()));
}

bool TXMLNode::DELETENODE(const std::string& name) {
  // Searches from the back, so of several children with this name the last one goes.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (FList[static_cast<size_t>(i)]->Name == name) return DELETENODE(i);
  return false;
}

TXMLNode* TXMLNode::DELETENODE() {
  TXMLNode* parent = Parent;
  if (!parent) return this;
  // Frees this node, so nothing of it may be used afterwards; null tells the caller so. A node
  // without a parent is left alone and returned.
  parent->DELETENODE(MYINDEX());
  return nullptr;
}

void TXMLNode::MOVE(int32_t from, int32_t to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count()) return;
  TXMLNode* node = FList[static_cast<size_t>(from)];
  FList.erase(FList.begin() + from);
  // The position counts after the removal, so the node ends up exactly at to: moving 0 to 2 in a,
  // b, c, d gives b, c, a, d.
  FList.insert(FList.begin() + to, node);
  // With equal positions nothing is counted as edited, though CHANGE is still called.
  if (from != to) MARKEDITED();
  CHANGE();
}

bool TXMLNode::MOVEUP() {
  const int32_t i = MYINDEX();
  // Covers the first child and also -1, the answer for a node without a parent, so Parent is set
  // below.
  if (i <= 0) return false;
  Parent->MOVE(i, i - 1);
  return true;
}

bool TXMLNode::MOVEDOWN() {
  const int32_t i = MYINDEX();
  if (i < 0 || i >= Parent->Count() - 1) return false;
  Parent->MOVE(i, i + 1);
  return true;
}

bool TXMLNode::MOVE1ST() {
  // Moves up one place at a time: from index 3 that makes three calls of MOVE, with an edit and a
  // call of CHANGE each.
  bool moved = false;
  while (MOVEUP()) moved = true;
  return moved;
}

int32_t TXMLNode::MYINDEX() const {
  if (!Parent) return -1;
  const auto& list = Parent->FList;
  // A linear search; -1 also for a child that has its Parent but is not listed yet.
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

TXMLNode* TXMLNode::FINDNEXTSIBLING() const {
  const int32_t i = MYINDEX();
  // Behind the last child Items answers null.
  return i < 0 ? nullptr : Parent->Items(i + 1);
}

TXMLNode* TXMLNode::FINDPREVSIBLING() const {
  const int32_t i = MYINDEX();
  return i <= 0 ? nullptr : Parent->Items(i - 1);
}

bool TXMLNode::HASWRITABLESUBNODES() const {
  readIfKept();
  return std::any_of(FList.begin(), FList.end(),
                     [](const TXMLNode* child) { return !ISTRANSIENTNAME(child->Name); });
}

bool TXMLNode::ISEMPTY(bool ignoreAttributes) const {
  // A payload counts only once it holds bytes.
  readIfKept();
  return FList.empty() && !HASBINARY() && Value.empty() &&
         (ignoreAttributes || ATTRIBUTECOUNT() == 0);
}

// ============================================================ paths and values

TXMLNode* TXMLNode::FINDCHILD(std::string_view name) const {
  readIfKept();
  for (TXMLNode* child : FList)
    if (child->Name == name) return child;
  return nullptr;
}

TXMLNode* TXMLNode::FINDNODE(const std::string& path, bool create) {
  // An empty or blank path names nothing, and even with create no node is made for it.
  if (std::all_of(path.begin(), path.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
    return nullptr;
  std::string first, rest;
  if (!splitPath(path, first, rest)) {
    if (TXMLNode* child = FINDCHILD(path)) return child;
    return create ? ADDNEWNODE(path) : nullptr;
  }
  // Resolves the first step and leaves the rest to the node found: "a>b>c" looks for a here, then
  // a looks for "b>c". With create, missing steps are added on the way.
  TXMLNode* node = FINDNODE(first, create);
  return node ? node->FINDNODE(rest, create) : nullptr;
}

TXMLNode* TXMLNode::FOCN(const std::string& path, const std::string& def) {
  std::string first, rest;
  if (!splitPath(path, first, rest)) {
    if (TXMLNode* found = FINDNODE(path, false)) return found;
    TXMLNode* made = ADDNEWNODE(path);
    // The default is written only into a node just made; one that exists keeps its value, even an
    // empty one.
    if (made) made->SETVALUE(def);
    return made;
  }
  TXMLNode* node = FOCN(first, std::string());
  return node ? node->FOCN(rest, def) : nullptr;
}

std::string TXMLNode::VAL(const std::string& path, const std::string& def) {
  std::string value;
  return findValue(*this, path, value) ? value : def;
}

std::string TXMLNode::S_VAL(const std::string& path, const std::string& def) {
  return VAL(path, def);
}

std::u16string TXMLNode::WVAL(const std::string& path, const std::u16string& def) {
  std::string value;
  if (!findValue(*this, path, value)) return def;
  if (validUtf8(value)) return UTF8TOWIDE(value);
  std::u16string bytes;
  // A value that is not UTF-8 is widened byte by byte: E9 becomes U+00E9.
  for (char c : value) bytes += static_cast<char16_t>(static_cast<unsigned char>(c));
  return bytes;
}

std::string TXMLNode::VALORATTR(const std::string& name) {
  // A child wins over an attribute of the same name, even when the child is empty.
  if (TXMLNode* child = FINDNODE(name, false)) return child->Value;
  return GETATTRIBUTE(name);
}

std::u16string TXMLNode::GETUNICODE() const { return UTF8TOWIDE(Value); }

void TXMLNode::SETUNICODE(const std::u16string& text) { SETVALUE(WIDETOUTF8(text)); }

// Only the empty text and exactly "0" are false; "00" and "false" are true.
bool TXMLNode::BVAL() const { return !Value.empty() && Value != "0"; }

bool TXMLNode::BVAL(const std::string& path, bool def) {
  const TXMLNode* node = FINDNODE(path, false);
  return node ? node->BVAL() : def;
}

int32_t TXMLNode::IVAL(const std::string& path, int32_t def) {
  int32_t value = 0;
  // The default serves both for a missing node and for a text that is no number.
  return TRYSTRTOINT32(VAL(path, std::string()), value) ? value : def;
}

int64_t TXMLNode::I64VAL(const std::string& path, int64_t def) {
  const std::string text = VAL(path, std::string());
  return text.empty() ? def : STRTOINT64(text, def);
}

double TXMLNode::RVAL(const std::string& path, double def) {
  const std::string text = VAL(path, std::string());
  return text.empty() ? def : STR2FLOAT(text, def);
}

int32_t TXMLNode::GETIVALUE() const {
  int32_t value = 0;
  if (TRYSTRTOINT32(Value, value)) return value;
  // Text that is no number still counts as set: "yes" gives 1.
  return Value.empty() ? 0 : 1;
}

int64_t TXMLNode::GETI64VALUE() const {
  if (Value.empty() || Value == "0") return 0;
  size_t i = 0;
  const bool negative = Value[0] == '-';
  if (negative) i = 1;
  // Unsigned arithmetic wraps at 64 bits, as the stored numbers always did.
  uint64_t v = 0;
  for (; i < Value.size(); ++i) {
    // One character that is no digit makes the whole value 0, and so does a leading "+".
    if (!isDigit(Value[i])) return 0;
    v = v * 10 + static_cast<uint64_t>(Value[i] - '0');
  }
  // Negates in unsigned arithmetic, so the smallest number works as well: for "-5" the difference
  // is 2^64 - 5, which the cast turns into -5.
  if (negative) v = 0 - v;
  return static_cast<int64_t>(v);
}

void TXMLNode::SETIVALUE(int32_t value) { SETVALUE(std::to_string(value)); }

void TXMLNode::SETI64VALUE(int64_t value) { SETVALUE(std::to_string(value)); }

void TXMLNode::SETBVALUE(bool value) {
  readIfKept();
  if (FList.empty()) SETVALUE(value ? "1" : "0");
}

int32_t TXMLNode::INCREMENT(int32_t delta) {
  // Added in 64 bits and then narrowed, so an overflow wraps: 2147483647 plus 1 gives -2147483648.
  const int32_t value = static_cast<int32_t>(static_cast<int64_t>(GETIVALUE()) + delta);
  SETIVALUE(value);
  return value;
}

int32_t TXMLNode::INCREMENT(const std::string& path, int32_t delta) {
  TXMLNode* node = FOCN(path, std::string());
  return node ? node->INCREMENT(delta) : 0;
}

int32_t TXMLNode::TOGGLE(const std::string& path, bool deleteWhenOff, int32_t mode) {
  // A positive mode switches on and a negative one off; 0 inverts the present state, where a
  // missing node counts as off.
  const bool on = mode > 0 ? true : (mode < 0 ? false : !BVAL(path, false));
  if (on) {
    if (TXMLNode* node = FOCN(path, std::string())) node->SETVALUE("1");
    return 1;
  }
  if (deleteWhenOff) {
    DELETENODE(path);
  } else if (TXMLNode* node = FOCN(path, std::string())) {
    node->SETVALUE("0");
  }
  return 0;
}

std::vector<std::string> SPLITCOMMATEXT(std::string_view text) { return splitCommaText(text); }

std::vector<std::string> TXMLNode::STRINGLIST(bool commaText) const {
  const std::string text = TRIMCR(Value);
  return commaText ? splitCommaText(text) : SPLITLINES(text);
}

std::string TXMLNode::NAMEPATH(char separator) const {
  std::vector<const TXMLNode*> chain;
  for (const TXMLNode* n = this; n; n = n->Parent) chain.push_back(n);
  std::string path;
  // The chain was collected from this node upward, so it is read backwards to begin with the root.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += separator;
    path += (*it)->Name;
  }
  return path;
}

// ============================================================ attributes

std::string TXMLNode::GETATTRIBUTE(const std::string& name) const {
  const std::string key = TRIMCR(name);
  if (key.empty() || !Attributes) return std::string();
  const int32_t i = indexOfName(Attributes, key);
  return i < 0 ? std::string() : afterEquals(Attributes[static_cast<size_t>(i)]);
}

void TXMLNode::SETATTRIBUTE(const std::string& name, const std::string& value) {
  const std::string key = TRIMCR(name);
  if (key.empty()) return;
  // Without a list there is nothing an empty value could remove, so none is made.
  if (value.empty() && !Attributes) return;
  if (!Attributes) Attributes.Reserve(0, 0);
  std::string clean;
  clean.reserve(value.size());
  // Both kinds of quotes are dropped from the value.
  for (char c : value)
    if (c != '"' && c != '\'') clean += c;
  TXMLAttributeLines& lines = Attributes;
  const int32_t i = indexOfName(lines, key);
  const std::string stored = i < 0 ? std::string() : afterEquals(lines[static_cast<size_t>(i)]);
  // A missing attribute reads as empty, so an empty value for it ends here. Past this line an
  // empty value therefore means that a line was found, and the erase has a valid index.
  if (stored == clean) return;
  // Past the equality test the list text always changes.
  if (clean.empty())
    lines.erase(static_cast<size_t>(i));
  else if (i >= 0)
    lines.set(static_cast<size_t>(i), key + "=" + clean);
  else
    lines.push_back(key + "=" + clean);
  MARKEDITED();
  // Setting the stamp must not stamp again: UPDATEMODIFIED itself sets "tm", and the two would
  // call each other without end.
  if (name != "tm") {
    NOTIFYDATACHANGE();
    UPDATEMODIFIED(std::string(), true);
  }
}

bool TXMLNode::HASATTRIBUTE(const std::string& name) const {
  if (name.empty() || !Attributes) return false;
  const std::string prefix = name + "=";
  return std::any_of(Attributes.begin(), Attributes.end(), [&](std::string_view line) {
    // Case matters here, unlike in GETATTRIBUTE, and a line that is just the name without "="
    // counts too.
    return line == name || startsWith(line, prefix);
  });
}

void TXMLNode::DELETEATTRIBUTE(const std::string& name) {
  if (!Attributes) return;
  // The lines that begin with name + "=", found without making that text.
  TXMLAttributeLines& lines = Attributes;
  const size_t n = name.size();
  std::vector<size_t> found;
  size_t i = 0;
  for (std::string_view line : lines) {
    if (line.size() > n && line[n] == '=' && line.compare(0, n, name) == 0) found.push_back(i);
    ++i;
  }
  // Erased from the back, so the indexes still to come stay right.
  for (auto it = found.rbegin(); it != found.rend(); ++it) lines.erase(*it);
  if (!found.empty()) MARKEDITED();
}

int64_t TXMLNode::GETATTRIBUTEINT(const std::string& name) const {
  const std::string text = GETATTRIBUTE(name);
  size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // A sign alone, like an empty or missing attribute, gives 0.
  if (i >= text.size()) return 0;
  for (size_t k = i; k < text.size(); ++k)
    if (!isDigit(text[k])) return 0;
  return STRTOINT64(text, 0);
}

int64_t TXMLNode::GETATTRIBUTEDEF(const std::string& name, int64_t def) const {
  return HASATTRIBUTE(name) ? GETATTRIBUTEINT(name) : def;
}

void TXMLNode::SETATTRIBUTEINT(const std::string& name, int64_t value) {
  SETATTRIBUTE(name, std::to_string(value));
}

int64_t TXMLNode::INCREMENTATTRIBUTE(const std::string& name, int64_t delta) {
  // Added as unsigned numbers, so an overflow wraps instead of being undefined.
  const int64_t value = static_cast<int64_t>(static_cast<uint64_t>(GETATTRIBUTEINT(name)) +
                                             static_cast<uint64_t>(delta));
  SETATTRIBUTEINT(name, value);
  return value;
}

int32_t TXMLNode::ATTRIBUTECOUNT() const {
  return static_cast<int32_t>(Attributes.size());
}

std::string TXMLNode::ATTRIBUTENAME(int32_t index) const {
  if (index < 0 || index >= ATTRIBUTECOUNT()) return std::string();
  const std::string_view line = Attributes[static_cast<size_t>(index)];
  // Without "=" the search gives npos, and the whole line is the name.
  return TRIMCR(line.substr(0, line.find('=')));
}

std::string TXMLNode::ATTRIBUTEVALUE(int32_t index) const {
  if (index < 0 || index >= ATTRIBUTECOUNT()) return std::string();
  const std::string_view line = Attributes[static_cast<size_t>(index)];
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::string();
  std::string value = TRIMCR(line.substr(eq + 1));
  // Removes one pair of equal quotes around the value; a quote on one side only stays.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

std::string TXMLNode::ATTRIBUTES() const {
  std::string text;
  bool first = true;
  for (std::string_view line : Attributes) {
    if (!first) text += ' ';
    first = false;
    text += line;
  }
  return text;
}

std::string TXMLNode::GETATTRIBUTESCS() const {
  std::string text;
  if (!Attributes) return text;
  bool first = true;
  for (std::string_view line : Attributes) {
    // Blank lines are left out, so the comma must depend on first and not on the line's position.
    if (TRIMCR(line).empty()) continue;
    if (!first) text += ',';
    first = false;
    for (char c : line) {
      // Blanks need their escapes because splitCommaText would end an entry at them: "a=x y" is
      // written as "a=x\sy".
      const auto* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                   [c](const Escape& x) { return x.plain == c; });
      if (e == std::end(kEscapes)) {
        text += c;
      } else {
        text += '\\';
        text += e->code;
      }
    }
  }
  return text;
}

void TXMLNode::SETATTRIBUTESCS(const std::string& text) {
  if (text.empty()) {
    CLEARATTRIBUTES();
    return;
  }
  TXMLAttributeLines lines;
  lines.Reserve(0, text.size());
  for (const std::string& entry : splitCommaText(text)) {
    std::string line;
    line.reserve(entry.size());
    for (size_t i = 0; i < entry.size(); ++i) {
      // Undoes the escapes of GETATTRIBUTESCS. A backslash at the end, or before an unknown code,
      // stays as it is.
      if (entry[i] == '\\' && i + 1 < entry.size()) {
        const char code = entry[i + 1];
        const auto* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                     [code](const Escape& x) { return x.code == code; });
        if (e != std::end(kEscapes)) {
          line += e->plain;
          ++i;
          continue;
        }
      }
      line += entry[i];
    }
    lines.push_back(line);
  }
  // Setting the same lines again is no edit.
  if (lines.Lines() == Attributes.Lines()) return;
  Attributes = std::move(lines);
  MARKEDITED();
}

void TXMLNode::COPYATTRIBUTES(const TXMLNode* source, bool replace) {
  if (source && source->ATTRIBUTECOUNT() > 0) {
    if (replace) {
      // With replace the lines are taken over whole. Otherwise they are merged one at a time
      // through SETATTRIBUTE, which overwrites an attribute of the same name and keeps the others.
      if (Attributes.Lines() == source->Attributes.Lines()) return;
      Attributes = source->Attributes;
      MARKEDITED();
    } else {
      for (int32_t i = 0; i < source->ATTRIBUTECOUNT(); ++i)
        SETATTRIBUTE(source->ATTRIBUTENAME(i), source->ATTRIBUTEVALUE(i));
    }
  } else if (replace) {
    // A null source, or one without attributes, empties this node when replacing, and changes
    // nothing when merging.
    CLEARATTRIBUTES();
  }
}

void TXMLNode::CLEARATTRIBUTES() {
  const bool edited = !Attributes.empty();
  Attributes.reset();
  if (edited) MARKEDITED();
}

void TXMLNode::FREEATTRIBUTES() { CLEARATTRIBUTES(); }

void TXMLNode::SETXMLHEADER(const std::string& text) {
  const std::string version = EXTRACTATTRVALUE(text, "version");
  if (!version.empty()) SETATTRIBUTE("?xml_version", version);
  const std::string encoding = EXTRACTATTRVALUE(text, "encoding");
  if (!encoding.empty()) SETATTRIBUTE("?xml_encoding", encoding);
  // The whole text is kept beside its parts. GETXMLHEADER builds its result from the "?xml_" parts
  // only.
  SETATTRIBUTE("?xml", text);
}

std::string TXMLNode::GETXMLHEADER() const {
  std::string parts;
  for (int32_t i = 0; i < ATTRIBUTECOUNT(); ++i) {
    const std::string name = ATTRIBUTENAME(i);
    const std::string value = ATTRIBUTEVALUE(i);
    if (!startsWith(name, "?xml_") || value.empty()) continue;
    if (!parts.empty()) parts += ' ';
    // Cuts off the five characters "?xml_", which leaves "version" or "encoding" as the name to
    // write.
    parts += name.substr(5) + "=\"" + value + "\"";
  }
  return parts.empty() ? std::string() : "<?xml " + TRIMCR(parts) + " ?>";
}

void TXMLNode::ADDXMLCOMMENT(const std::string& text) { ADDXMLCOMMENTS({text}); }

void TXMLNode::ADDXMLCOMMENTS(const std::vector<std::string>& tokens) {
  // The next free number after the highest one in use, found once.
  int64_t next = 1;
  for (int32_t i = 0; i < ATTRIBUTECOUNT(); ++i) {
    const std::string name = ATTRIBUTENAME(i);
    int32_t n = 0;
    // With "!comment1" and "!comment3" present, the next number is 4; gaps are not filled.
    if (startsWith(name, "!comment") && TRYSTRTOINT32(name.substr(8), n) && n >= next) next = n + 1;
  }
  bool added = false;
  for (const std::string& text : tokens) {
    if (!startsWith(text, "<!")) continue;
    std::string s = TRIMCR(text);
    if (!startsWith(s, "<!--")) {
      // A document type (or another declaration) is kept as it was
      // written, quotes and internal subset with its comments included, and
      // written back so.
      if (!Attributes) Attributes.Reserve(0, 0);
      // Added directly, because SETATTRIBUTE would drop the quotes. The edit and the notices,
      // which SETATTRIBUTE would raise, are therefore made up for at the end through added.
      Attributes.push_back("!comment" + std::to_string(next++) + "=" + s);
      added = true;
      continue;
    }
    // The text between "<!--" and "-->": a ">" or "-" of the text itself
    // stays.
    const std::string whole = s;
    s.erase(0, 4);
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, "-->") == 0) s.resize(s.size() - 3);
    s = TRIMCR(s);
    if (s.empty()) continue;
    if (startsWith(s, "<!")) {
      // A text that begins like a declaration would be taken for one: the
      // comment is kept whole, as it was written, and so written back.
      if (!Attributes) Attributes.Reserve(0, 0);
      Attributes.push_back("!comment" + std::to_string(next++) + "=" + whole);
      added = true;
      continue;
    }
    // Takes the normal way and raises its own notices, so added stays as it is.
    SETATTRIBUTE("!comment" + std::to_string(next++), s);
  }
  if (added) {
    MARKEDITED();
    NOTIFYDATACHANGE();
    UPDATEMODIFIED(std::string(), true);
  }
}

static std::string prologLine(const std::string& stored) {
  // A declaration, or a comment whose text begins with "<!", is kept whole
  // and begins with "<!"; any other comment is kept as its text, which
  // never does.
  if (startsWith(stored, "<!")) return stored;
  // No "-->" inside ends the comment early.
  std::string text = TRIMCR(stored);
  // The replacement has four characters, so the search goes on behind it: "a-->b" becomes "a--
  // >b".
  for (size_t at = text.find("-->"); at != std::string::npos; at = text.find("-->", at + 4))
    text.replace(at, 3, "-- >");
  return "<!-- " + text + " -->";
}

std::vector<std::string> TXMLNode::XMLPROLOGLINES() const {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < ATTRIBUTECOUNT(); ++i) {
    const std::string value = ATTRIBUTEVALUE(i);
    if (!startsWith(ATTRIBUTENAME(i), "!comment") || value.empty()) continue;
    lines.push_back(prologLine(value));
  }
  return lines;
}

std::string TXMLNode::GETXMLCOMMENT() const {
  std::string text;
  for (const std::string& line : XMLPROLOGLINES()) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// ============================================================ change, stamps, trash

void TXMLNode::MARKEDITED() {
  if (xmlblocks::tReadingEdits > 0) return;
  // Tells each node on the way up that has editCounted_ set. A node that is its own parent ends
  // the loop.
  for (TXMLNode* node = this; node; node = node->Parent == node ? nullptr : node->Parent) {
    if (node->editCounted_) node->ONEDITED();
    // Edits inside a transient subtree do not count for the nodes above it.
    if (ISTRANSIENTNAME(node->Name)) return;
  }
}

void TXMLNode::CHANGE() {
  if (XMLNOTIFYCHANGE > 0 || tNoticeHolds > 0) return;
  TXMLNode* node = this;
  while (node->Parent && node->Parent != node) node = node->Parent;
  // Only the topmost node is told; it gets itself as the argument, not the node that changed.
  node->EVENTDATACHANGE();
}

bool TXMLNode::NOTIFYSTRUCTURECHANGE() {
  if (tNoticeHolds > 0) return true;
  // The handle registry tells whether a node outlived its handler.
  uint64_t self = 0;
  for (TXMLNode* node = this; node; node = node->Parent == node ? nullptr : node->Parent) {
    node->CHANGE();
    if (!node->OnStructureChange) continue;
    // The handle is taken before the first handler runs, since afterwards this node may be gone.
    // If no handler is found, self stays 0 and the node is known to live.
    if (self == 0) self = Handle();
    const uint64_t here = node->Handle();
    node->OnStructureChange(node);
    // Freed: its subtree, this node among it, went with it.
    if (!TObject::FromHandle(here)) break;
  }
  return self == 0 || TObject::FromHandle(self) != nullptr;
}

void TXMLNode::SETTRACKMODIFIED(bool on) {
  TrackModified = on;
  // A node keeping its markup unread gives its setting to its children
  // when it reads them.
  for (TXMLNode* child : FList) child->SETTRACKMODIFIED(on);
}

void TXMLNode::UPDATEMODIFIED(std::string stamp, bool upward) {
  if (ISTRANSIENTNAME(Name)) return;
  // Ends at the first node that does not track changes, so ancestors above it are not stamped even
  // if they do.
  for (TXMLNode* node = this; node && node->TrackModified; node = node->Parent) {
    // A transient ancestor is passed over: it is never written, so never
    // stamped.
    if (!ISTRANSIENTNAME(node->Name)) {
      // Taken once and reused, so the nodes of one climb get the same stamp.
      if (stamp.empty()) stamp = XMLTIMESTAMPNOW();
      node->SETATTRIBUTE("tm", stamp);
    }
    if (!upward) break;
  }
}

std::string TXMLNode::GETTIMESTAMP() const { return GETATTRIBUTE("tm"); }

void TXMLNode::SETTIMESTAMP(const std::string& text) {
  SETATTRIBUTE("tm", text == "now" ? XMLTIMESTAMPNOW() : text);
}

void TXMLNode::SETDATETIMESTAMP(TDateTime value) { SETTIMESTAMP(YYYYMMDDHHMMSS("", value)); }

TDateTime TXMLNode::GETDATETIMESTAMP() const { return YMD2DATETIME(GETTIMESTAMP(), 0); }

int32_t TXMLNode::COMPARETIMESTAMP(const TXMLNode* other) const {
  const std::string mine = GETTIMESTAMP();
  const std::string theirs = other ? other->GETTIMESTAMP() : std::string();
  // Stamps compare as text, which for 14 digits from year to second is also the order in time. A
  // node without a stamp, or a null other, counts as the earliest.
  return mine == theirs ? 0 : compareBytes(mine, theirs);
}

void TXMLNode::SENDTOTRASH(bool stamp) {
  CLEARDATA(false);
  // Set after the clearing, which removes the attributes as well.
  if (stamp) SETATTRIBUTE("tm", XMLTIMESTAMPNOW());
  SETATTRIBUTE("trash", "1");
}

bool TXMLNode::ISTRASH() const { return GETATTRIBUTE("trash") == "1"; }

void TXMLNode::UNTRASH() { DELETEATTRIBUTE("trash"); }

std::string XMLTIMESTAMPNOW() { return YYYYMMDDHHMMSS("", NOW()); }

TDateTime XMLTIMESTAMP2DATETIME(std::string_view text, TDateTime def) {
  if (text.size() != 14) return def;
  if (!std::all_of(text.begin(), text.end(), isDigit)) return def;
  auto field = [&](size_t at, size_t len) {
    int32_t v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  TDateTime result = 0;
  // The digits are cut by position: "20240131120000" gives 2024, 1, 31, 12, 0 and 0. A date that
  // cannot be encoded gives the default.
  if (!TRYENCODEDATETIME(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2),
                         field(12, 2), 0, result))
    return def;
  return result;
}

// ---- other

TXMLNode* TXMLNode::GETOBJNODE() const { return dynamic_cast<TXMLNode*>(Obj); }

TMemoryStream* TXMLNode::GETMEMORYSTREAM() const { return dynamic_cast<TMemoryStream*>(Obj); }

// ============================================================ sort orders

std::string GETDIGITORDERSTRING(std::string_view text, int32_t width) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (!isDigit(text[i])) {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && isDigit(text[j])) ++j;
    const size_t run = j - i;
    // Pads a run of digits with zeros so that text order becomes number order: with width 4,
    // "a12b" becomes "a0012b". A longer run stays as it is.
    if (width > 0 && run < static_cast<size_t>(width))
      out.append(static_cast<size_t>(width) - run, '0');
    out.append(text.substr(i, run));
    i = j;
  }
  return out;
}

namespace {

// With runs padded to 12 digits "item2" sorts before "item10". The leading space is the same in
// all keys and does not affect their order.
std::string naturalKey(const std::string& name) { return GETDIGITORDERSTRING(" " + name, 12); }

std::string stempKey(const TXMLNode* node, bool digitOrder) {
  return digitOrder ? GETDIGITORDERSTRING(node->STemp, 10) : node->STemp;
}

int32_t compareTags(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// One field of a SORTBYFIELD list.
struct FieldRule {
  enum Kind { Attribute, NameField, TagField, Ignored, ValueOrAttribute } kind;
  bool descending;
  std::string key;
};

std::vector<FieldRule> parseFields(const std::string& fieldList) {
  std::vector<FieldRule> rules;
  for (const std::string& entry : splitCommaText(fieldList)) {
    std::string t = TRIMCR(entry);
    if (t.empty()) continue;
    // The sign comes before the kind of field: "-@size,[NAME]" sorts by the attribute size
    // descending, then by name. A name in brackets other than these two becomes a rule that is
    // passed over.
    const bool descending = t[0] == '-';
    if (descending) t.erase(0, 1);
    if (t.empty()) continue;
    if (t[0] == '@')
      rules.push_back({FieldRule::Attribute, descending, t.substr(1)});
    else if (t == "[NAME]")
      rules.push_back({FieldRule::NameField, descending, {}});
    else if (t == "[TAG]")
      rules.push_back({FieldRule::TagField, descending, {}});
    else if (t.front() == '[' && t.back() == ']')
      rules.push_back({FieldRule::Ignored, descending, {}});
    else
      rules.push_back({FieldRule::ValueOrAttribute, descending, t});
  }
  return rules;
}

// An optional sign, then digits only; at least one character in all.
bool isFieldInteger(std::string_view text) {
  if (text.empty()) return false;
  const size_t start = text[0] == '+' || text[0] == '-' ? 1 : 0;
  // A sign alone passes this test too; fieldInteger gives 0 where the conversion fails.
  return std::all_of(text.begin() + static_cast<ptrdiff_t>(start), text.end(), isDigit);
}

int32_t fieldInteger(std::string_view text) {
  int32_t value = 0;
  return TRYSTRTOINT32(text, value) ? value : 0;
}

int32_t compareFields(const TXMLNode* a, const TXMLNode* b, const std::vector<FieldRule>& rules,
                      int32_t positionA, int32_t positionB) {
  for (const FieldRule& rule : rules) {
    int32_t r = 0;
    switch (rule.kind) {
      case FieldRule::Ignored:
        continue;
      case FieldRule::NameField:
        r = compareBytes(a->Name, b->Name);
        break;
      case FieldRule::TagField:
        r = compareTags(a->Tag, b->Tag);
        break;
      case FieldRule::Attribute:
      case FieldRule::ValueOrAttribute: {
        // Reading a field never changes the node.
        const std::string va = rule.kind == FieldRule::Attribute
                                   ? a->GETATTRIBUTE(rule.key)
                                   : const_cast<TXMLNode*>(a)->VALORATTR(rule.key);
        const std::string vb = rule.kind == FieldRule::Attribute
                                   ? b->GETATTRIBUTE(rule.key)
                                   : const_cast<TXMLNode*>(b)->VALORATTR(rule.key);
        // Equal texts leave the decision to the next rule.
        if (va == vb) continue;
        // Numbers compare by value only if both sides are numbers, so "9" comes before "10".
        // Values such as "7" and "07" tie and leave it to the next rule.
        if (isFieldInteger(va) && isFieldInteger(vb))
          r = compareTags(fieldInteger(va), fieldInteger(vb));
        else
          r = compareBytes(va, vb);
        break;
      }
    }
    if (rule.descending) r = -r;
    if (r != 0) return r;
  }
  // Reached when the rules find no difference. It is outside the reversal, so ties keep their
  // order under descending rules too.
  return positionA - positionB;
}

// Sorts the list stably by cmp(a, b, position of a, position of b), the
// positions being those before the sort.
template <class Compare>
void sortChildren(std::vector<TXMLNode*>& list, Compare cmp) {
  // Carries the place before the sort, which the list itself no longer shows while it is
  // reordered.
  struct Item {
    TXMLNode* node;
    int32_t position;
  };
  std::vector<Item> items;
  items.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) items.push_back({list[i], static_cast<int32_t>(i)});
  std::stable_sort(items.begin(), items.end(), [&](const Item& x, const Item& y) {
    return cmp(x.node, y.node, x.position, y.position) < 0;
  });
  for (size_t i = 0; i < items.size(); ++i) list[i] = items[i].node;
}

// Sorts by a text key made once per child; descending exchanges the sides.
template <class MakeKey, class CompareKeys>
void sortByKey(std::vector<TXMLNode*>& list, MakeKey makeKey, CompareKeys compareKeys,
               bool descending) {
  struct Item {
    TXMLNode* node;
    std::string key;
  };
  std::vector<Item> items;
  items.reserve(list.size());
  for (TXMLNode* node : list) items.push_back({node, makeKey(node)});
  std::stable_sort(items.begin(), items.end(), [&](const Item& x, const Item& y) {
    // Exchanging the sides, rather than reversing the result, keeps children with equal keys in
    // their old order when descending.
    return (descending ? compareKeys(y.key, x.key) : compareKeys(x.key, y.key)) < 0;
  });
  for (size_t i = 0; i < items.size(); ++i) list[i] = items[i].node;
}

int32_t compareLocale(const std::string& a, const std::string& b) {
  return platform::CompareLocale(a, b);
}

}  // namespace

int32_t COMPAREXMLNODENAME(const TXMLNode* a, const TXMLNode* b) {
  return compareBytes(a->Name, b->Name);
}

int32_t COMPAREXMLNODETAG(const TXMLNode* a, const TXMLNode* b) {
  // Equal tags are ordered by position, found by a search in the parent's list on each call.
  // SORTBYTAG gets the positions handed in instead.
  if (a->Tag == b->Tag) return a->MYINDEX() - b->MYINDEX();
  return compareTags(a->Tag, b->Tag);
}

int32_t COMPAREXMLNODETAGDESC(const TXMLNode* a, const TXMLNode* b) {
  // With the sides exchanged, ties are turned round as well: of two equal tags the later child
  // comes first.
  return COMPAREXMLNODETAG(b, a);
}

int32_t COMPAREXMLNODESTEMP(const TXMLNode* a, const TXMLNode* b) {
  return platform::CompareLocale(a->STemp, b->STemp);
}

int32_t COMPAREXMLNODESTEMPDESC(const TXMLNode* a, const TXMLNode* b) {
  return COMPAREXMLNODESTEMP(b, a);
}

int32_t COMPAREXMLNODESTEMPDIGITORDER(const TXMLNode* a, const TXMLNode* b) {
  return platform::CompareLocale(stempKey(a, true), stempKey(b, true));
}

int32_t COMPAREXMLNODESTEMPDESCDIGITORDER(const TXMLNode* a, const TXMLNode* b) {
  return -COMPAREXMLNODESTEMPDIGITORDER(a, b);
}

int32_t COMPAREXMLNODEFIELD(const TXMLNode* a, const TXMLNode* b, const std::string& fieldList) {
  // Parses the list and searches for both positions on each call; SORTBYFIELD does this work once
  // for the whole sort.
  return compareFields(a, b, parseFields(fieldList), a->MYINDEX(), b->MYINDEX());
}

void TXMLNodeList::SORTBYNAME(bool natural, bool recursive, bool reverse) {
  if (kept_) readKept();
  // Kept for comparison, so that ORDERCHANGED is raised only if the order really differs.
  const std::vector<TXMLNode*> before = FList;
  if (natural)
    sortByKey(
        FList, [](const TXMLNode* n) { return naturalKey(n->Name); }, compareBytes, false);
  else
    sortByKey(
        FList, [](const TXMLNode* n) { return n->Name; }, compareBytes, false);
  // Turns the whole list round, so children with equal names change places too.
  if (reverse) std::reverse(FList.begin(), FList.end());
  if (FList != before) ORDERCHANGED();
  if (recursive)
    for (TXMLNode* child : FList) child->SORTBYNAME(natural, true, false);
}

void TXMLNodeList::SORTBYTAG() {
  if (kept_) readKept();
  const std::vector<TXMLNode*> before = FList;
  sortChildren(FList, [](const TXMLNode* a, const TXMLNode* b, int32_t pa, int32_t pb) {
    return a->Tag == b->Tag ? pa - pb : compareTags(a->Tag, b->Tag);
  });
  if (FList != before) ORDERCHANGED();
}

void TXMLNodeList::SORTBYTAGDESC() {
  if (kept_) readKept();
  const std::vector<TXMLNode*> before = FList;
  sortChildren(FList, [](const TXMLNode* a, const TXMLNode* b, int32_t pa, int32_t pb) {
    // The positions are exchanged along with the tags, so the result is the exact mirror of
    // SORTBYTAG, equal tags included.
    return a->Tag == b->Tag ? pb - pa : compareTags(b->Tag, a->Tag);
  });
  if (FList != before) ORDERCHANGED();
}

void TXMLNodeList::SORTBYFIELD(const std::string& fieldList) {
  if (kept_) readKept();
  if (FList.size() < 2) return;
  const std::vector<TXMLNode*> before = FList;
  // Parsed once here and shared by the comparisons.
  const std::vector<FieldRule> rules = parseFields(fieldList);
  sortChildren(FList, [&](const TXMLNode* a, const TXMLNode* b, int32_t pa, int32_t pb) {
    return compareFields(a, b, rules, pa, pb);
  });
  if (FList != before) ORDERCHANGED();
}

void TXMLNodeList::SORTBYSTEMP(bool digitOrder, bool descending) {
  if (kept_) readKept();
  // An ascending stable sort would leave such a list unchanged. The check covers the ascending
  // order only, so a descending sort goes through in full.
  if (!descending && ISSORTEDBYSTEMP(digitOrder)) return;
  const std::vector<TXMLNode*> before = FList;
  sortByKey(
      FList, [digitOrder](const TXMLNode* n) { return stempKey(n, digitOrder); }, compareLocale,
      descending);
  if (FList != before) ORDERCHANGED();
}

void TXMLNodeList::SORTBYSTEMPDESC(bool digitOrder) { SORTBYSTEMP(digitOrder, true); }

bool TXMLNodeList::ISSORTEDBYSTEMP(bool digitOrder) const {
  if (kept_) readKept();
  // Compares neighbours only, and equal keys count as sorted. Writing the bound as i + 1 keeps an
  // empty list from wrapping below zero.
  for (size_t i = 0; i + 1 < FList.size(); ++i)
    if (compareLocale(stempKey(FList[i], digitOrder), stempKey(FList[i + 1], digitOrder)) > 0)
      return false;
  return true;
}
