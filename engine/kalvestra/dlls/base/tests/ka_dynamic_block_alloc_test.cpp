#include "ka_dynamic_block_alloc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace ka_base {
namespace {

using Block = KaDynamicBlockAlloc::Block;
constexpr int kHeader = KaDynamicBlockAlloc::kHeaderSize;
// The payload of the first block of a fresh 256 KB base block.
constexpr int kBasePayload = 262144 - kHeader;

class DynamicBlocks : public testing::Test {
 protected:
  // A buffer the way strings take one: a block, then fitted to the capacity.
  Block* Buffer(int capacity) {
    Block* block = m_alloc.Alloc(capacity);
    return block == nullptr ? nullptr : m_alloc.Resize(block, capacity);
  }

  // Every block in list order; checks the list links and that no two free blocks of one base
  // block stand side by side.
  std::vector<const Block*> Blocks() {
    std::vector<const Block*> blocks;
    const Block* previous = nullptr;
    for (const Block* block = m_alloc.FirstBlock(); block != nullptr; block = block->next) {
      EXPECT_EQ(block->prev, previous);
      EXPECT_EQ(block->PayloadSize() % 16, 0);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(KaDynamicBlockAlloc::Payload(const_cast<Block*>(block))) % 16,
                0u);
      if (previous != nullptr && !block->IsBaseBlock()) {
        EXPECT_EQ(reinterpret_cast<const char*>(block),
                  reinterpret_cast<const char*>(previous) + kHeader + previous->PayloadSize());
        EXPECT_FALSE(previous->IsFree() && block->IsFree()) << "free neighbours not merged";
      }
      blocks.push_back(block);
      previous = block;
    }
    EXPECT_EQ(m_alloc.LastBlock(), previous);
    return blocks;
  }

  KaDynamicBlockAlloc m_alloc;
};

TEST_F(DynamicBlocks, FirstRequestTakesAWholeBaseBlockAndResizeSplitsIt) {
  Block* whole = m_alloc.Alloc(100);
  ASSERT_NE(whole, nullptr);
  EXPECT_TRUE(whole->IsBaseBlock());
  EXPECT_EQ(whole->PayloadSize(), kBasePayload);
  EXPECT_EQ(m_alloc.Resize(whole, 100), whole);
  EXPECT_EQ(whole->PayloadSize(), 112);
  EXPECT_TRUE(whole->IsBaseBlock());
  std::vector<const Block*> blocks = Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(blocks[1]->IsFree());
  EXPECT_EQ(blocks[1]->PayloadSize(), kBasePayload - 112 - kHeader);

  // The next buffer is carved from the rest, right behind the first.
  Block* second = Buffer(64);
  EXPECT_EQ(reinterpret_cast<char*>(second), KaDynamicBlockAlloc::Payload(whole) + 112);
  m_alloc.Free(second);
  m_alloc.Free(whole);
}

TEST_F(DynamicBlocks, SplitsOnlyRemaindersOfAtLeast128Bytes) {
  struct Case {
    int request;
    int payload;  // after fitting a 256-byte block
  };
  const int splitAt = 256 - kHeader - 128;  // leaves exactly 128 bytes behind
  for (const Case& c :
       {Case{splitAt, splitAt}, Case{splitAt + 1, 256}, Case{256 - kHeader - 112, 256}, Case{256, 256}}) {
    Block* block = Buffer(256);
    Block* behind = Buffer(16);  // keeps the remainder from merging into the free rest
    EXPECT_EQ(m_alloc.Resize(block, c.request), block);
    EXPECT_EQ(block->PayloadSize(), c.payload) << "request " << c.request;
    if (c.payload != 256) {
      EXPECT_EQ(block->next->PayloadSize(), 128);
    }
    m_alloc.Free(block);
    m_alloc.Free(behind);
  }
  EXPECT_EQ(Blocks().size(), 1u);
}

TEST_F(DynamicBlocks, NeighboursMergeAndAFreeBaseBlockIsOneBlockAgain) {
  Block* a = Buffer(32);
  Block* b = Buffer(48);
  Block* c = Buffer(64);
  Block* d = Buffer(32);
  m_alloc.Free(b);
  m_alloc.Free(c);
  std::vector<const Block*> blocks = Blocks();
  ASSERT_EQ(blocks.size(), 4u);  // a, b+c, d, the rest
  EXPECT_EQ(blocks[1], b);
  EXPECT_TRUE(b->IsFree());
  EXPECT_EQ(b->PayloadSize(), 48 + kHeader + 64);

  // The merged block serves a request for its whole size.
  EXPECT_EQ(m_alloc.Alloc(48 + kHeader + 64), b);
  m_alloc.Free(b);

  m_alloc.Free(a);
  m_alloc.Free(d);
  blocks = Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(blocks[0]->IsBaseBlock());
  EXPECT_TRUE(blocks[0]->IsFree());
  EXPECT_EQ(blocks[0]->PayloadSize(), kBasePayload);
}

TEST_F(DynamicBlocks, BestFitTakesTheSmallestLargeEnoughBlock) {
  std::vector<Block*> held;
  Block* sized[3];
  const int sizes[3] = {256, 512, 384};
  for (int i = 0; i < 3; ++i) {
    sized[i] = Buffer(sizes[i]);
    held.push_back(Buffer(16));  // separates the free blocks
  }
  for (Block* block : sized) m_alloc.Free(block);
  EXPECT_EQ(m_alloc.Alloc(300), sized[2]);
  EXPECT_EQ(m_alloc.Alloc(1), sized[0]);
  EXPECT_EQ(m_alloc.Alloc(400), sized[1]);
  for (Block* block : sized) m_alloc.Free(block);
  for (Block* block : held) m_alloc.Free(block);
}

TEST_F(DynamicBlocks, GrowsInPlaceIntoTheFreeBlockBehind) {
  Block* a = Buffer(32);
  Block* b = Buffer(64);
  Block* c = Buffer(32);
  memcpy(KaDynamicBlockAlloc::Payload(a), "0123456789abcdefghijklmnopqrstu", 32);
  m_alloc.Free(b);
  EXPECT_EQ(m_alloc.Resize(a, 96), a);
  EXPECT_EQ(a->PayloadSize(), 32 + kHeader + 64);
  EXPECT_EQ(a->next, c);
  EXPECT_STREQ(KaDynamicBlockAlloc::Payload(a), "0123456789abcdefghijklmnopqrstu");

  // Behind c lies the free rest of the base block, which is split again after growing.
  EXPECT_EQ(m_alloc.Resize(c, 1024), c);
  EXPECT_EQ(c->PayloadSize(), 1024);
  EXPECT_TRUE(c->next->IsFree());
  m_alloc.Free(a);
  m_alloc.Free(c);
  EXPECT_EQ(Blocks().size(), 1u);
}

TEST_F(DynamicBlocks, MovesWhenTheNeighbourIsInUse) {
  Block* a = Buffer(32);
  Block* b = Buffer(32);
  memcpy(KaDynamicBlockAlloc::Payload(a), "kept across the move", 21);
  Block* moved = m_alloc.Resize(a, 2001);
  ASSERT_NE(moved, a);
  EXPECT_EQ(moved->PayloadSize(), 2016);
  EXPECT_STREQ(KaDynamicBlockAlloc::Payload(moved), "kept across the move");
  EXPECT_TRUE(a->IsFree());
  m_alloc.Free(moved);
  m_alloc.Free(b);
  EXPECT_EQ(Blocks().size(), 1u);
}

TEST_F(DynamicBlocks, BaseBlocksNeverMerge) {
  Block* first = m_alloc.Alloc(kBasePayload);  // the whole first base block
  Block* big = Buffer(300000);                 // more than a base block: one of exactly its size
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(big->IsBaseBlock());
  EXPECT_EQ(big->PayloadSize(), 300000);
  Block* small = Buffer(64);  // a third base block
  EXPECT_TRUE(small->IsBaseBlock());
  m_alloc.Free(small);
  m_alloc.Free(big);
  m_alloc.Free(first);
  std::vector<const Block*> blocks = Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  for (const Block* block : blocks) EXPECT_TRUE(block->IsBaseBlock() && block->IsFree());
  EXPECT_EQ(blocks[1]->PayloadSize(), 300000);
}

TEST_F(DynamicBlocks, BadRequests) {
  EXPECT_EQ(m_alloc.Alloc(-1), nullptr);
  EXPECT_EQ(m_alloc.Alloc(INT_MAX), nullptr);
  EXPECT_EQ(m_alloc.Resize(nullptr, 32), nullptr);
  m_alloc.Free(nullptr);
  // A size of 0 still gets a real payload, so the first block of a base block keeps its mark.
  Block* block = m_alloc.Alloc(0);
  EXPECT_EQ(m_alloc.Resize(block, 0), block);
  EXPECT_TRUE(block->IsBaseBlock());
  EXPECT_EQ(block->PayloadSize(), 16);
  EXPECT_EQ(m_alloc.Resize(block, -1), nullptr);
  EXPECT_EQ(m_alloc.Resize(block, INT_MAX), nullptr);
  EXPECT_EQ(block->PayloadSize(), 16);
  m_alloc.Free(block);
  EXPECT_THROW(m_alloc.Free(block), const char*);  // freed twice
}

TEST_F(DynamicBlocks, CloseKeepsBuffersInUse) {
  Block* kept = Buffer(64);
  Block* spare = m_alloc.Alloc(kBasePayload);  // a second base block, wholly free after Free
  m_alloc.Free(spare);
  strcpy(KaDynamicBlockAlloc::Payload(kept), "still in use");
  m_alloc.Close();
  std::vector<const Block*> blocks = Blocks();
  ASSERT_EQ(blocks.size(), 2u);  // the kept buffer and the rest of its base block
  EXPECT_EQ(blocks[0], kept);
  EXPECT_STREQ(KaDynamicBlockAlloc::Payload(kept), "still in use");

  // Requests still work after the shut-down.
  Block* late = Buffer(100);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(m_alloc.Resize(late, 5000), late);
  m_alloc.Free(late);
  EXPECT_EQ(Blocks().size(), 2u);

  // The last buffer of the base block sends it back to the heap.
  m_alloc.Free(kept);
  EXPECT_EQ(m_alloc.FirstBlock(), nullptr);
  EXPECT_EQ(m_alloc.LastBlock(), nullptr);

  // And it works again after a new start.
  m_alloc.Open();
  Block* again = Buffer(32);
  m_alloc.Free(again);
  EXPECT_EQ(Blocks().size(), 1u);
}

TEST(KaDynamicBlockAllocGlobal, ServesBeforeInitAndAfterShutdown) {
  KaDynamicBlockAlloc& blocks = KaDynamicBlockAlloc::Get();
  EXPECT_EQ(&blocks, &KaDynamicBlockAlloc::Get());
  Block* early = blocks.Resize(blocks.Alloc(64), 64);
  ASSERT_NE(early, nullptr);
  KaDynamicBlockAlloc::Init();
  Block* during = blocks.Resize(blocks.Alloc(64), 64);
  strcpy(KaDynamicBlockAlloc::Payload(during), "outlives the base");
  KaDynamicBlockAlloc::Shutdown();
  EXPECT_STREQ(KaDynamicBlockAlloc::Payload(during), "outlives the base");
  blocks.Free(KaDynamicBlockAlloc::FromPayload(KaDynamicBlockAlloc::Payload(early)));
  blocks.Free(during);
  EXPECT_EQ(blocks.FirstBlock(), nullptr);
}

// Strings live on the UI thread and the update thread at once.
TEST_F(DynamicBlocks, ThreadsShareTheAllocator) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      std::mt19937 random(static_cast<uint32_t>(t));
      std::vector<std::pair<Block*, int>> held;  // block, bytes written
      for (int round = 0; round < 3000; ++round) {
        const int choice = static_cast<int>(random() % 4);
        if (choice < 2 || held.empty()) {
          const int size = 32 * (1 + static_cast<int>(random() % 40));
          Block* block = Buffer(size);
          ASSERT_NE(block, nullptr);
          memset(KaDynamicBlockAlloc::Payload(block), 'a' + t, static_cast<size_t>(size));
          held.emplace_back(block, size);
          continue;
        }
        const size_t which = random() % held.size();
        auto [block, size] = held[which];
        const char* payload = KaDynamicBlockAlloc::Payload(block);
        for (int i = 0; i < size; ++i) ASSERT_EQ(payload[i], 'a' + t);
        if (choice == 2) {
          const int bigger = size + 32 * (1 + static_cast<int>(random() % 20));
          Block* grown = m_alloc.Resize(block, bigger);
          ASSERT_NE(grown, nullptr);
          memset(KaDynamicBlockAlloc::Payload(grown), 'a' + t, static_cast<size_t>(bigger));
          held[which] = {grown, bigger};
        } else {
          m_alloc.Free(block);
          held[which] = held.back();
          held.pop_back();
        }
      }
      for (auto [block, size] : held) m_alloc.Free(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Block* block : Blocks()) EXPECT_TRUE(block->IsBaseBlock() && block->IsFree());
}

}  // namespace
}  // namespace ka_base
