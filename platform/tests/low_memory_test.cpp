/*
 * Checks an allocator whose blocks have addresses that fit in 32 bits: where they lie, that they
 * start zeroed, that stray releases do no harm and that impossible sizes give null.
 */
#include "platform/low_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(LowMemory, BlocksLieBelowFourGigabytesAndAreZeroed) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{100000}}) {
    auto* block = static_cast<unsigned char*>(platform::AllocateLowMemory(size));
    ASSERT_NE(block, nullptr) << size;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // The end may equal 4 GiB exactly, as the last byte then lies one below it. Size zero still
    // counts as one usable byte.
    EXPECT_LE(start + (size ? size : 1), uintptr_t{1} << 32);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << i;
    std::memset(block, 0xAB, size ? size : 1);
    platform::FreeLowMemory(block);
  }
}

TEST(LowMemory, ReleasingAnythingButALiveBlockIsIgnored) {
  void* block = platform::AllocateLowMemory(16);
  ASSERT_NE(block, nullptr);
  platform::FreeLowMemory(nullptr);
  platform::FreeLowMemory(static_cast<char*>(block) + 1);
  std::memset(block, 1, 16);  // still mapped
  platform::FreeLowMemory(block);
  platform::FreeLowMemory(block);  // a second release
  int onStack = 0;
  platform::FreeLowMemory(&onStack);
  EXPECT_EQ(onStack, 0);
}

TEST(LowMemory, RefusesBlocksThatCannotFitBelowTheLimit) {
  // 2^33 bytes are 8 GiB, twice the whole range below the limit.
  EXPECT_EQ(platform::AllocateLowMemory(size_t{1} << 33), nullptr);
}

}  // namespace
