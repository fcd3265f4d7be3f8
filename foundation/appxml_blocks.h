#pragma once

// The memory of the nodes, for the node tree and its reader only: each
// thread cuts nodes (and the memory that lives with them) from a block of
// 64 KB; a block goes back once all its nodes are freed, on any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/appxml.h"

namespace xmlblocks {

// Above 0 while the reader builds a tree on this thread: the edits of the
// nodes it makes are counted once, for the root, when the read ends.
extern thread_local int32_t tReadingEdits;

// False: every node allocated on its own (the blocks are on in every
// build, the sanitizer builds included, which check their accounting).
constexpr bool kNodeBlocks = true;

// A block of nodes counts its live nodes. While a thread still cuts nodes
// from it, the count holds a large bias instead of the nodes cut so far:
// nodes freed meanwhile (on any thread) take their one off it, and the
// cutting thread settles the count once, when it leaves the block. So
// making a node needs no atomic operation.
struct NodeBlock {
  std::atomic<int64_t> live{0};
};
constexpr size_t kBlockBytes = 64 * 1024;
// In front of every node, the block it lies in (nullptr: a node of its own)
// in the 8 bytes just before it. Nodes of their own and nodes of other
// classes start 16 bytes into their space (any alignment they need); plain
// nodes, whose alignment is 8 and whose size with 8 bytes in front is a
// multiple of 16, only 8.
constexpr size_t kNodeHeader = 16;
constexpr size_t kPlainHeader =
    alignof(TXMLNode) <= 8 && (sizeof(TXMLNode) + 8) % 16 == 0 ? 8 : kNodeHeader;
constexpr size_t kPlainNeed = (sizeof(TXMLNode) + kPlainHeader + 15) & ~size_t(15);
constexpr size_t kBlockStart = (sizeof(NodeBlock) + 15) & ~size_t(15);
constexpr int64_t kCutterBias = int64_t(1) << 40;  // far more than a block's nodes

// The block a thread cuts from. It has no destructor, so that the reader
// reaches it without a call; the thread's end leaves the block all the same
// (see takeBlock).
struct BlockCursor {
  NodeBlock* block = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  int64_t cut = 0;  // nodes cut from block
  // Swaps the bias for the nodes cut; the block goes when none is left.
  void leave();
};
extern constinit thread_local BlockCursor tCursor;

// Leaves the cursor's block and takes a fresh one.
void takeBlock(BlockCursor& c);

// need bytes (a multiple of 16) cut from the thread's block, a new block
// when it has too little left; the answer lies header bytes into them, with
// the block in the 8 bytes in front of it.
__attribute__((always_inline)) inline char* cutFromBlock(size_t need, size_t header) {
  BlockCursor& c = tCursor;
  if (!c.block || static_cast<size_t>(c.end - c.next) < need) takeBlock(c);
  char* p = c.next + header;
  c.next += need;
  *reinterpret_cast<NodeBlock**>(p - 8) = c.block;
  ++c.cut;
  return p;
}

// The memory of one plain node, as TXMLNode::operator new gives it; the
// node is made in it with placement new and freed with delete as any other.
__attribute__((always_inline)) inline void* plainNodeMemory() {
  return cutFromBlock(kPlainNeed, kPlainHeader);
}

}  // namespace xmlblocks
