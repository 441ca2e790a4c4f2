// KaHeap: the engine's tracked heap. It serves every engine allocation (through the memory API in
// ka_memory.h) from pages taken from the C run-time heap, in three block classes, and keeps a debug
// header in front of every block so that each live block can be traced to the source place that
// asked for it and a second release of a block is caught.
//
// Block classes, by the heap request n (the caller's size plus the debug header):
//  - small  (n below 256): fixed slots of 33 size classes carved from 65512-byte pages; a released
//    slot goes on its class's free list. A slot of class c takes 8c + 8 bytes and offers 8c + 6.
//  - medium (n up to 32767): carved from the end of the largest free block of a 65512-byte page and
//    merged with free neighbours when released.
//  - large  (n of 32768 and more): one page of its own, given back to the C run-time when released.
// Small and medium pages stay with the heap until it is destroyed. One released page of the
// standard size is kept and reused before the C run-time heap is asked again.
//
// The byte in front of every address the block layer hands out marks its class (kMarkerSmall,
// kMarkerMedium, kMarkerLarge) and becomes kMarkerFreed when the block is released; a small block
// also carries its class number in the byte before the marker.
//
// Locking: one spin-lock word (given at construction) guards a heap. The block layer and the tracked
// layer expect the caller to hold it (KaHeapLockGuard); the dumps take it themselves. Nothing under
// the lock allocates through the memory API or logs: error lines found there wait in a per-thread
// list until KaHeapLockGuard has released the lock, and are then written to the engine log.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/spin_lock.h"

namespace ka_base {

class KaHeap {
 public:
  // The debug header in front of every block of the memory API. Its size is a multiple of 16 so
  // that the caller's bytes behind it keep the alignment of the block under it. It asks for no more
  // than pointer alignment itself: heap blocks are only 8-aligned.
  struct BlockHeader {
    const char* file;       // source file of the last allocation or release of the block
    int32_t line;           // line of that caller
    int32_t frame;          // the heap's frame number at that moment
    int32_t size;           // the caller's size while live; its negation once released
    uint32_t callStack[6];  // return addresses of the caller; the heap records none (all 0)
    BlockHeader* newer;     // live list: towards the most recent allocation
    BlockHeader* older;     // live list: towards the oldest allocation
  };
  static_assert(sizeof(BlockHeader) % 16 == 0, "kaMemAlloc16 relies on a header of whole 16-byte units");

  static constexpr uint32_t kPageSize = 65512;
  static constexpr uint32_t kMediumFrom = 256;   // smallest medium request
  static constexpr uint32_t kLargeFrom = 32768;  // smallest large request
  static constexpr int kSmallClasses = 33;
  // The largest heap request served. Larger ones (sizes near 4 GiB included) are refused before any
  // arithmetic on them, so that size + header can never wrap and the header's i32 size stays positive.
  static constexpr uint32_t kMaxRequest = 0x7FFF0000;

  static constexpr uint8_t kMarkerSmall = 0xAA;
  static constexpr uint8_t kMarkerMedium = 0xBB;
  static constexpr uint8_t kMarkerLarge = 0xCC;
  static constexpr uint8_t kMarkerFreed = 0xDD;

  // The in-memory formats of pages and block headers (defined with the code that uses them).
  struct Page;
  struct MediumBlock;
  struct LargeHeader;
  struct SmallFreeSlot;

  // Bytes of a medium block's header; a medium request n takes n rounded up to 8 plus this.
  static const uint32_t kMediumHeaderSize;

  // Where pages and aligned blocks come from: malloc-like, null when no memory is left. Whatever it
  // answers is released with free(). Tests pass one that runs out.
  using SystemAlloc = void* (*)(size_t bytes);

  // Takes the first small page at once; failing to get it fails the assertion "smallCurPage".
  // lockWord guards this heap (see the dumps) and must outlive it. systemAlloc null means malloc.
  explicit KaHeap(volatile int32_t* lockWord, SystemAlloc systemAlloc = nullptr);
  // Gives every page back to the C run-time heap; every block of the heap becomes invalid.
  ~KaHeap();

  KaHeap(const KaHeap&) = delete;
  KaHeap& operator=(const KaHeap&) = delete;

  // ---- Block layer (caller holds the lock) ----

  // A block of n bytes, 8-aligned, of the class that n selects; null for 0, for n above
  // kMaxRequest and when no page can be had (logged as "malloc failure for %u").
  void* Allocate(uint32_t n);
  // Releases a block of Allocate by its marker. An unknown marker logs
  // "KaHeap::Free: invalid memory block (%s)" and frees nothing.
  void Free(void* block);
  // A block of n bytes aligned to 16, taken straight from the C run-time heap (no marker, no
  // pages; a failure is logged like a page's): the address of the C run-time allocation sits in the pointer
  // in front of it.
  void* AllocateAligned(uint32_t n);
  // Releases a block of AllocateAligned.
  static void FreeAligned(void* block);

  // ---- Tracked layer (caller holds the lock) ----

  // size caller bytes behind a filled debug header that heads the live list; aligned selects the
  // 16-aligned path. Null when the block layer has no block (size must be 1..kMaxRequest - header).
  void* AllocTracked(uint32_t size, const char* file, int line, bool aligned);
  // Releases a block of AllocTracked (same aligned flag). A block released before is reported as
  // "memory freed twice, first from %s, now from %s" and left untouched. The header keeps the
  // releasing caller, so that a later second release is reported against this one.
  void FreeTracked(void* p, const char* file, int line, bool aligned);

  // ---- Reports (take the lock themselves; call them without holding it) ----

  // Writes every live block, the most recent first, and two total lines to fileName ("wb").
  // False (nothing written) when the file cannot be opened or no memory is left for the snapshot.
  bool Dump(const char* fileName);
  // Writes the live blocks grouped by allocation site. sortMode: 0 total bytes (largest first),
  // 1 source path and line, 2 number of blocks (most first), 3 the call-stack word at
  // callStackIndex (0..5; other values read word 0); any other mode keeps the grouping order.
  // lastFrames 0 takes every block, else only those of the last lastFrames frames. minBytes and
  // maxBytes (0 = no bound) leave out groups whose total lies outside. csv selects the CSV form.
  bool DumpCompressed(const char* fileName, int sortMode, int callStackIndex, int lastFrames, bool csv,
                      int minBytes, int maxBytes);

  // The source path text of the dumps: "\" becomes "/", and each "/../" goes together with the path
  // segment in front of it ("a/b/../c" -> "a/c"), cut to 1023 characters. The result lives in the
  // next of four rotating buffers of the calling thread, so the last four results stay valid.
  static const char* SourcePath(const char* file);

  // The frame number stamped into blocks; the engine leaves it at 0.
  int Frame() const { return m_frame; }
  void SetFrame(int frame) { m_frame = frame; }

  // ---- Inspection (caller holds the lock) ----

  // Pages handed out and not yet released.
  int PagesAllocated() const { return m_pagesAllocated; }
  // Blocks on the live list.
  int LiveBlocks() const { return m_liveCount; }
  // The state of the medium page that holds block (an address of the block layer), walked in
  // address order and through its free list. consistent is false when the links, the sizes, the
  // free flags or the free list disagree with each other.
  struct MediumPageSummary {
    uint32_t largestFree;
    uint32_t firstFreeSize;  // 0 when the free list is empty
    int blocks;
    int freeBlocks;
    bool consistent;
  };
  MediumPageSummary SummarizeMediumPage(const void* block) const;

  // Keeps an error line for the engine log until the calling thread's KaHeapLockGuard has released
  // the lock (at most four lines wait at a time; more are dropped).
  [[gnu::format(printf, 1, 2)]] static void Report(const char* fmt, ...);
  // Writes the error lines the calling thread collected under a heap lock to the engine log.
  static void WritePendingReports();

 private:
  struct LiveRecord;
  struct LiveSnapshot;

  Page* TakePage(size_t size);
  void ReleasePage(Page* p);
  void ReleasePageList(Page* first);

  void* SmallAllocate(uint32_t n);
  void SmallFree(uint8_t* block);
  void* MediumAllocate(uint32_t n);
  void MediumFree(uint8_t* block);
  void* LargeAllocate(uint32_t n);
  void LargeFree(uint8_t* block);

  Page* NewMediumPage();
  void MoveToFullList(Page* p);
  void RotateFreePagesTo(Page* p);
  void UnlinkFreePage(Page* p);

  bool TakeSnapshot(LiveSnapshot& snapshot);

  SmallFreeSlot* m_smallFree[kSmallClasses] = {};
  Page* m_smallCurPage = nullptr;
  uint32_t m_smallOffset = 0;
  Page* m_retiredSmallPages = nullptr;
  Page* m_mediumFirstFreePage = nullptr;
  Page* m_mediumLastFreePage = nullptr;
  Page* m_mediumFullPages = nullptr;
  Page* m_largePages = nullptr;
  Page* m_cachedPage = nullptr;
  int m_pagesAllocated = 0;

  BlockHeader* m_liveHead = nullptr;  // the most recent live block
  int m_liveCount = 0;
  int m_frame = 0;
  volatile int32_t* m_lockWord;
  SystemAlloc m_systemAlloc;
};

// Holds a heap lock word for one operation. After releasing it, writes the error lines the heap
// collected meanwhile: logging may allocate through the memory API, which needs the lock again.
class KaHeapLockGuard {
 public:
  explicit KaHeapLockGuard(volatile int32_t* lockWord) : m_lockWord(lockWord) {
    platform::SpinAcquire(lockWord);
  }
  ~KaHeapLockGuard() {
    platform::SpinRelease(m_lockWord);
    KaHeap::WritePendingReports();
  }

  KaHeapLockGuard(const KaHeapLockGuard&) = delete;
  KaHeapLockGuard& operator=(const KaHeapLockGuard&) = delete;

 private:
  volatile int32_t* m_lockWord;
};

}  // namespace ka_base
