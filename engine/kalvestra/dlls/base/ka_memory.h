// The engine's memory API: every engine allocation goes through these calls, which serve it
// from the one global tracked heap (KaHeap, ka_heap.h) so that leaks and double releases can be
// traced back to the file and line that made the request.
//
// Contract:
//  - kaMemAlloc answers a block aligned to 8 bytes, or null for a size of 0, for a size the heap
//    cannot serve (near 4 GiB) or when no memory is left (the failure is logged). kaMemAlloc16
//    answers 16-aligned blocks.
//  - A block is released with the matching call (kaMemFree for kaMemAlloc, kaMemFree16 for
//    kaMemAlloc16); null is ignored by both. A second release of a block is logged and ignored.
//  - file/line name the requesting source place; the text must live as long as the process (the heap
//    keeps the pointer). The macros below fill them in.
//  - The calls are safe from any thread. They work before anything else of the engine exists (the
//    heap is created on the first request) and after the heap is released at process exit: from then
//    on requests are served by the C run-time heap, its blocks are released there, and releases of
//    blocks of the released heap are ignored.
#pragma once
#include <cstdint>

namespace ka_base {

class KaHeap;

// Allocates size bytes (8-aligned); null for 0 or when no memory is left.
void* kaMemAlloc(uint32_t size, const char* file, int line);
// Releases a block from kaMemAlloc; null is ignored.
void kaMemFree(void* p, const char* file, int line);
// Allocates size bytes aligned to 16; null for 0 or when no memory is left.
void* kaMemAlloc16(uint32_t size, const char* file, int line);
// Releases a block from kaMemAlloc16; null is ignored. A pointer that is not a multiple of 16 fails
// the assertion "( ((int)ptr) & 15) == 0".
void kaMemFree16(void* p, const char* file, int line);

// The global heap behind the calls above (created on first use), for its dumps; null once it has
// been released at process exit.
KaHeap* kaGetHeap();

// The state behind the memory API: a heap created on first use, its lock, and the C run-time
// fallback that serves requests once the heap has been released. The process has one (behind the
// free functions above); tests make their own.
class KaMemory {
 public:
  // atExit, when given, is registered to run at process exit as soon as the heap is created; the
  // global instance passes a function that releases it. Constant-initialised, so the global
  // instance works during static initialisation of any other file.
  constexpr explicit KaMemory(void (*atExit)() = nullptr) : m_atExit(atExit) {}

  KaMemory(const KaMemory&) = delete;
  KaMemory& operator=(const KaMemory&) = delete;

  // The memory API on this instance (see the free functions).
  void* Alloc(uint32_t size, const char* file, int line);
  void Free(void* p, const char* file, int line);
  void* Alloc16(uint32_t size, const char* file, int line);
  void Free16(void* p, const char* file, int line);

  // The heap, created on first use; null once released.
  KaHeap* Heap();
  // Destroys the heap (every block in it becomes invalid). Later requests go to the C run-time
  // heap. Idempotent.
  void Release();

 private:
  // A block served after the release: a link in m_fallback in front of the caller's 16-aligned bytes.
  struct FallbackBlock;

  void* Allocate(uint32_t size, const char* file, int line, bool aligned);
  void FreeBlock(void* p, const char* file, int line, bool aligned);
  KaHeap* HeapLocked();
  void* FallbackAlloc(uint32_t size);
  FallbackBlock* TakeFallback(void* p);

  volatile int32_t m_lock = 0;
  KaHeap* m_heap = nullptr;
  bool m_released = false;
  void (*m_atExit)();
  FallbackBlock* m_fallback = nullptr;
};

}  // namespace ka_base

#define KA_MALLOC(size) ::ka_base::kaMemAlloc((size), __FILE__, __LINE__)
#define KA_FREE(p) ::ka_base::kaMemFree((p), __FILE__, __LINE__)
#define KA_MALLOC16(size) ::ka_base::kaMemAlloc16((size), __FILE__, __LINE__)
#define KA_FREE16(p) ::ka_base::kaMemFree16((p), __FILE__, __LINE__)
