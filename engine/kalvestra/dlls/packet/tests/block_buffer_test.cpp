// The download block buffer: how appended pieces land in blocks, how they are read back run by
// run or gathered, and its limits.
#include "block_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kBlock = CBlockBuffer::kBlockSize;

// The values wrap after 255, so the pattern repeats after 256 bytes; start shifts it, which keeps
// pieces apart in a comparison.
Bytes Counting(size_t n, uint8_t start = 0) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), start);
  return bytes;
}

// Every run ReadChunk hands out until it answers 0.
std::vector<Bytes> Runs(CBlockBuffer& buffer) {
  std::vector<Bytes> runs;
  const uint8_t* chunk = nullptr;
  while (int32_t length = buffer.ReadChunk(chunk)) runs.emplace_back(chunk, chunk + length);
  return runs;
}

TEST(BlockBuffer, OneFullBlockThenOneByteMore) {
  CBlockBuffer buffer;
  ASSERT_TRUE(buffer.Append(Counting(kBlock).data(), kBlock));
  EXPECT_EQ(buffer.Allocated(), kBlock);
  ASSERT_TRUE(buffer.Append("x", 1));
  // One byte past a full block costs a whole second block.
  EXPECT_EQ(buffer.Allocated(), 2 * kBlock);
  EXPECT_EQ(buffer.UnreadSize(), static_cast<uint32_t>(kBlock + 1));
  const auto runs = Runs(buffer);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], Counting(kBlock));
  EXPECT_EQ(runs[1], Bytes{'x'});
}

TEST(BlockBuffer, APieceAcrossABlockEndIsReadInTwoRuns) {
  CBlockBuffer buffer;
  ASSERT_TRUE(buffer.Append(Counting(kBlock - 40).data(), kBlock - 40));
  const uint8_t* chunk = nullptr;
  // The single run is read without asking on for the 0 answer, and the next append still goes on
  // behind it in the same block.
  ASSERT_EQ(buffer.ReadChunk(chunk), kBlock - 40);
  const Bytes piece = Counting(100, 7);
  ASSERT_TRUE(buffer.Append(piece.data(), piece.size()));
  const auto runs = Runs(buffer);
  ASSERT_EQ(runs.size(), 2u);
  // 40 bytes were left in the first block, so the piece of 100 splits into 40 and 60.
  EXPECT_EQ(runs[0].size(), 40u);
  EXPECT_EQ(runs[1].size(), 60u);
  Bytes joined = runs[0];
  joined.insert(joined.end(), runs[1].begin(), runs[1].end());
  EXPECT_EQ(joined, piece);
}

TEST(BlockBuffer, ReadingToTheEndEmptiesItForTheNextEntryKeepingTheBlocks) {
  CBlockBuffer buffer;
  const uint8_t* chunk = nullptr;
  EXPECT_EQ(buffer.ReadChunk(chunk), 0);
  ASSERT_TRUE(buffer.Append(Counting(3 * kBlock).data(), 3 * kBlock));
  // Runs reads until the 0 answer, which leaves nothing unread but gives no block back.
  Runs(buffer);
  EXPECT_EQ(buffer.UnreadSize(), 0u);
  EXPECT_EQ(buffer.Allocated(), 3 * kBlock);
  // The next entry starts again at the first block.
  ASSERT_TRUE(buffer.Append("abc", 3));
  // Three full blocks would have needed a fourth for "abc"; the unchanged count shows that writing
  // began again in the first.
  EXPECT_EQ(buffer.Allocated(), 3 * kBlock);
  EXPECT_EQ(Runs(buffer), std::vector<Bytes>{Bytes({'a', 'b', 'c'})});
  // A null source is accepted when the length is 0.
  EXPECT_TRUE(buffer.Append(nullptr, 0));
  buffer.Release();
  EXPECT_EQ(buffer.Allocated(), 0);
}

TEST(BlockBuffer, GatherAllJoinsThePiecesAndEmptiesTheBuffer) {
  CBlockBuffer buffer;
  // Three different start values, so pieces joined in the wrong order would not match.
  const Bytes a = Counting(50000, 1), b = Counting(30000, 2), c = Counting(5, 3);
  for (const Bytes* piece : {&a, &b, &c}) ASSERT_TRUE(buffer.Append(piece->data(), piece->size()));
  CBlockBuffer::GatherArea area;
  ASSERT_TRUE(buffer.GatherAll(area));
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  expected.insert(expected.end(), c.begin(), c.end());
  ASSERT_EQ(area.size, expected.size());
  EXPECT_GE(area.capacity, area.size);
  EXPECT_EQ(Bytes(area.data, area.data + area.size), expected);
  EXPECT_EQ(buffer.UnreadSize(), 0u);
  // The area only grows: a smaller gather reuses it.
  ASSERT_TRUE(buffer.Append("z", 1));
  CBlockBuffer::GatherArea again;
  ASSERT_TRUE(buffer.GatherAll(again));
  // Both gathers hand out the same memory, so the second one overwrites the bytes the first area
  // points at: use a gathered area before gathering again.
  EXPECT_EQ(again.data, area.data);
  EXPECT_EQ(again.size, 1u);
  EXPECT_EQ(again.data[0], 'z');
}

TEST(BlockBuffer, HoldsNoMoreThanItsLimit) {
  CBlockBuffer buffer;
  // Refused before anything is allocated, so nothing here touches 2 GiB of memory.
  EXPECT_FALSE(buffer.Grow(static_cast<size_t>(CBlockBuffer::kMaxBytes) + 1));
  // The source holds far less than this length, so the refusal has to come before a byte is
  // copied.
  EXPECT_FALSE(buffer.Append("x", SIZE_MAX));
  EXPECT_EQ(buffer.Allocated(), 0);
  EXPECT_EQ(buffer.UnreadSize(), 0u);
  // The limit fits the int32_t in which sizes are counted, and it is a whole number of blocks.
  EXPECT_LE(CBlockBuffer::kMaxBytes, int64_t{INT32_MAX});
  EXPECT_EQ(CBlockBuffer::kMaxBytes % kBlock, 0);
}

TEST(BlockBuffer, TheGlobalBufferIsOne) { EXPECT_EQ(&TheBlockBuffer(), &TheBlockBuffer()); }

}  // namespace
