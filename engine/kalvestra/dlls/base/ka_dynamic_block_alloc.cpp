#include "ka_dynamic_block_alloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ka_assert.h"
#include "ka_memory.h"
#include "ka_spin_lock.h"

namespace ka_base {
namespace {

// A base block is at least this large, so that thousands of strings share one heap request.
constexpr int kBaseBlockBytes = 262144;
// Remainders below this stay with the block: such slivers would only crowd the free tree.
constexpr int kMinSplitRemainder = 128;
// The largest payload whose block still fits the 32-bit size field.
constexpr int kMaxPayload = (INT32_MAX - KaDynamicBlockAlloc::kHeaderSize) & ~15;
// The heap records this as the source of every base block.
constexpr const char* kBaseBlockSource = "ka_memory_other";

// Payload sizes are multiples of 16 and never 0: a first block of a base block is marked by a
// negative size, which a size of 0 could not carry.
int RoundedPayload(int size) { return std::max(16, (size + 15) & ~15); }

bool ValidRequest(int size) { return size >= 0 && size <= kMaxPayload; }

void GiveBack(KaDynamicBlockAlloc::Block* base) { kaMemFree16(base, kBaseBlockSource, 0); }

}  // namespace

KaDynamicBlockAlloc& KaDynamicBlockAlloc::Get() {
  static KaDynamicBlockAlloc* const instance = new KaDynamicBlockAlloc;
  return *instance;
}

void KaDynamicBlockAlloc::Init() { Get().Open(); }

void KaDynamicBlockAlloc::Shutdown() { Get().Close(); }

KaDynamicBlockAlloc::~KaDynamicBlockAlloc() { Close(); }

void KaDynamicBlockAlloc::Open() {
  KaSpinLockGuard guard(&m_lock);
  m_shutDown = false;
  m_freeTree.Init();
}

void KaDynamicBlockAlloc::Close() {
  Block* released = nullptr;
  {
    KaSpinLockGuard guard(&m_lock);
    m_shutDown = true;
    // Buffers are never freed here: strings may still use them, and their base blocks stay.
    for (Block* block = m_first; block != nullptr;) {
      Block* next = block->next;
      if (block->IsBaseBlock() && block->IsFree() && (next == nullptr || next->IsBaseBlock())) {
        RemoveFree(block);
        Unlink(block);
        block->next = released;
        released = block;
      }
      block = next;
    }
    if (m_first == nullptr) m_freeTree.Clear();
  }
  while (released != nullptr) {
    Block* next = released->next;
    GiveBack(released);
    released = next;
  }
}

KaDynamicBlockAlloc::Block* KaDynamicBlockAlloc::Alloc(int size) {
  if (!ValidRequest(size)) return nullptr;
  const int rounded = RoundedPayload(size);
  {
    KaSpinLockGuard guard(&m_lock);
    if (Block* block = TakeFreeBlock(rounded)) return block;
  }
  const int bytes = std::max(rounded + kHeaderSize, kBaseBlockBytes);
  Block* base = static_cast<Block*>(kaMemAlloc16(static_cast<uint32_t>(bytes), kBaseBlockSource, 0));
  if (base == nullptr) return nullptr;
  base->size = kHeaderSize - bytes;
  base->next = nullptr;
  base->node = nullptr;
  {
    KaSpinLockGuard guard(&m_lock);
    AppendBaseBlock(base);
  }
  if (this == &Get()) {
    // Registered after the heap handed out memory, so it runs before the heap's own release at
    // exit and can still give base blocks back to it.
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit([] { Shutdown(); }); });
  }
  return base;
}

KaDynamicBlockAlloc::Block* KaDynamicBlockAlloc::Resize(Block* block, int size) {
  if (block == nullptr || !ValidRequest(size)) return nullptr;
  const int rounded = RoundedPayload(size);
  {
    KaSpinLockGuard guard(&m_lock);
    if (rounded <= block->PayloadSize() || GrowInPlace(block, rounded)) {
      Split(block, rounded);
      return block;
    }
  }
  Block* moved = Alloc(size);
  if (moved == nullptr) return nullptr;
  memcpy(Payload(moved), Payload(block), static_cast<size_t>(block->PayloadSize()));
  Block* released;
  {
    KaSpinLockGuard guard(&m_lock);
    released = FreeLocked(block);
    Split(moved, rounded);
  }
  if (released != nullptr) GiveBack(released);
  return moved;
}

void KaDynamicBlockAlloc::Free(Block* block) {
  if (block == nullptr) return;
  Block* released;
  {
    KaSpinLockGuard guard(&m_lock);
    released = FreeLocked(block);
  }
  if (released != nullptr) GiveBack(released);
}

KaDynamicBlockAlloc::Block* KaDynamicBlockAlloc::TakeFreeBlock(int roundedSize) {
  Block* block = m_freeTree.FindLowerBound(roundedSize);
  if (block != nullptr) RemoveFree(block);
  return block;
}

void KaDynamicBlockAlloc::AppendBaseBlock(Block* base) {
  base->prev = m_last;
  if (m_last != nullptr) {
    m_last->next = base;
  } else {
    m_first = base;
  }
  m_last = base;
}

bool KaDynamicBlockAlloc::GrowInPlace(Block* block, int roundedSize) {
  Block* next = block->next;
  if (next == nullptr || !next->IsFree() || next->IsBaseBlock()) return false;
  if (block->PayloadSize() + kHeaderSize + next->PayloadSize() < roundedSize) return false;
  RemoveFree(next);
  Absorb(block, next);
  return true;
}

void KaDynamicBlockAlloc::Split(Block* block, int roundedSize) {
  const int remainder = block->PayloadSize() - kHeaderSize - roundedSize;
  if (remainder < kMinSplitRemainder) return;
  Block* rest = reinterpret_cast<Block*>(Payload(block) + roundedSize);
  rest->size = remainder;
  rest->prev = block;
  rest->next = block->next;
  rest->node = nullptr;
  if (block->next != nullptr) {
    block->next->prev = rest;
  } else {
    m_last = rest;
  }
  block->next = rest;
  block->size = block->IsBaseBlock() ? -roundedSize : roundedSize;
  // The block in front of the rest is in use, so the rest never completes a free base block.
  FreeLocked(rest);
}

KaDynamicBlockAlloc::Block* KaDynamicBlockAlloc::FreeLocked(Block* block) {
  KA_ASSERT(block->node == NULL);
  Block* next = block->next;
  if (next != nullptr && next->IsFree() && !next->IsBaseBlock()) {
    RemoveFree(next);
    Absorb(block, next);
  }
  // A first block of a base block has its predecessor in another base block: never merged.
  if (!block->IsBaseBlock() && block->prev->IsFree()) {
    Block* prev = block->prev;
    RemoveFree(prev);
    Absorb(prev, block);
    block = prev;
  }
  if (m_shutDown && block->IsBaseBlock() && (block->next == nullptr || block->next->IsBaseBlock())) {
    Unlink(block);
    return block;
  }
  InsertFree(block);
  return nullptr;
}

void KaDynamicBlockAlloc::Absorb(Block* block, Block* next) {
  const int grown = block->PayloadSize() + kHeaderSize + next->PayloadSize();
  block->size = block->IsBaseBlock() ? -grown : grown;
  Unlink(next);
}

void KaDynamicBlockAlloc::Unlink(Block* block) {
  if (block->prev != nullptr) {
    block->prev->next = block->next;
  } else {
    m_first = block->next;
  }
  if (block->next != nullptr) {
    block->next->prev = block->prev;
  } else {
    m_last = block->prev;
  }
}

void KaDynamicBlockAlloc::InsertFree(Block* block) {
  // Without a tree node (the C run-time heap is exhausted) the block stays marked in use: it is
  // not reused, but nothing else is harmed.
  block->node = m_freeTree.Insert(block, block->PayloadSize());
}

void KaDynamicBlockAlloc::RemoveFree(Block* block) {
  m_freeTree.Remove(block->node);
  block->node = nullptr;
}

}  // namespace ka_base
