#include "ka_memory.h"

#include <cstdlib>
#include <new>

#include "ka_assert.h"
#include "ka_heap.h"
#include "ka_log.h"
#include "ka_spin_lock.h"

namespace ka_base {

// 16 bytes on 16-byte alignment: the caller's bytes behind it are 16-aligned.
struct alignas(16) KaMemory::FallbackBlock {
  FallbackBlock* next;
  FallbackBlock* prev;
};

namespace {

void ReleaseGlobalMemory();
// Constant-initialised: allocations made during static initialisation, before this file's own
// initialisers could run, find it ready.
constinit KaMemory g_memory(&ReleaseGlobalMemory);
void ReleaseGlobalMemory() { g_memory.Release(); }

// The largest caller size: the heap adds its header to it, which must neither wrap nor overflow.
constexpr uint32_t kMaxSize = KaHeap::kMaxRequest - sizeof(KaHeap::BlockHeader);

}  // namespace

void* kaMemAlloc(uint32_t size, const char* file, int line) { return g_memory.Alloc(size, file, line); }
void kaMemFree(void* p, const char* file, int line) { g_memory.Free(p, file, line); }
void* kaMemAlloc16(uint32_t size, const char* file, int line) { return g_memory.Alloc16(size, file, line); }
void kaMemFree16(void* p, const char* file, int line) { g_memory.Free16(p, file, line); }
KaHeap* kaGetHeap() { return g_memory.Heap(); }

void* KaMemory::Alloc(uint32_t size, const char* file, int line) { return Allocate(size, file, line, false); }

void KaMemory::Free(void* p, const char* file, int line) { FreeBlock(p, file, line, false); }

void* KaMemory::Alloc16(uint32_t size, const char* file, int line) {
  void* mem = Allocate(size, file, line, true);
  if (reinterpret_cast<uintptr_t>(mem) & 15) kaAssertReport("( ((int)mem) & 15) == 0", __FILE__, __LINE__);
  return mem;
}

void KaMemory::Free16(void* p, const char* file, int line) {
  if (reinterpret_cast<uintptr_t>(p) & 15) kaAssertReport("( ((int)ptr) & 15) == 0", __FILE__, __LINE__);
  FreeBlock(p, file, line, true);
}

KaHeap* KaMemory::Heap() {
  KaHeapLockGuard guard(&m_lock);
  return HeapLocked();
}

void KaMemory::Release() {
  KaHeapLockGuard guard(&m_lock);
  if (m_released) return;
  m_released = true;
  if (m_heap) {
    m_heap->~KaHeap();
    std::free(m_heap);
    m_heap = nullptr;
  }
}

void* KaMemory::Allocate(uint32_t size, const char* file, int line, bool aligned) {
  if (size == 0) return nullptr;
  if (size > kMaxSize) {
    // Refused before anything is added to it.
    KaLog::Error(GetEngineLog(), "malloc failure for %u", size);
    return nullptr;
  }
  {
    KaHeapLockGuard guard(&m_lock);
    if (!m_released) {
      KaHeap* heap = HeapLocked();
      return heap ? heap->AllocTracked(size, file, line, aligned) : nullptr;
    }
  }
  return FallbackAlloc(size);
}

void KaMemory::FreeBlock(void* p, const char* file, int line, bool aligned) {
  if (!p) return;
  FallbackBlock* fallback;
  {
    KaHeapLockGuard guard(&m_lock);
    if (!m_released) {
      // Without a heap nothing was handed out here, so p is none of ours.
      if (m_heap) m_heap->FreeTracked(p, file, line, aligned);
      return;
    }
    fallback = TakeFallback(p);
  }
  // A block of the released heap went with its pages: only the fallback's own blocks are freed, and
  // anything else is left alone rather than read or handed to the C run-time.
  std::free(fallback);
}

KaHeap* KaMemory::HeapLocked() {
  if (m_heap || m_released) return m_heap;
  // The heap object comes from the C run-time heap, like the heap's pages.
  void* storage = std::malloc(sizeof(KaHeap));
  if (!storage) {
    KaHeap::Report("malloc failure for %u", static_cast<unsigned>(sizeof(KaHeap)));
    return nullptr;
  }
  try {
    m_heap = new (storage) KaHeap(&m_lock);
  } catch (...) {
    std::free(storage);
    throw;
  }
  if (m_atExit) std::atexit(m_atExit);
  return m_heap;
}

void* KaMemory::FallbackAlloc(uint32_t size) {
  // 16-aligned for both kinds of request, so kaMemAlloc16 stays aligned after the release too.
  const size_t bytes = sizeof(FallbackBlock) + ((size_t{size} + 15) & ~size_t{15});
  auto* b = static_cast<FallbackBlock*>(std::aligned_alloc(16, bytes));
  if (!b) {
    KaLog::Error(GetEngineLog(), "malloc failure for %u", size);
    return nullptr;
  }
  KaSpinLockGuard guard(&m_lock);
  b->prev = nullptr;
  b->next = m_fallback;
  if (m_fallback) m_fallback->prev = b;
  m_fallback = b;
  return b + 1;
}

KaMemory::FallbackBlock* KaMemory::TakeFallback(void* p) {
  // Found by comparing addresses only: p may point into the released heap's pages, which must not
  // be read. The list holds only what was asked for after the release, a handful at process exit.
  for (FallbackBlock* b = m_fallback; b; b = b->next) {
    if (static_cast<void*>(b + 1) != p) continue;
    if (b->prev) {
      b->prev->next = b->next;
    } else {
      m_fallback = b->next;
    }
    if (b->next) b->next->prev = b->prev;
    return b;
  }
  return nullptr;
}

}  // namespace ka_base
