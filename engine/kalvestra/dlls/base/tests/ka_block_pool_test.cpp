#include "ka_block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "ka_scratch_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// The refused-chunk test asks for more memory than exists; the sanitizer must answer null as the
// C run-time heap does instead of stopping the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace ka_base {
namespace {

// Counts constructions and destructions of pool elements.
struct Counted {
  static inline int constructed = 0;
  static inline int destroyed = 0;
  Counted() { ++constructed; }
  ~Counted() { ++destroyed; }
  int value = 7;
};

TEST(KaBlockPool, HandsOutTheLastElementOfAChunkFirst) {
  KaBlockPool<int64_t, 4> pool;
  int64_t* taken[5];
  for (int i = 0; i < 4; ++i) taken[i] = pool.Alloc();
  // One chunk: each element lies in front of the one handed out before it.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(reinterpret_cast<char*>(taken[i - 1]) - reinterpret_cast<char*>(taken[i]),
              (KaBlockPool<int64_t, 4>::kElementSize));
  }
  EXPECT_EQ(pool.Total(), 4);
  taken[4] = pool.Alloc();
  EXPECT_EQ(pool.Total(), 8);
  EXPECT_EQ(pool.Active(), 5);

  pool.Free(taken[1]);
  pool.Free(taken[3]);
  EXPECT_EQ(pool.Active(), 3);
  EXPECT_EQ(pool.Alloc(), taken[3]);
  EXPECT_EQ(pool.Alloc(), taken[1]);
  EXPECT_EQ(pool.Total(), 8);
}

TEST(KaBlockPool, ConstructsOncePerChunkAndDestroysAtClear) {
  Counted::constructed = Counted::destroyed = 0;
  {
    KaBlockPool<Counted, 3> pool;
    EXPECT_EQ(Counted::constructed, 0);
    Counted* first = pool.Alloc();
    EXPECT_EQ(Counted::constructed, 3);
    EXPECT_EQ(first->value, 7);
    first->value = 9;
    pool.Free(first);
    // Free and Alloc neither destroy nor construct: the element keeps its value.
    EXPECT_EQ(pool.Alloc()->value, 9);
    EXPECT_EQ(Counted::destroyed, 0);
    pool.Clear();
    EXPECT_EQ(Counted::destroyed, 3);
    EXPECT_EQ(pool.Total(), 0);
    EXPECT_EQ(pool.Active(), 0);
    pool.Alloc();  // a cleared pool is usable again
  }
  EXPECT_EQ(Counted::constructed, 6);
  EXPECT_EQ(Counted::destroyed, 6);
}

TEST(KaBlockPool, RefusedChunkAnswersNull) {
  // A chunk of about 2^62 bytes, which no heap can give.
  struct Element {
    char bytes[uint64_t{1} << 32];
  };
  using Huge = KaBlockPool<Element, 1 << 30>;
  Huge* pool = new Huge;
  EXPECT_EQ(pool->Alloc(), nullptr);
  EXPECT_FALSE(pool->Reserve(1));
  EXPECT_EQ(pool->Total(), 0);
  EXPECT_EQ(pool->Active(), 0);
  delete pool;
}

TEST(KaBlockPool, ReserveTakesChunksAhead) {
  KaBlockPool<int, 8> pool;
  EXPECT_TRUE(pool.Reserve(0));
  EXPECT_EQ(pool.Total(), 0);
  EXPECT_TRUE(pool.Reserve(10));
  EXPECT_EQ(pool.Total(), 16);
  for (int i = 0; i < 16; ++i) pool.Alloc();
  EXPECT_EQ(pool.Total(), 16);
}

// Pools write "block_leak.txt" into the current directory: each test runs in a folder of its own.
class BlockLeakLine : public testing::Test {
 protected:
  static std::string LeakFile() { return KaScratchFolder::Read("block_leak.txt"); }

  // Takes count elements of a pool and destroys it with all of them still active.
  template <class T, int N>
  static void LeakElements(int count) {
    KaBlockPool<T, N> pool;
    for (int i = 0; i < count; ++i) pool.Alloc();
  }

 private:
  KaScratchFolder m_folder;
};

struct Bytes28 {
  char bytes[28];
};
struct Bytes56 {
  char bytes[56];
};

TEST_F(BlockLeakLine, WrittenOnlyAboveSixtyFourKilobytes) {
  // With this element size the limit falls between two counts; the other element size meets it exactly.
  constexpr int small = KaBlockPool<Bytes28, 128>::kElementSize;
  constexpr int exact = KaBlockPool<Bytes56, 128>::kElementSize;
  static_assert(65536 % small != 0 && 65536 % exact == 0);

  LeakElements<Bytes28, 128>(65536 / small);
  LeakElements<Bytes56, 128>(65536 / exact);
  EXPECT_FALSE(std::filesystem::exists("block_leak.txt"));

  const int above = 65536 / small + 1;
  LeakElements<Bytes28, 128>(above);
  const int total = (above + 127) / 128 * 128;
  std::string expected = "block 128, total " + std::to_string(total) + ", active " + std::to_string(above) +
                         ", size " + std::to_string(small) + ", leak " + std::to_string(above * small) +
                         ".\n";
  EXPECT_EQ(LeakFile(), expected);

  // Lines are appended.
  LeakElements<Bytes56, 128>(65536 / exact + 1);
  expected += "block 128, total 1152, active 1025, size " + std::to_string(exact) + ", leak " +
              std::to_string(1025 * exact) + ".\n";
  EXPECT_EQ(LeakFile(), expected);
}

TEST_F(BlockLeakLine, FreedElementsAreNoLeak) {
  KaBlockPool<Bytes56, 128> pool;
  Bytes56* elements[2000];
  for (Bytes56*& element : elements) element = pool.Alloc();
  for (Bytes56* element : elements) pool.Free(element);
  pool.Clear();
  EXPECT_FALSE(std::filesystem::exists("block_leak.txt"));
}

}  // namespace
}  // namespace ka_base
