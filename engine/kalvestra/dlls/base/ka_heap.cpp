#include "ka_heap.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ka_assert.h"
#include "ka_log.h"
#include "ka_spin_lock.h"

namespace ka_base {

// A page: one C run-time allocation whose header sits at its start; the usable area (data) follows
// the header on an 8-byte boundary. next/prev link it into whichever page list holds it.
struct KaHeap::Page {
  uint8_t* data;
  size_t size;
  Page* next;
  Page* prev;
  uint32_t largestFree;    // medium pages: size of firstFree, or 0 after a block was handed out whole
  MediumBlock* firstFree;  // medium pages: head of the free list
};

// The header of a medium block. size counts the header; prev/next are the neighbours in address
// order, prevFree/nextFree the links in the page's free list. The marker is the header's last byte,
// so it lies just in front of the address handed out.
struct KaHeap::MediumBlock {
  Page* page;
  MediumBlock* prev;
  MediumBlock* next;
  MediumBlock* prevFree;
  MediumBlock* nextFree;
  uint32_t size;
  uint8_t freeBlock;
  uint8_t unused[2];
  uint8_t marker;
};

// The header of a large block at the start of its page's data; the marker is its last byte.
struct KaHeap::LargeHeader {
  Page* page;
  uint8_t unused[7];
  uint8_t marker;
};

// A released small slot holds the link to the next free slot of its class in its first bytes.
struct KaHeap::SmallFreeSlot {
  SmallFreeSlot* next;
};

static_assert(offsetof(KaHeap::MediumBlock, marker) == sizeof(KaHeap::MediumBlock) - 1);
static_assert(offsetof(KaHeap::LargeHeader, marker) == sizeof(KaHeap::LargeHeader) - 1);
static_assert(sizeof(KaHeap::MediumBlock) % 8 == 0 && sizeof(KaHeap::LargeHeader) % 8 == 0,
              "blocks behind the headers must stay 8-aligned");

namespace {

// Room in front of a page's data for its header, with slack to put the data on an 8-byte boundary.
constexpr size_t kPageSlack = sizeof(KaHeap::Page) + 7;
// A fresh small page starts carving here: the 2-byte slot header then puts every slot's block on an
// 8-byte boundary (the data is 8-aligned and every slot is a multiple of 8 long).
constexpr uint32_t kSmallFirstOffset = 6;
// The smallest medium block: a page or a remainder that cannot hold it serves no medium request.
constexpr uint32_t kMediumMinBlock = KaHeap::kMediumFrom + sizeof(KaHeap::MediumBlock);

void* CRuntimeAlloc(size_t bytes) { return std::malloc(bytes); }

constexpr uint32_t RoundUp8(uint32_t n) { return (n + 7) & ~7u; }

uint8_t& MarkerOf(uint8_t* block) { return block[-1]; }

bool IsPrintable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// Error lines found under a heap lock, per thread, until the lock is released. A handful per
// operation at most; further ones are dropped rather than allocating.
struct PendingReports {
  char lines[4][256];
  int count;
};
thread_local PendingReports t_pending;

// The rotating buffers of SourcePath, per thread so that threads never overwrite each other's text.
struct PathBuffers {
  char text[4][1024];
  int next;
};
thread_local PathBuffers t_paths;

// Push and unlink for the page lists that only keep a head.
void PushPage(KaHeap::Page*& head, KaHeap::Page* p) {
  p->prev = nullptr;
  p->next = head;
  if (head) head->prev = p;
  head = p;
}

void UnlinkPage(KaHeap::Page*& head, KaHeap::Page* p) {
  if (p->prev) {
    p->prev->next = p->next;
  } else {
    head = p->next;
  }
  if (p->next) p->next->prev = p->prev;
  p->next = p->prev = nullptr;
}

void UnlinkFreeBlock(KaHeap::Page* p, KaHeap::MediumBlock* e) {
  if (e->prevFree) {
    e->prevFree->nextFree = e->nextFree;
  } else {
    p->firstFree = e->nextFree;
  }
  if (e->nextFree) e->nextFree->prevFree = e->prevFree;
  e->prevFree = e->nextFree = nullptr;
}

void PushFreeBlock(KaHeap::Page* p, KaHeap::MediumBlock* e) {
  e->prevFree = nullptr;
  e->nextFree = p->firstFree;
  if (e->nextFree) {
    KA_ASSERT(!(e->nextFree->prevFree));
    e->nextFree->prevFree = e;
  }
  p->firstFree = e;
}

}  // namespace

const uint32_t KaHeap::kMediumHeaderSize = sizeof(MediumBlock);

KaHeap::KaHeap(volatile int32_t* lockWord, SystemAlloc systemAlloc)
    : m_lockWord(lockWord), m_systemAlloc(systemAlloc ? systemAlloc : CRuntimeAlloc) {
  Page* smallCurPage = TakePage(kPageSize);
  KA_ASSERT(smallCurPage);
  m_smallCurPage = smallCurPage;
  m_smallOffset = kSmallFirstOffset;
}

KaHeap::~KaHeap() {
  ReleasePage(m_smallCurPage);
  ReleasePageList(m_retiredSmallPages);
  ReleasePageList(m_largePages);
  ReleasePageList(m_mediumFirstFreePage);
  ReleasePageList(m_mediumFullPages);
  std::free(m_cachedPage);
  const int pagesAllocated = m_pagesAllocated;
  KA_ASSERT(pagesAllocated == 0);
}

void KaHeap::Report(const char* fmt, ...) {
  PendingReports& pending = t_pending;
  if (pending.count == static_cast<int>(std::size(pending.lines))) return;
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(pending.lines[pending.count++], sizeof(pending.lines[0]), fmt, args);
  va_end(args);
}

void KaHeap::WritePendingReports() {
  PendingReports& pending = t_pending;
  if (pending.count == 0) return;
  // Copied out first: the log may allocate, and that allocation's own guard comes back here.
  PendingReports lines;
  std::memcpy(&lines, &pending, sizeof(lines));
  pending.count = 0;
  for (int i = 0; i < lines.count; ++i) KaLog::Error(GetEngineLog(), "%s", lines.lines[i]);
}

// ---- Pages ----

KaHeap::Page* KaHeap::TakePage(size_t size) {
  Page* p;
  if (m_cachedPage && m_cachedPage->size == size) {
    p = m_cachedPage;
    m_cachedPage = nullptr;
  } else {
    p = static_cast<Page*>(m_systemAlloc(size + kPageSlack));
    if (!p) {
      Report("malloc failure for %u", static_cast<unsigned>(size));
      return nullptr;
    }
  }
  const uintptr_t data = (reinterpret_cast<uintptr_t>(p) + kPageSlack) & ~uintptr_t{7};
  p->data = reinterpret_cast<uint8_t*>(data);
  p->size = size;
  p->next = p->prev = nullptr;
  p->largestFree = 0;
  p->firstFree = nullptr;
  ++m_pagesAllocated;
  return p;
}

void KaHeap::ReleasePage(Page* p) {
  KA_ASSERT(p);
  if (p->size == kPageSize && !m_cachedPage) {
    m_cachedPage = p;
  } else {
    std::free(p);
  }
  --m_pagesAllocated;
}

void KaHeap::ReleasePageList(Page* first) {
  while (first) {
    Page* next = first->next;
    ReleasePage(first);
    first = next;
  }
}

// ---- Block layer ----

void* KaHeap::Allocate(uint32_t n) {
  if (n == 0 || n > kMaxRequest) return nullptr;
  if (n < kMediumFrom) return SmallAllocate(n);
  if (n < kLargeFrom) return MediumAllocate(n);
  return LargeAllocate(n);
}

void KaHeap::Free(void* block) {
  uint8_t* b = static_cast<uint8_t*>(block);
  switch (MarkerOf(b)) {
    case kMarkerSmall:
      SmallFree(b);
      break;
    case kMarkerMedium:
      MediumFree(b);
      break;
    case kMarkerLarge:
      LargeFree(b);
      break;
    default:
      Report("KaHeap::Free: invalid memory block (%s)", "");
  }
}

void* KaHeap::AllocateAligned(uint32_t n) {
  if (n == 0 || n > kMaxRequest) return nullptr;
  // The first 16-byte boundary that leaves room for the pointer in front of it.
  void* raw = m_systemAlloc(size_t{n} + 15 + sizeof(void*));
  if (!raw) {
    Report("malloc failure for %u", n);
    return nullptr;
  }
  uintptr_t block = (reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t{15};
  if (block - reinterpret_cast<uintptr_t>(raw) < sizeof(void*)) block += 16;
  std::memcpy(reinterpret_cast<void*>(block - sizeof(void*)), &raw, sizeof(raw));
  return reinterpret_cast<void*>(block);
}

void KaHeap::FreeAligned(void* block) {
  void* raw;
  std::memcpy(&raw, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(raw));
  std::free(raw);
}

// ---- Small blocks ----

void* KaHeap::SmallAllocate(uint32_t n) {
  // A slot is at least big enough to hold its free-list link once released.
  const uint32_t total = (std::max<uint32_t>(n, sizeof(SmallFreeSlot)) + 9) & ~7u;
  const uint32_t cls = (total - 2) / 8;
  if (SmallFreeSlot* slot = m_smallFree[cls]) {
    m_smallFree[cls] = slot->next;
    uint8_t* b = reinterpret_cast<uint8_t*>(slot);
    MarkerOf(b) = kMarkerSmall;
    return b;
  }
  if (total - 2 >= kPageSize - m_smallOffset) {
    // The new page first: should it fail, the current page stays current.
    Page* page = TakePage(kPageSize);
    if (!page) return nullptr;
    PushPage(m_retiredSmallPages, m_smallCurPage);
    m_smallCurPage = page;
    m_smallOffset = kSmallFirstOffset;
  }
  uint8_t* slot = m_smallCurPage->data + m_smallOffset;
  slot[0] = static_cast<uint8_t>(cls);
  slot[1] = kMarkerSmall;
  m_smallOffset += total;
  return slot + 2;
}

void KaHeap::SmallFree(uint8_t* block) {
  MarkerOf(block) = kMarkerFreed;
  const uint8_t cls = block[-2];
  if (cls >= kSmallClasses) {
    Report("SmallFree: invalid memory block");
    return;
  }
  SmallFreeSlot* slot = new (block) SmallFreeSlot{m_smallFree[cls]};
  m_smallFree[cls] = slot;
}

// ---- Medium blocks ----

KaHeap::Page* KaHeap::NewMediumPage() {
  Page* p = TakePage(kPageSize);
  if (!p) return nullptr;
  if (!m_mediumFirstFreePage) m_mediumLastFreePage = p;
  PushPage(m_mediumFirstFreePage, p);
  MediumBlock* whole = new (p->data) MediumBlock{};
  whole->page = p;
  whole->size = kPageSize;
  whole->freeBlock = 1;
  p->firstFree = whole;
  p->largestFree = kPageSize;
  return p;
}

void KaHeap::UnlinkFreePage(Page* p) {
  if (!p->next) m_mediumLastFreePage = p->prev;
  UnlinkPage(m_mediumFirstFreePage, p);
}

void KaHeap::MoveToFullList(Page* p) {
  UnlinkFreePage(p);
  PushPage(m_mediumFullPages, p);
}

// Makes p the first of the free-page list; the pages in front of it go, in their order, behind the
// former last page, so the search starts where the last request was served.
void KaHeap::RotateFreePagesTo(Page* p) {
  if (p == m_mediumFirstFreePage) return;
  Page* newLast = p->prev;
  m_mediumLastFreePage->next = m_mediumFirstFreePage;
  m_mediumFirstFreePage->prev = m_mediumLastFreePage;
  newLast->next = nullptr;
  p->prev = nullptr;
  m_mediumFirstFreePage = p;
  m_mediumLastFreePage = newLast;
}

void* KaHeap::MediumAllocate(uint32_t n) {
  const uint32_t sizeNeeded = RoundUp8(n) + sizeof(MediumBlock);
  Page* p = m_mediumFirstFreePage;
  while (p && p->largestFree < sizeNeeded) p = p->next;
  if (!p) {
    p = NewMediumPage();
    if (!p) return nullptr;
  }

  MediumBlock* best = p->firstFree;
  KA_ASSERT(best);
  KA_ASSERT(best->size == p->largestFree);
  KA_ASSERT(best->size >= sizeNeeded);

  MediumBlock* taken;
  if (best->size >= sizeNeeded + kMediumMinBlock) {
    // Carved from the end: best keeps its place (and its header) at the front of the free list.
    taken = new (reinterpret_cast<uint8_t*>(best) + best->size - sizeNeeded) MediumBlock{};
    taken->page = p;
    taken->size = sizeNeeded;
    taken->prev = best;
    taken->next = best->next;
    if (best->next) best->next->prev = taken;
    best->next = taken;
    best->size -= sizeNeeded;
    p->largestFree = best->size;
  } else {
    // Handed out whole. The page's other free blocks are not looked at again until a release on the
    // page recomputes largestFree.
    taken = best;
    UnlinkFreeBlock(p, best);
    p->largestFree = 0;
  }
  taken->freeBlock = 0;
  taken->marker = kMarkerMedium;

  if (p->largestFree < kMediumMinBlock) {
    MoveToFullList(p);
  } else {
    RotateFreePagesTo(p);
  }
  return reinterpret_cast<uint8_t*>(taken) + sizeof(MediumBlock);
}

void KaHeap::MediumFree(uint8_t* block) {
  MarkerOf(block) = kMarkerFreed;
  MediumBlock* e = reinterpret_cast<MediumBlock*>(block - sizeof(MediumBlock));
  KA_ASSERT(e->size);
  KA_ASSERT(e->freeBlock == 0);
  Page* p = e->page;
  const bool wasFull = p->largestFree < kMediumMinBlock;

  if (e->prev && e->prev->freeBlock) {
    // Merged into the free predecessor, which keeps its place in the free list.
    MediumBlock* prev = e->prev;
    prev->size += e->size;
    prev->next = e->next;
    if (e->next) e->next->prev = prev;
    e = prev;
  } else {
    PushFreeBlock(p, e);
    p->largestFree = e->size;
    e->freeBlock = 1;
  }

  MediumBlock* next = e->next;
  if (next && next->freeBlock) {
    e->size += next->size;
    e->next = next->next;
    if (next->next) next->next->prev = e;
    if (!next->prevFree) KA_ASSERT(next == p->firstFree);
    UnlinkFreeBlock(p, next);
  }

  // The free list keeps its largest known block first, because allocation only looks there.
  p->largestFree = p->firstFree ? p->firstFree->size : 0;
  if (e->size > p->largestFree) {
    KA_ASSERT(e != p->firstFree);
    UnlinkFreeBlock(p, e);
    PushFreeBlock(p, e);
    p->largestFree = e->size;
  }

  if (wasFull) {
    UnlinkPage(m_mediumFullPages, p);
    p->prev = m_mediumLastFreePage;
    if (m_mediumLastFreePage) {
      m_mediumLastFreePage->next = p;
    } else {
      m_mediumFirstFreePage = p;
    }
    m_mediumLastFreePage = p;
  }
}

KaHeap::MediumPageSummary KaHeap::SummarizeMediumPage(const void* block) const {
  const MediumBlock* owner =
      reinterpret_cast<const MediumBlock*>(static_cast<const uint8_t*>(block) - sizeof(MediumBlock));
  const Page* p = owner->page;
  MediumPageSummary s{p->largestFree, p->firstFree ? p->firstFree->size : 0, 0, 0, true};

  size_t total = 0;
  const MediumBlock* prev = nullptr;
  for (const MediumBlock* b = reinterpret_cast<const MediumBlock*>(p->data); b; b = b->next) {
    ++s.blocks;
    if (b->freeBlock) ++s.freeBlocks;
    total += b->size;
    const bool adjacent = !b->next || reinterpret_cast<const uint8_t*>(b) + b->size ==
                                          reinterpret_cast<const uint8_t*>(b->next);
    if (b->prev != prev || b->page != p || !adjacent || b->size == 0) s.consistent = false;
    if (!s.consistent) break;
    prev = b;
  }
  if (total != p->size) s.consistent = false;

  int listed = 0;
  const MediumBlock* prevFree = nullptr;
  for (const MediumBlock* f = p->firstFree; f && listed <= s.freeBlocks; f = f->nextFree, ++listed) {
    if (!f->freeBlock || f->prevFree != prevFree) s.consistent = false;
    prevFree = f;
  }
  if (listed != s.freeBlocks) s.consistent = false;
  return s;
}

// ---- Large blocks ----

void* KaHeap::LargeAllocate(uint32_t n) {
  // A page that cannot be had answers null like every other class (it has been logged).
  Page* p = TakePage(size_t{n} + sizeof(LargeHeader));
  if (!p) return nullptr;
  LargeHeader* h = new (p->data) LargeHeader{};
  h->page = p;
  h->marker = kMarkerLarge;
  PushPage(m_largePages, p);
  return p->data + sizeof(LargeHeader);
}

void KaHeap::LargeFree(uint8_t* block) {
  MarkerOf(block) = kMarkerFreed;
  LargeHeader* h = reinterpret_cast<LargeHeader*>(block - sizeof(LargeHeader));
  Page* p = h->page;
  UnlinkPage(m_largePages, p);
  ReleasePage(p);
}

// ---- Tracked layer ----

void* KaHeap::AllocTracked(uint32_t size, const char* file, int line, bool aligned) {
  if (size == 0 || size > kMaxRequest - sizeof(BlockHeader)) return nullptr;
  const uint32_t n = size + sizeof(BlockHeader);
  void* mem = aligned ? AllocateAligned(n) : Allocate(n);
  if (!mem) return nullptr;
  BlockHeader* h = new (mem) BlockHeader{};
  // A null file is kept as empty text: the dumps print and compare it.
  h->file = file ? file : "";
  h->line = line;
  h->frame = m_frame;
  h->size = static_cast<int32_t>(size);
  h->older = m_liveHead;
  if (m_liveHead) m_liveHead->newer = h;
  m_liveHead = h;
  ++m_liveCount;
  return h + 1;
}

void KaHeap::FreeTracked(void* p, const char* file, int line, bool aligned) {
  BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
  if (h->size < 0) {
    // Both call stacks are empty texts: the heap records no return addresses.
    Report("memory freed twice, first from %s, now from %s", "", "");
    return;
  }
  if (h->newer) {
    h->newer->older = h->older;
  } else {
    m_liveHead = h->older;
  }
  if (h->older) h->older->newer = h->newer;
  --m_liveCount;

  h->file = file ? file : "";
  h->line = line;
  h->frame = m_frame;
  h->size = -h->size;
  h->newer = h->older = nullptr;
  std::fill(std::begin(h->callStack), std::end(h->callStack), 0u);
  if (aligned) {
    FreeAligned(h);
  } else {
    Free(h);
  }
}

// ---- Source path text ----

namespace {
bool StartsWithDotDotSlash(const char* s) {
  return s[0] == '.' && s[1] == '.' && (s[2] == '/' || s[2] == '\\');
}
}  // namespace

const char* KaHeap::SourcePath(const char* file) {
  // Built left to right: whenever the text so far ends in "/" and the rest starts with "../", that
  // "/../" goes together with the segment in front of it, and the "/" before the segment stays.
  std::string out;
  for (const char* s = file; *s;) {
    if (!out.empty() && out.back() == '/' && StartsWithDotDotSlash(s)) {
      out.pop_back();
      const size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash + 1);
      s += 3;
    } else {
      out.push_back(*s == '\\' ? '/' : *s);
      ++s;
    }
  }
  PathBuffers& paths = t_paths;
  char* text = paths.text[paths.next];
  paths.next = (paths.next + 1) % static_cast<int>(std::size(paths.text));
  const size_t length = std::min(out.size(), sizeof(paths.text[0]) - 1);
  std::memcpy(text, out.data(), length);
  text[length] = '\0';
  return text;
}

// ---- Dumps ----

// What the dumps need of one live block, copied under the lock.
struct KaHeap::LiveRecord {
  const char* file;
  int line;
  int frame;
  int size;
  uint32_t callStack[6];
  char preview[32];  // the first min(size, 31) bytes, printable, terminated
};

// The live list copied into a C run-time buffer, so that the dumps can format (which allocates
// through the memory API) and write files without holding the heap lock while other threads go on
// allocating and releasing.
struct KaHeap::LiveSnapshot {
  LiveSnapshot() = default;
  ~LiveSnapshot() { std::free(records); }
  LiveSnapshot(const LiveSnapshot&) = delete;
  LiveSnapshot& operator=(const LiveSnapshot&) = delete;

  bool Reserve(int newCapacity) {
    std::free(records);
    records = static_cast<LiveRecord*>(std::malloc(sizeof(LiveRecord) * static_cast<size_t>(newCapacity)));
    capacity = records ? newCapacity : 0;
    return records != nullptr;
  }

  LiveRecord* records = nullptr;
  int capacity = 0;
  int count = 0;
  int frame = 0;  // the heap's frame number when the copy was taken
};

bool KaHeap::TakeSnapshot(LiveSnapshot& snapshot) {
  for (;;) {
    int needed;
    {
      KaSpinLockGuard guard(m_lockWord);
      needed = m_liveCount;
      if (needed <= snapshot.capacity) {
        int i = 0;
        for (const BlockHeader* h = m_liveHead; h; h = h->older, ++i) {
          LiveRecord& r = snapshot.records[i];
          r.file = h->file;
          r.line = h->line;
          r.frame = h->frame;
          r.size = h->size;
          std::copy(std::begin(h->callStack), std::end(h->callStack), r.callStack);
          const uint8_t* bytes = reinterpret_cast<const uint8_t*>(h + 1);
          const int length = std::min(h->size, 31);
          for (int k = 0; k < length; ++k) r.preview[k] = IsPrintable(bytes[k]) ? bytes[k] : '_';
          r.preview[length] = '\0';
        }
        snapshot.count = i;
        snapshot.frame = m_frame;
        return true;
      }
    }
    // Grown meanwhile: room for some more, allocated without the lock.
    if (!snapshot.Reserve(needed + needed / 8 + 16)) return false;
  }
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The two closing lines of the plain dump and of the compressed text dump.
void WriteTotals(std::FILE* f, int blocks, int64_t bytes) {
  std::fprintf(f, "%8d total memory blocks allocated\r\n", blocks);
  std::fprintf(f, "%8lld KB memory allocated\r\n", static_cast<long long>(bytes / 1024));
}

// One allocation site of the compressed dump.
struct SiteGroup {
  const char* file;
  std::string path;  // SourcePath of file, kept for sorting and writing
  int line;
  std::array<uint32_t, 6> callStack;
  int64_t bytes;
  int blocks;
};

struct SiteKey {
  std::string_view file;
  int line;
  std::array<uint32_t, 6> callStack;
  bool operator==(const SiteKey&) const = default;
};

struct SiteKeyHash {
  size_t operator()(const SiteKey& k) const {
    size_t h = std::hash<std::string_view>()(k.file) ^ (static_cast<size_t>(k.line) * 0x9E3779B97F4A7C15ull);
    for (uint32_t w : k.callStack) h = h * 31 + w;
    return h;
  }
};

void SortGroups(std::vector<SiteGroup>& groups, int sortMode, int callStackIndex) {
  // A stable sort: groups that compare equal keep their order, as an insertion sort would.
  switch (sortMode) {
    case 0:
      std::stable_sort(groups.begin(), groups.end(),
                       [](const SiteGroup& a, const SiteGroup& b) { return a.bytes > b.bytes; });
      break;
    case 1:
      std::stable_sort(groups.begin(), groups.end(), [](const SiteGroup& a, const SiteGroup& b) {
        const int order = a.path.compare(b.path);
        return order != 0 ? order < 0 : a.line < b.line;
      });
      break;
    case 2:
      std::stable_sort(groups.begin(), groups.end(),
                       [](const SiteGroup& a, const SiteGroup& b) { return a.blocks > b.blocks; });
      break;
    case 3: {
      const size_t word = callStackIndex >= 0 && callStackIndex < 6 ? static_cast<size_t>(callStackIndex) : 0;
      std::stable_sort(groups.begin(), groups.end(), [word](const SiteGroup& a, const SiteGroup& b) {
        return a.callStack[word] < b.callStack[word];
      });
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool KaHeap::Dump(const char* fileName) {
  LiveSnapshot snapshot;
  if (!TakeSnapshot(snapshot)) return false;
  FileHandle f(std::fopen(fileName, "wb"));
  if (!f) return false;
  int64_t bytes = 0;
  for (int i = 0; i < snapshot.count; ++i) {
    const LiveRecord& r = snapshot.records[i];
    // The call stack text is empty: the heap records no return addresses.
    if (r.size < 1024) {
      std::fprintf(f.get(), "size: %7d B: %s, line: %d [%s], call stack: \r\n%s\r\n", r.size,
                   SourcePath(r.file), r.line, r.preview, "");
    } else {
      std::fprintf(f.get(), "size: %6d KB: %s, line: %d [%s], call stack: \r\n%s\r\n", r.size / 1024,
                   SourcePath(r.file), r.line, r.preview, "");
    }
    bytes += r.size;
  }
  WriteTotals(f.get(), snapshot.count, bytes);
  return true;
}

bool KaHeap::DumpCompressed(const char* fileName, int sortMode, int callStackIndex, int lastFrames, bool csv,
                            int minBytes, int maxBytes) {
  LiveSnapshot snapshot;
  if (!TakeSnapshot(snapshot)) return false;

  int blocks = 0;
  int64_t bytes = 0;
  std::vector<SiteGroup> groups;
  std::unordered_map<SiteKey, size_t, SiteKeyHash> index;
  for (int i = 0; i < snapshot.count; ++i) {
    const LiveRecord& r = snapshot.records[i];
    if (lastFrames != 0 && int64_t{r.frame} < int64_t{snapshot.frame} - lastFrames) continue;
    ++blocks;
    bytes += r.size;
    SiteKey key{r.file, r.line, {}};
    std::copy(std::begin(r.callStack), std::end(r.callStack), key.callStack.begin());
    auto [it, isNew] = index.try_emplace(key, groups.size());
    if (isNew) groups.push_back(SiteGroup{r.file, SourcePath(r.file), r.line, key.callStack, 0, 0});
    SiteGroup& g = groups[it->second];
    g.bytes += r.size;
    ++g.blocks;
  }
  // Each new site goes in front of those found before it.
  std::reverse(groups.begin(), groups.end());
  SortGroups(groups, sortMode, callStackIndex);

  FileHandle f(std::fopen(fileName, "wb"));
  if (!f) return false;
  if (csv) std::fputs("size,allocs,file,call stack\r\n", f.get());
  for (const SiteGroup& g : groups) {
    if ((minBytes != 0 && g.bytes < minBytes) || (maxBytes != 0 && g.bytes > maxBytes)) continue;
    if (csv) {
      std::fprintf(f.get(), "%lld,%d,\"%s, line: %d\",\"%s\"\r\n", static_cast<long long>(g.bytes), g.blocks,
                   g.path.c_str(), g.line, "");
    } else {
      std::fprintf(f.get(), "size: %6lld KB, allocs: %5d: %s, line: %d, call stack: \r\n%s\r\n",
                   static_cast<long long>(g.bytes / 1024), g.blocks, g.path.c_str(), g.line, "");
    }
  }
  if (!csv) WriteTotals(f.get(), blocks, bytes);
  return true;
}

}  // namespace ka_base
