// KaDynamicBlockAlloc: the best-fit allocator of variable-size buffers behind the engine's strings.
//
// Buffers are carved from base blocks of at least 256 KB taken from the heap (kaMemAlloc16). Every
// block, in use or free, has a header followed by its payload; the free blocks sit in a B-tree keyed
// by payload size, so a request takes the smallest free block that fits with one search. Neighbouring
// free blocks of one base block always merge, so a base block whose buffers are all free is one free
// block again.
//
// Strings use it like this: Alloc(capacity), then Resize(block, capacity) to split off what they do
// not need, Payload(block) as their characters, and Free(FromPayload(characters)) to give it back.
//
// Requests and releases work at any time, before Init and after Shutdown too, because strings in
// static objects outlive the base. Shutdown gives wholly free base blocks back to the heap but keeps
// every base block that still holds a buffer in use; such a buffer stays valid, and once the last
// buffer of its base block is freed the base block goes back to the heap.
//
// Thread safety: the UI thread and the update thread both use strings, so Alloc, Resize, Free, Init
// and Shutdown each take the allocator's spin lock. The lock is almost never contended, which keeps
// it cheap. The heap is called outside the lock, so a heap that logs (and so builds strings) cannot
// deadlock against it.
#pragma once
#include <cstdint>

#include "kac_btree.h"

namespace ka_base {

class KaDynamicBlockAlloc {
 public:
  // A block header; the payload follows it directly, 16-byte aligned.
  struct Block {
    // Payload size in bytes, a multiple of 16. Negative for the first block of a base block (the
    // payload size is then its absolute value), so such a block is never merged into the block in
    // front of it, which lies in another base block.
    int32_t size;
    Block* prev;  // neighbours in the block list
    Block* next;
    kac_btree<Block>::Node* node;  // the tree leaf while the block is free, else null

    bool IsBaseBlock() const { return size < 0; }
    bool IsFree() const { return node != nullptr; }
    int PayloadSize() const { return size < 0 ? -size : size; }
  };

  // Bytes of header in front of every payload.
  static constexpr int kHeaderSize = static_cast<int>(sizeof(Block));
  static_assert(kHeaderSize % 16 == 0, "payloads must stay 16-byte aligned");

  // The one instance the engine uses. It is never destroyed: releases may arrive from static
  // destructors after every other part of the base has gone; a process-exit hook shuts it down.
  static KaDynamicBlockAlloc& Get();
  // The base's start-up: creates the free tree's root.
  static void Init();
  // The base's shut-down: gives every wholly free base block back to the heap (see above).
  static void Shutdown();

  // An allocator of its own (tests); the engine uses Get(). Every buffer must be freed before the
  // allocator is destroyed.
  KaDynamicBlockAlloc() = default;
  ~KaDynamicBlockAlloc();
  KaDynamicBlockAlloc(const KaDynamicBlockAlloc&) = delete;
  KaDynamicBlockAlloc& operator=(const KaDynamicBlockAlloc&) = delete;

  // A block of at least size payload bytes, possibly much larger: the smallest free block that fits,
  // or a whole new base block. Null when the heap has no memory or size is negative or too large.
  Block* Alloc(int size);
  // A block holding at least size payload bytes with the old payload's bytes (as many as fit);
  // splits off what is more than needed when that is at least 128 bytes. Grows in place into a free
  // block right behind, else moves; a block that moves is freed. Null when no memory can be had:
  // the old block is then untouched and still owned by the caller. A null block answers null.
  Block* Resize(Block* block, int size);
  // Gives a block back, merging it with free neighbours. Null is ignored.
  void Free(Block* block);

  // Instance forms of Init and Shutdown.
  void Open();
  void Close();

  // The payload, kHeaderSize bytes into the block, and back.
  static char* Payload(Block* block) { return reinterpret_cast<char*>(block) + kHeaderSize; }
  static Block* FromPayload(char* payload) { return reinterpret_cast<Block*>(payload - kHeaderSize); }

  // The list of every block, in address order within a base block and base blocks in the order they
  // were taken (for inspection; not locked).
  const Block* FirstBlock() const { return m_first; }
  const Block* LastBlock() const { return m_last; }

 private:
  Block* TakeFreeBlock(int roundedSize);
  void AppendBaseBlock(Block* base);
  bool GrowInPlace(Block* block, int roundedSize);
  void Split(Block* block, int roundedSize);
  Block* FreeLocked(Block* block);
  void Absorb(Block* block, Block* next);
  void Unlink(Block* block);
  void InsertFree(Block* block);
  void RemoveFree(Block* block);

  Block* m_first = nullptr;
  Block* m_last = nullptr;
  kac_btree<Block> m_freeTree;
  bool m_shutDown = false;  // between Close and Open: wholly free base blocks go back at once
  volatile int32_t m_lock = 0;
};

}  // namespace ka_base
