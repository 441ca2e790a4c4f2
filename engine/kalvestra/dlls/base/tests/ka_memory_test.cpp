#include "ka_memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ka_heap.h"
#include "ka_heap_log_capture.h"

namespace ka_base {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t kHeader = sizeof(KaHeap::BlockHeader);

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A memory API instance of the test's own, released at the end like the global one at exit.
class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { memory.Release(); }

  HeapLogCapture log;
  std::vector<std::string>& lines = log.lines();
  KaMemory memory;
};

TEST_F(MemoryTest, SizeZeroAndNullAreNoOps) {
  EXPECT_EQ(memory.Alloc(0, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(memory.Alloc16(0, __FILE__, __LINE__), nullptr);
  memory.Free(nullptr, __FILE__, __LINE__);
  memory.Free16(nullptr, __FILE__, __LINE__);
  EXPECT_TRUE(lines.empty());
}

TEST_F(MemoryTest, SizesNearTheTopAreRefusedBeforeTheHeaderIsAdded) {
  // Each of these would wrap or overflow once the header is added to it.
  const uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFFFu - kHeader + 1, 0xFFFFFFFFu - kHeader + 9, 0x80000000u,
                            KaHeap::kMaxRequest - kHeader + 1};
  for (uint32_t size : sizes) {
    lines.clear();
    EXPECT_EQ(memory.Alloc(size, __FILE__, __LINE__), nullptr) << size;
    EXPECT_EQ(memory.Alloc16(size, __FILE__, __LINE__), nullptr) << size;
    const std::string expected = "malloc failure for " + std::to_string(size);
    EXPECT_THAT(lines, ElementsAre(expected, expected));
  }
  void* p = memory.Alloc(64, __FILE__, __LINE__);  // the heap goes on serving
  ASSERT_NE(p, nullptr);
  memory.Free(p, __FILE__, __LINE__);
}

TEST_F(MemoryTest, BlocksCarryTheirCallerAndAreTracked) {
  void* p = memory.Alloc(300, "caller.cpp", 42);
  const KaHeap::BlockHeader* h = static_cast<KaHeap::BlockHeader*>(p) - 1;
  EXPECT_STREQ(h->file, "caller.cpp");
  EXPECT_EQ(h->line, 42);
  EXPECT_EQ(h->size, 300);
  EXPECT_EQ(memory.Heap()->LiveBlocks(), 1);
  memory.Free(p, "caller.cpp", 43);
  EXPECT_EQ(memory.Heap()->LiveBlocks(), 0);
}

TEST_F(MemoryTest, Alloc16AnswersMultiplesOf16) {
  std::vector<void*> blocks;
  for (uint32_t size : {1u, 15u, 16u, 17u, 100u, 255u, 256u, 4000u, 40000u, 300000u}) {
    void* p = memory.Alloc16(size, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % 16, 0u) << size;
    std::memset(p, 0xA5, size);
    blocks.push_back(p);
  }
  for (void* p : blocks) memory.Free16(p, __FILE__, __LINE__);
  EXPECT_EQ(memory.Heap()->LiveBlocks(), 0);
  EXPECT_TRUE(lines.empty());
}

TEST_F(MemoryTest, Free16OfAPointerOffTheBoundaryFailsItsAssertion) {
  char* p = static_cast<char*>(memory.Alloc16(64, __FILE__, __LINE__));
  try {
    memory.Free16(p + 8, __FILE__, __LINE__);
    ADD_FAILURE() << "no assertion";
  } catch (const char* report) {
    EXPECT_THAT(report, HasSubstr("Assert: ( ((int)ptr) & 15) == 0"));
  }
  memory.Free16(p, __FILE__, __LINE__);
}

TEST_F(MemoryTest, ASecondReleaseIsLoggedOnce) {
  void* p = memory.Alloc(500, __FILE__, __LINE__);
  memory.Free(p, __FILE__, __LINE__);
  memory.Free(p, __FILE__, __LINE__);
  EXPECT_THAT(lines, ElementsAre("memory freed twice, first from , now from "));
}

TEST_F(MemoryTest, ErrorsAreLoggedAfterTheLockIsReleased) {
  // The log output allocates through the same memory API while it writes; were the line written
  // under the heap lock, this would never return.
  int allocationsWhileLogging = 0;
  log.output().onWrite = [this, &allocationsWhileLogging] {
    void* q = memory.Alloc(32, __FILE__, __LINE__);
    if (q) ++allocationsWhileLogging;
    memory.Free(q, __FILE__, __LINE__);
  };
  void* p = memory.Alloc(32, __FILE__, __LINE__);
  memory.Free(p, __FILE__, __LINE__);
  memory.Free(p, __FILE__, __LINE__);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(allocationsWhileLogging, 1);
  log.output().onWrite = nullptr;
}

TEST_F(MemoryTest, AfterTheReleaseOnlyTheFallbacksOwnBlocksAreFreed) {
  void* small = memory.Alloc(100, __FILE__, __LINE__);
  void* large = memory.Alloc(100000, __FILE__, __LINE__);
  memory.Release();
  EXPECT_EQ(memory.Heap(), nullptr);
  memory.Release();  // a second release changes nothing

  // Served by the C run-time heap now, 16-aligned on both paths.
  void* a = memory.Alloc(100, __FILE__, __LINE__);
  void* b = memory.Alloc16(33, __FILE__, __LINE__);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Address(b) % 16, 0u);
  std::memset(a, 1, 100);
  std::memset(b, 2, 33);
  EXPECT_EQ(memory.Alloc(0, __FILE__, __LINE__), nullptr);

  // Blocks of the released heap are gone with its pages: releasing them touches nothing (the
  // sanitizer build would report any read of them).
  memory.Free(small, __FILE__, __LINE__);
  memory.Free(large, __FILE__, __LINE__);
  int onTheStack = 0;
  memory.Free(&onTheStack, __FILE__, __LINE__);
  // The fallback's own blocks are freed (the sanitizer build reports them as leaks otherwise), once.
  memory.Free(a, __FILE__, __LINE__);
  memory.Free16(b, __FILE__, __LINE__);
  memory.Free(a, __FILE__, __LINE__);
  EXPECT_TRUE(lines.empty());
}

TEST_F(MemoryTest, ThreadsShareOneHeap) {
  // Each thread keeps a window of blocks of every class filled with its own pattern and checks the
  // pattern before releasing; another thread dumps the heap meanwhile.
  constexpr int kThreads = 4;
  constexpr int kSteps = 20000;
  std::atomic<bool> corrupted{false};
  std::atomic<bool> done{false};
  auto work = [&](int id) {
    struct Live {
      uint8_t* p;
      uint32_t size;
      bool aligned;
    };
    std::vector<Live> live(64, Live{nullptr, 0, false});
    uint32_t seed = 7u + static_cast<uint32_t>(id);
    for (int step = 0; step < kSteps; ++step) {
      seed = seed * 1103515245u + 12345u;
      Live& slot = live[(seed >> 8) % live.size()];
      if (slot.p) {
        for (uint32_t i = 0; i < slot.size; i += 61) {
          if (slot.p[i] != static_cast<uint8_t>(id)) corrupted = true;
        }
        if (slot.aligned) {
          memory.Free16(slot.p, __FILE__, __LINE__);
        } else {
          memory.Free(slot.p, __FILE__, __LINE__);
        }
        slot.p = nullptr;
        continue;
      }
      const uint32_t kinds[] = {1 + seed % 200, 300 + seed % 30000, 40000 + seed % 100000};
      slot.size = kinds[(seed >> 20) % 3];
      slot.aligned = (seed >> 24) % 4 == 0;
      slot.p = static_cast<uint8_t*>(slot.aligned ? memory.Alloc16(slot.size, __FILE__, __LINE__)
                                                  : memory.Alloc(slot.size, __FILE__, __LINE__));
      std::memset(slot.p, id, slot.size);
    }
    for (Live& slot : live) {
      if (slot.aligned) {
        memory.Free16(slot.p, __FILE__, __LINE__);
      } else {
        memory.Free(slot.p, __FILE__, __LINE__);
      }
    }
  };
  const std::string dumpPath = ::testing::TempDir() + "memory_threads_dump.txt";
  std::thread dumper([&] {
    while (!done) {
      memory.Heap()->Dump(dumpPath.c_str());
      memory.Heap()->DumpCompressed(dumpPath.c_str(), 1, 0, 0, true, 0, 0);
    }
  });
  std::vector<std::thread> threads;
  for (int id = 1; id <= kThreads; ++id) threads.emplace_back(work, id);
  for (std::thread& t : threads) t.join();
  done = true;
  dumper.join();
  std::remove(dumpPath.c_str());
  EXPECT_FALSE(corrupted);
  EXPECT_EQ(memory.Heap()->LiveBlocks(), 0);
  EXPECT_TRUE(lines.empty());
}

// ---- The process's own memory API ----

TEST(GlobalMemory, TheMacrosNameTheirSourcePlace) {
  KaHeap* heap = kaGetHeap();
  ASSERT_NE(heap, nullptr);
  const int before = heap->LiveBlocks();
  void* p = KA_MALLOC(24);
  const int line = __LINE__ - 1;
  const KaHeap::BlockHeader* h = static_cast<KaHeap::BlockHeader*>(p) - 1;
  EXPECT_STREQ(h->file, __FILE__);
  EXPECT_EQ(h->line, line);
  EXPECT_EQ(heap->LiveBlocks(), before + 1);
  void* q = KA_MALLOC16(24);
  EXPECT_EQ(Address(q) % 16, 0u);
  KA_FREE16(q);
  KA_FREE(p);
  EXPECT_EQ(heap->LiveBlocks(), before);
  EXPECT_EQ(kaMemAlloc(0, __FILE__, __LINE__), nullptr);
  kaMemFree(nullptr, __FILE__, __LINE__);
}

}  // namespace
}  // namespace ka_base
