#include "ka_heap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ka_heap_log_capture.h"
#include "ka_test_file_text.h"

namespace ka_base {
namespace {

constexpr uint32_t kHeader = sizeof(KaHeap::BlockHeader);

uint8_t MarkerOf(const void* block) { return static_cast<const uint8_t*>(block)[-1]; }
uint8_t SmallClassOf(const void* block) { return static_cast<const uint8_t*>(block)[-2]; }
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A C run-time source that can be told to run out.
bool g_outOfMemory = false;
void* FailingAlloc(size_t bytes) { return g_outOfMemory ? nullptr : std::malloc(bytes); }

// A heap of the test's own, with the engine log captured. Operations that may report run under the
// heap's lock, as the memory API runs them, so that the report reaches the log.
class HeapTest : public ::testing::Test {
 protected:
  HeapTest() : heap(&lock, FailingAlloc) {}

  void SetUp() override { g_outOfMemory = false; }
  void TearDown() override { g_outOfMemory = false; }

  void* Allocate(uint32_t n) {
    KaHeapLockGuard guard(&lock);
    return heap.Allocate(n);
  }
  void Free(void* block) {
    KaHeapLockGuard guard(&lock);
    heap.Free(block);
  }
  void* Track(uint32_t size, const char* file = "t.cpp", int line = 1) {
    KaHeapLockGuard guard(&lock);
    return heap.AllocTracked(size, file, line, false);
  }
  void Untrack(void* p, const char* file = "t.cpp", int line = 2) {
    KaHeapLockGuard guard(&lock);
    heap.FreeTracked(p, file, line, false);
  }

  // Named after the running test as well: ctest runs the tests of this file in parallel processes.
  std::string TempPath(const char* name) const {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + test->test_suite_name() + "." + test->name() + "." + name;
  }
  static std::string ReadFile(const std::string& path) { return ReadWholeFile(path); }

  HeapLogCapture log;
  std::vector<std::string>& lines = log.lines();
  volatile int32_t lock = 0;
  KaHeap heap;
};

// ---- Classes ----

TEST_F(HeapTest, RequestSizeSelectsTheClass) {
  struct Case {
    uint32_t n;
    uint8_t marker;
  } cases[] = {{1, KaHeap::kMarkerSmall},      {255, KaHeap::kMarkerSmall},   {256, KaHeap::kMarkerMedium},
               {32767, KaHeap::kMarkerMedium}, {32768, KaHeap::kMarkerLarge}, {200000, KaHeap::kMarkerLarge}};
  for (const Case& c : cases) {
    void* block = Allocate(c.n);
    ASSERT_NE(block, nullptr) << c.n;
    EXPECT_EQ(MarkerOf(block), c.marker) << c.n;
    EXPECT_EQ(Address(block) % 8, 0u) << c.n;
    std::memset(block, 0x5A, c.n);
    Free(block);
    if (c.marker != KaHeap::kMarkerLarge) {
      EXPECT_EQ(MarkerOf(block), KaHeap::kMarkerFreed) << c.n;
    }
  }
  EXPECT_EQ(Allocate(0), nullptr);
  EXPECT_EQ(Allocate(KaHeap::kMaxRequest + 1), nullptr);
  EXPECT_EQ(Allocate(0xFFFFFFFFu), nullptr);
  EXPECT_TRUE(lines.empty());
}

TEST_F(HeapTest, TrackedRequestsCountTheHeader) {
  // The class boundaries apply to the caller's size plus the debug header.
  void* small = Track(255 - kHeader);
  void* medium = Track(256 - kHeader);
  void* lastMedium = Track(32767 - kHeader);
  void* large = Track(32768 - kHeader);
  const auto heapBlock = [](void* p) { return static_cast<uint8_t*>(p) - kHeader; };
  EXPECT_EQ(MarkerOf(heapBlock(small)), KaHeap::kMarkerSmall);
  EXPECT_EQ(SmallClassOf(heapBlock(small)), 32);
  EXPECT_EQ(MarkerOf(heapBlock(medium)), KaHeap::kMarkerMedium);
  EXPECT_EQ(MarkerOf(heapBlock(lastMedium)), KaHeap::kMarkerMedium);
  EXPECT_EQ(MarkerOf(heapBlock(large)), KaHeap::kMarkerLarge);
  for (void* p : {small, medium, lastMedium, large}) Untrack(p);
  EXPECT_EQ(heap.LiveBlocks(), 0);
}

TEST(HeapSmallClasses, EachRequestGetsTheSmallestClassThatHoldsIt) {
  // Class c offers 8c + 6 bytes in a slot of 8c + 8; a 49-byte request takes a 56-byte slot of
  // class 6. The first slot of a page starts 8 bytes into it, the next one slot length further.
  for (uint32_t n = 8; n < 256; ++n) {
    volatile int32_t lock = 0;
    KaHeap heap(&lock);
    uint8_t* a = static_cast<uint8_t*>(heap.Allocate(n));
    uint8_t* b = static_cast<uint8_t*>(heap.Allocate(n));
    const uint32_t cls = (n - 6 + 7) / 8;
    ASSERT_EQ(SmallClassOf(a), cls) << n;
    ASSERT_EQ(static_cast<uint32_t>(b - a), 8 * cls + 8) << n;
    ASSERT_EQ(Address(a) % 8, 0u) << n;
    ASSERT_LE(n, 8 * cls + 6) << n;
  }
  volatile int32_t lock = 0;
  KaHeap heap(&lock);
  uint8_t* a = static_cast<uint8_t*>(heap.Allocate(49));
  EXPECT_EQ(SmallClassOf(a), 6);
  EXPECT_EQ(static_cast<uint8_t*>(heap.Allocate(49)) - a, 56);
  // Requests too small to hold a free-list link once released get the class that can.
  EXPECT_GE(8u * SmallClassOf(heap.Allocate(1)) + 6, sizeof(void*));
}

TEST_F(HeapTest, ReleasedSmallSlotsAreReusedByTheirClass) {
  void* a = Allocate(100);
  void* b = Allocate(100);
  void* other = Allocate(30);
  Free(a);
  Free(b);
  EXPECT_EQ(MarkerOf(a), KaHeap::kMarkerFreed);
  void* otherClass = Allocate(30);  // another class leaves them alone
  EXPECT_NE(otherClass, a);
  EXPECT_NE(otherClass, b);
  EXPECT_EQ(Allocate(100), b);  // the last released comes first
  EXPECT_EQ(Allocate(100), a);
  EXPECT_EQ(MarkerOf(a), KaHeap::kMarkerSmall);
  EXPECT_NE(other, nullptr);
}

TEST_F(HeapTest, SmallPagesAreRetiredWhenASlotNoLongerFits) {
  // 248 slots of 264 bytes fit behind the first 6 bytes of a 65512-byte page.
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 248; ++i) blocks.push_back(static_cast<uint8_t*>(Allocate(255)));
  EXPECT_EQ(heap.PagesAllocated(), 1);
  blocks.push_back(static_cast<uint8_t*>(Allocate(255)));
  EXPECT_EQ(heap.PagesAllocated(), 2);
  for (uint8_t* b : blocks) std::memset(b, 0x11, 255);  // every slot is usable (ASan checks bounds)
  EXPECT_EQ(Address(blocks.back()) % 8, 0u);
}

TEST_F(HeapTest, SmallFreeWithABadClassByteLinksNothing) {
  alignas(8) uint8_t fake[16] = {};
  fake[6] = 40;  // class above 32
  fake[7] = KaHeap::kMarkerSmall;
  Free(fake + 8);
  EXPECT_THAT(lines, ::testing::ElementsAre("SmallFree: invalid memory block"));
  for (int i = 0; i < 40; ++i) EXPECT_NE(Allocate(8 * 31), fake + 8);
}

TEST_F(HeapTest, UnknownMarkersAreReportedAndFreeNothing) {
  for (uint8_t marker : {uint8_t{0x00}, uint8_t{0x12}, KaHeap::kMarkerFreed}) {
    alignas(8) uint8_t fake[16] = {};
    fake[7] = marker;
    Free(fake + 8);
    EXPECT_EQ(fake[7], marker);
  }
  EXPECT_THAT(lines, ::testing::Each(std::string("KaHeap::Free: invalid memory block ()")));
  EXPECT_EQ(lines.size(), 3u);
  // A block released at block level twice has the freed marker: the second release is refused.
  void* block = Allocate(500);
  Free(block);
  Free(block);
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_TRUE(heap.SummarizeMediumPage(block).consistent);
}

// ---- Medium blocks ----

TEST_F(HeapTest, MediumBlocksAreCarvedFromTheEndOfTheFreeBlock) {
  uint8_t* a = static_cast<uint8_t*>(Allocate(1000));
  KaHeap::MediumPageSummary s = heap.SummarizeMediumPage(a);
  const uint32_t need = 1000 + KaHeap::kMediumHeaderSize;
  EXPECT_EQ(s.largestFree, KaHeap::kPageSize - need);
  uint8_t* b = static_cast<uint8_t*>(Allocate(1000));
  EXPECT_EQ(a - b, static_cast<ptrdiff_t>(need));  // the second in front of the first
  s = heap.SummarizeMediumPage(a);
  EXPECT_EQ(s.largestFree, KaHeap::kPageSize - 2 * need);
  EXPECT_EQ(s.firstFreeSize, s.largestFree);
  EXPECT_EQ(s.blocks, 3);
  EXPECT_EQ(s.freeBlocks, 1);
  EXPECT_TRUE(s.consistent);
  // Sizes round up to 8.
  uint8_t* c = static_cast<uint8_t*>(Allocate(1001));
  EXPECT_EQ(b - c, static_cast<ptrdiff_t>(need + 8));
  uint8_t* d = static_cast<uint8_t*>(Allocate(32767));
  std::memset(a, 1, 1000);
  std::memset(d, 2, 32767);
  EXPECT_TRUE(heap.SummarizeMediumPage(d).consistent);
}

TEST_F(HeapTest, AFreeBlockTooSmallToSplitIsHandedOutWhole) {
  const uint32_t h = KaHeap::kMediumHeaderSize;
  const uint32_t minBlock = KaHeap::kMediumFrom + h;
  // Leave a free block of exactly need + minBlock - 8: too small to split for need.
  void* big = Allocate(32000);
  const uint32_t rest = heap.SummarizeMediumPage(big).largestFree;
  const uint32_t need = 2000 + h;
  void* shaper = Allocate(rest - (need + minBlock - 8) - h);
  ASSERT_EQ(heap.SummarizeMediumPage(big).largestFree, need + minBlock - 8);
  EXPECT_EQ(heap.PagesAllocated(), 2);  // the small page and this one

  void* whole = Allocate(2000);
  KaHeap::MediumPageSummary s = heap.SummarizeMediumPage(whole);
  EXPECT_EQ(s.largestFree, 0u);
  EXPECT_EQ(s.freeBlocks, 0);
  EXPECT_TRUE(s.consistent);
  std::memset(whole, 3, need + minBlock - 8 - h);  // it has the whole free block

  // The page has left the search: the next request takes a new page. Two more fill that page so
  // far that a 2000-byte request no longer fits there.
  Allocate(300);
  Allocate(32000);
  void* filler = Allocate(32000);
  EXPECT_EQ(heap.PagesAllocated(), 3);
  EXPECT_LT(heap.SummarizeMediumPage(filler).largestFree, need);

  // A release brings the first page back into the search; its space serves requests again.
  Free(whole);
  s = heap.SummarizeMediumPage(big);
  EXPECT_EQ(s.largestFree, need + minBlock - 8);
  EXPECT_TRUE(s.consistent);
  void* again = Allocate(2000);
  EXPECT_EQ(again, whole);
  Free(shaper);
}

TEST_F(HeapTest, ReleasedMediumBlocksMergeBackIntoOneFreeBlock) {
  // Every release order of four neighbours ends with the page as one free block of the page size,
  // and the page stays consistent after each step.
  std::vector<int> order = {0, 1, 2, 3};
  int orders = 0;
  do {
    void* blocks[4];
    for (int i = 0; i < 4; ++i) blocks[i] = Allocate(600 + 300 * i);
    for (int i : order) {
      Free(blocks[i]);
      ASSERT_TRUE(heap.SummarizeMediumPage(blocks[0]).consistent) << orders;
    }
    const KaHeap::MediumPageSummary s = heap.SummarizeMediumPage(blocks[0]);
    ASSERT_EQ(s.blocks, 1) << orders;
    ASSERT_EQ(s.largestFree, KaHeap::kPageSize) << orders;
    ASSERT_EQ(s.firstFreeSize, KaHeap::kPageSize) << orders;
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 24);
  EXPECT_EQ(heap.PagesAllocated(), 2);  // the one medium page served every round
}

TEST_F(HeapTest, AMergedBlockLargerThanTheFirstFreeMovesToTheFront) {
  // Address order: [free rest][c][b][a]. Releasing a puts it first in the free list; releasing c
  // then merges it into the rest, which is larger than a and so has to become the first again.
  void* a = Allocate(1000);
  void* b = Allocate(1000);
  void* c = Allocate(1000);
  const uint32_t need = 1000 + KaHeap::kMediumHeaderSize;
  const uint32_t rest = KaHeap::kPageSize - 3 * need;
  Free(a);
  Free(c);
  const KaHeap::MediumPageSummary s = heap.SummarizeMediumPage(b);
  EXPECT_EQ(s.largestFree, rest + need);
  EXPECT_EQ(s.firstFreeSize, rest + need);
  EXPECT_EQ(s.freeBlocks, 2);
  EXPECT_TRUE(s.consistent);
  // The merged block serves a request far larger than a, on the same page.
  EXPECT_NE(Allocate(30000), nullptr);
  EXPECT_EQ(heap.PagesAllocated(), 2);
}

TEST_F(HeapTest, MediumPagesStayConsistentUnderMixedUse) {
  std::vector<void*> live;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int step = 0; step < 4000; ++step) {
    if (live.empty() || next() % 3 != 0) {
      const uint32_t n = KaHeap::kMediumFrom + next() % (KaHeap::kLargeFrom - KaHeap::kMediumFrom);
      void* p = Allocate(n);
      ASSERT_NE(p, nullptr);
      std::memset(p, 0x77, n);
      live.push_back(p);
    } else {
      const size_t i = next() % live.size();
      void* p = live[i];
      live[i] = live.back();
      live.pop_back();
      Free(p);
      if (!live.empty()) {
        ASSERT_TRUE(heap.SummarizeMediumPage(live[0]).consistent) << step;
      }
    }
  }
  for (void* p : live) ASSERT_TRUE(heap.SummarizeMediumPage(p).consistent);
}

// ---- Large blocks and failures ----

TEST_F(HeapTest, LargeBlocksHaveAPageEachThatGoesBackOnRelease) {
  void* a = Allocate(40000);
  void* b = Allocate(1 << 20);
  EXPECT_EQ(heap.PagesAllocated(), 3);
  std::memset(a, 1, 40000);
  std::memset(b, 2, 1 << 20);
  Free(a);
  EXPECT_EQ(heap.PagesAllocated(), 2);
  Free(b);
  EXPECT_EQ(heap.PagesAllocated(), 1);
}

TEST_F(HeapTest, NoMemoryAnswersNullAndIsLoggedForEveryClass) {
  void* small = Allocate(100);  // the small page is already there
  g_outOfMemory = true;
  EXPECT_EQ(Allocate(40000), nullptr);  // a large request answers null like the others
  EXPECT_EQ(Allocate(1000), nullptr);
  EXPECT_NE(Allocate(100), nullptr);  // the current small page still serves
  {
    KaHeapLockGuard guard(&lock);
    EXPECT_EQ(heap.AllocateAligned(64), nullptr);
  }
  // The large page and the aligned block carry a few bytes of their own beyond the request.
  EXPECT_THAT(lines, ::testing::ElementsAre(::testing::StartsWith("malloc failure for 400"),
                                            "malloc failure for " + std::to_string(KaHeap::kPageSize),
                                            ::testing::StartsWith("malloc failure for ")));
  g_outOfMemory = false;
  EXPECT_NE(Allocate(40000), nullptr);
  Free(small);
}

TEST_F(HeapTest, ASmallPageThatCannotBeHadKeepsTheCurrentPage) {
  std::vector<void*> blocks;
  for (int i = 0; i < 248; ++i) blocks.push_back(Allocate(255));
  g_outOfMemory = true;
  EXPECT_EQ(Allocate(255), nullptr);
  EXPECT_NE(Allocate(20), nullptr);  // the end of the current page still serves a smaller slot
  g_outOfMemory = false;
  EXPECT_NE(Allocate(255), nullptr);
  EXPECT_EQ(heap.PagesAllocated(), 2);
}

// ---- Tracked blocks ----

TEST_F(HeapTest, TrackedBlocksFormTheLiveListAndKeepTheirCaller) {
  char* a = static_cast<char*>(Track(10, "a.cpp", 11));
  char* b = static_cast<char*>(Track(20, "b.cpp", 22));
  const KaHeap::BlockHeader* hb = reinterpret_cast<KaHeap::BlockHeader*>(b) - 1;
  EXPECT_STREQ(hb->file, "b.cpp");
  EXPECT_EQ(hb->line, 22);
  EXPECT_EQ(hb->size, 20);
  EXPECT_EQ(hb->older, reinterpret_cast<KaHeap::BlockHeader*>(a) - 1);
  EXPECT_EQ(hb->newer, nullptr);
  EXPECT_EQ(heap.LiveBlocks(), 2);
  Untrack(a, "c.cpp", 33);
  EXPECT_EQ(heap.LiveBlocks(), 1);
  EXPECT_EQ(hb->older, nullptr);
  Untrack(b);
  EXPECT_EQ(heap.LiveBlocks(), 0);
}

TEST_F(HeapTest, ASecondReleaseIsLoggedOnceAndChangesNothing) {
  for (uint32_t size : {40u, 3000u}) {
    lines.clear();
    void* keep = Track(size);
    void* p = Track(size, "first.cpp", 5);
    Untrack(p, "release.cpp", 6);
    Untrack(p, "again.cpp", 7);
    EXPECT_THAT(lines, ::testing::ElementsAre("memory freed twice, first from , now from ")) << size;
    const KaHeap::BlockHeader* h = static_cast<KaHeap::BlockHeader*>(p) - 1;
    EXPECT_EQ(h->size, -static_cast<int32_t>(size));
    EXPECT_EQ(h->line, 6);
    EXPECT_EQ(heap.LiveBlocks(), 1);
    // Released once only: two new blocks of that size are two different blocks.
    void* x = Track(size);
    void* y = Track(size);
    EXPECT_NE(x, y);
    if (size > 256) {
      EXPECT_TRUE(heap.SummarizeMediumPage(static_cast<uint8_t*>(x) - kHeader).consistent);
    }
    for (void* q : {keep, x, y}) Untrack(q);
  }
}

TEST_F(HeapTest, AlignedTrackedBlocksAreMultiplesOf16) {
  std::vector<void*> blocks;
  for (uint32_t size = 1; size < 600; size += 7) {
    KaHeapLockGuard guard(&lock);
    void* p = heap.AllocTracked(size, "t.cpp", 1, true);
    ASSERT_EQ(Address(p) % 16, 0u) << size;
    std::memset(p, 9, size);
    blocks.push_back(p);
  }
  EXPECT_EQ(heap.PagesAllocated(), 1);  // aligned blocks never touch the pages
  for (void* p : blocks) {
    KaHeapLockGuard guard(&lock);
    heap.FreeTracked(p, "t.cpp", 2, true);
  }
  EXPECT_EQ(heap.LiveBlocks(), 0);
}

// ---- Source path text ----

TEST(HeapSourcePath, SlashesAndParentSegments) {
  struct Case {
    const char* file;
    const char* path;
  } cases[] = {
      {"a/b/../c", "a/c"},      {"d:\\src\\base\\..\\heap.cpp", "d:/src/heap.cpp"},
      {"a/b/../../c", "c"},     {"a/b/c/../../d/e/../f.cpp", "a/d/f.cpp"},
      {"../x.cpp", "../x.cpp"}, {"x/../../y", "../y"},
      {"/r/a/..\\b", "/r/b"},   {"a/..b/c", "a/..b/c"},
      {"a/b/..", "a/b/.."},     {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(KaHeap::SourcePath(c.file), c.path) << c.file;
  const std::string longPath(3000, 'x');
  EXPECT_EQ(std::strlen(KaHeap::SourcePath(longPath.c_str())), 1023u);
}

TEST(HeapSourcePath, FourResultsStayValidPerThread) {
  const char* texts[4];
  const char* names[] = {"one", "two", "three", "four"};
  for (int i = 0; i < 4; ++i) texts[i] = KaHeap::SourcePath(names[i]);
  std::thread([] {
    for (int i = 0; i < 8; ++i) KaHeap::SourcePath("other thread");
  }).join();
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(texts[i], names[i]);
  EXPECT_EQ(KaHeap::SourcePath("five"), texts[0]);  // the fifth takes the first buffer again
}

// ---- Dumps ----

TEST_F(HeapTest, DumpOfNoBlocksWritesTheTotalsOnly) {
  const std::string path = TempPath("heap_empty_dump.txt");
  ASSERT_TRUE(heap.Dump(path.c_str()));
  EXPECT_EQ(ReadFile(path), "       0 total memory blocks allocated\r\n       0 KB memory allocated\r\n");
  std::remove(path.c_str());
}

TEST_F(HeapTest, DumpListsBlocksMostRecentFirst) {
  char* hello = static_cast<char*>(Track(5, "src\\base\\..\\x.cpp", 7));
  std::memcpy(hello, "hello", 5);
  char* big = static_cast<char*>(Track(2048, "y.cpp", 9));
  std::memset(big, 'z', 2048);
  big[0] = '\n';
  big[3] = '\x7F';
  big[30] = 'E';
  big[31] = 'X';  // beyond the 31 bytes of the preview
  char* exact = static_cast<char*>(Track(1023, "w.cpp", 3));
  std::memset(exact, ' ', 1023);
  char* gone = static_cast<char*>(Track(50, "gone.cpp", 1));
  Untrack(gone);

  const std::string path = TempPath("heap_dump.txt");
  ASSERT_TRUE(heap.Dump(path.c_str()));
  EXPECT_EQ(ReadFile(path),
            "size:    1023 B: w.cpp, line: 3 [                               ], call stack: \r\n\r\n"
            "size:      2 KB: y.cpp, line: 9 [_zz_" +
                std::string(26, 'z') + "E], call stack: \r\n\r\n" +
                "size:       5 B: src/x.cpp, line: 7 [hello], call stack: \r\n\r\n"
                "       3 total memory blocks allocated\r\n"
                "       3 KB memory allocated\r\n");
  std::remove(path.c_str());
  EXPECT_FALSE(heap.Dump((TempPath("no such folder") + "/dump.txt").c_str()));
}

// Sites of the compressed dump tests: "a.cpp" twice under different pointers, grouped by text.
const char kFileA1[] = "a.cpp";
const char kFileA2[] = "a.cpp";
const char kFileB[] = "b.cpp";

class CompressedDumpTest : public HeapTest {
 protected:
  void SetUp() override {
    HeapTest::SetUp();
    // Walked from the most recent: sites appear as C, A, B and so stand B, A, C before sorting.
    Track(100, kFileA1, 1);
    Track(5000, kFileB, 2);
    Track(100, kFileA2, 1);
    Track(10, kFileA1, 3);
    Track(100, kFileA1, 1);
    Track(10, kFileA2, 3);
  }

  std::string DumpText(int sortMode, bool csv, int lastFrames = 0, int minBytes = 0, int maxBytes = 0) {
    const std::string path = TempPath("heap_compressed.txt");
    EXPECT_TRUE(heap.DumpCompressed(path.c_str(), sortMode, 0, lastFrames, csv, minBytes, maxBytes));
    std::string text = ReadFile(path);
    std::remove(path.c_str());
    return text;
  }

  static constexpr const char* kA = "300,3,\"a.cpp, line: 1\",\"\"\r\n";
  static constexpr const char* kB = "5000,1,\"b.cpp, line: 2\",\"\"\r\n";
  static constexpr const char* kC = "20,2,\"a.cpp, line: 3\",\"\"\r\n";
  static constexpr const char* kCsvHeader = "size,allocs,file,call stack\r\n";
};

TEST_F(CompressedDumpTest, SortModes) {
  struct Case {
    int mode;
    std::vector<const char*> rows;
  } cases[] = {
      {0, {kB, kA, kC}},   // total bytes, largest first
      {1, {kA, kC, kB}},   // path text, then line
      {2, {kA, kC, kB}},   // blocks, most first
      {3, {kB, kA, kC}},   // call-stack words are all 0: the grouping order stays
      {99, {kB, kA, kC}},  // no such mode: unsorted
  };
  for (const Case& c : cases) {
    std::string expected = kCsvHeader;
    for (const char* row : c.rows) expected += row;
    EXPECT_EQ(DumpText(c.mode, true), expected) << c.mode;
  }
}

TEST_F(CompressedDumpTest, TextFormHasTotalsOfAllCountedBlocks) {
  EXPECT_EQ(DumpText(0, false),
            "size:      4 KB, allocs:     1: b.cpp, line: 2, call stack: \r\n\r\n"
            "size:      0 KB, allocs:     3: a.cpp, line: 1, call stack: \r\n\r\n"
            "size:      0 KB, allocs:     2: a.cpp, line: 3, call stack: \r\n\r\n"
            "       6 total memory blocks allocated\r\n"
            "       5 KB memory allocated\r\n");
}

TEST_F(CompressedDumpTest, ByteBoundsLeaveGroupsOutButNotTheTotals) {
  EXPECT_EQ(DumpText(0, true, 0, 21, 0), std::string(kCsvHeader) + kB + kA);
  EXPECT_EQ(DumpText(0, true, 0, 20, 4999), std::string(kCsvHeader) + kA + kC);
  EXPECT_EQ(DumpText(0, true, 0, 0, 300), std::string(kCsvHeader) + kA + kC);
  const std::string text = DumpText(0, false, 0, 6000, 0);
  EXPECT_EQ(text, "       6 total memory blocks allocated\r\n       5 KB memory allocated\r\n");
}

TEST_F(CompressedDumpTest, LastFramesCountsOnlyRecentBlocks) {
  heap.SetFrame(10);
  Track(7, kFileB, 2);
  heap.SetFrame(12);
  Track(9, kFileB, 4);
  EXPECT_EQ(DumpText(0, true, 2),
            std::string(kCsvHeader) + "9,1,\"b.cpp, line: 4\",\"\"\r\n" + "7,1,\"b.cpp, line: 2\",\"\"\r\n");
  EXPECT_THAT(DumpText(0, false, 1), ::testing::EndsWith("       1 total memory blocks allocated\r\n"
                                                         "       0 KB memory allocated\r\n"));
}

TEST_F(HeapTest, CompressedDumpGroupsAndSortsByCallStackWords) {
  // The heap records no return addresses, but the dump groups and sorts by whatever the six words
  // hold: they are set by hand here. One site, three different words at index 2.
  const auto track = [this](uint32_t size, uint32_t word) {
    KaHeap::BlockHeader* h = static_cast<KaHeap::BlockHeader*>(Track(size, kFileA1, 1)) - 1;
    h->callStack[2] = word;
  };
  track(30, 0x80000000u);
  track(10, 5);
  track(30, 0x80000000u);
  track(20, 7);
  const std::string path = TempPath("heap_compressed_stacks.txt");
  const auto rows = [&](int callStackIndex) {
    EXPECT_TRUE(heap.DumpCompressed(path.c_str(), 3, callStackIndex, 0, true, 0, 0));
    std::string sizes;
    std::istringstream text(ReadFile(path));
    std::string line;
    std::getline(text, line);  // the header
    while (std::getline(text, line)) sizes += line.substr(0, line.find(',')) + " ";
    return sizes;
  };
  EXPECT_EQ(rows(2), "10 20 60 ");  // ascending as unsigned numbers: 5, 7, 0x80000000
  EXPECT_EQ(rows(0), "10 60 20 ");  // word 0 is 0 everywhere: the grouping order stays
  std::remove(path.c_str());
}

TEST_F(HeapTest, CompressedDumpOfNoBlocks) {
  const std::string path = TempPath("heap_compressed_empty.txt");
  ASSERT_TRUE(heap.DumpCompressed(path.c_str(), 0, 0, 0, true, 0, 0));
  EXPECT_EQ(ReadFile(path), "size,allocs,file,call stack\r\n");
  ASSERT_TRUE(heap.DumpCompressed(path.c_str(), 1, 0, 0, false, 0, 0));
  EXPECT_EQ(ReadFile(path), "       0 total memory blocks allocated\r\n       0 KB memory allocated\r\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace ka_base
