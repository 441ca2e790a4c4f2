#include "ka_nano_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace ka_base {
namespace {

using Nano = KaNanoMemAllocator;

TEST(KaNanoMemAllocator, SizeClasses) {
  struct Case {
    uint32_t size;
    int classIndex;
  };
  for (const Case& c : {Case{1, 0}, Case{8, 0}, Case{9, 1}, Case{16, 1}, Case{17, 2}, Case{16376, 2046},
                        Case{16377, 2047}, Case{16384, 2047}}) {
    EXPECT_EQ(Nano::ClassOf(c.size), c.classIndex) << "size " << c.size;
  }
  EXPECT_THROW(Nano::ClassOf(16385), const char*);
  EXPECT_THROW(Nano::ClassOf(0), const char*);
  Nano nano;
  EXPECT_THROW(nano.Alloc(16385), const char*);
  EXPECT_THROW(nano.Free(nullptr, 0), const char*);
}

TEST(KaNanoMemAllocator, ChunkSizes) {
  struct Case {
    int classIndex;
    uint32_t chunkSize;
  };
  // 64 blocks while they fit in 16384 bytes, else as many as fit.
  for (const Case& c :
       {Case{0, 512}, Case{2, 1536}, Case{31, 16384}, Case{32, 62 * 264}, Case{2047, 16384}}) {
    EXPECT_EQ(Nano::ChunkSize(c.classIndex), c.chunkSize) << "class " << c.classIndex;
  }
}

// A chunk record holds two pointers: with 8-byte pointers it takes a 16-byte block of class 1, and
// that class keeps the records of its own chunks in their first block.
constexpr int kRecordClass = sizeof(void*) == 8 ? 1 : 0;

TEST(KaNanoMemAllocator, ChunkBlocksAreHandedOutInAddressOrder) {
  auto nano = std::make_unique<Nano>();
  const uint32_t size = Nano::BlockSize(kRecordClass + 1);
  const uint32_t blocks = Nano::ChunkSize(kRecordClass + 1) / size;
  char* first = static_cast<char*>(nano->Alloc(size));
  for (uint32_t i = 1; i < blocks; ++i) EXPECT_EQ(nano->Alloc(size), first + i * size);
  // The chunk and one chunk of the record class for its record.
  EXPECT_EQ(nano->ChunkCount(), 2);
  nano->Alloc(size);
  EXPECT_EQ(nano->ChunkCount(), 3);
}

TEST(KaNanoMemAllocator, RecordClassKeepsItsRecordInItsOwnChunk) {
  auto nano = std::make_unique<Nano>();
  const uint32_t size = Nano::BlockSize(kRecordClass);
  const uint32_t blocks = Nano::ChunkSize(kRecordClass) / size;
  for (uint32_t i = 0; i < blocks - 1; ++i) nano->Alloc(size);
  EXPECT_EQ(nano->ChunkCount(), 1);
  nano->Alloc(size);
  EXPECT_EQ(nano->ChunkCount(), 2);
}

TEST(KaNanoMemAllocator, LargestClassHasOneBlockAChunk) {
  auto nano = std::make_unique<Nano>();
  void* a = nano->Alloc(16384);
  void* b = nano->Alloc(16384);
  EXPECT_NE(a, b);
  memset(a, 1, 16384);
  memset(b, 2, 16384);
  EXPECT_EQ(nano->ChunkCount(), 3);  // two chunks and the record class's chunk
  nano->Free(a, 16384);
  EXPECT_EQ(nano->Alloc(16380), a);
}

TEST(KaNanoMemAllocator, FreedBlockIsTheNextOneHandedOut) {
  auto nano = std::make_unique<Nano>();
  void* a = nano->Alloc(40);
  void* b = nano->Alloc(40);
  nano->Free(a, 40);
  nano->Free(b, 33);  // any size of the same class
  EXPECT_EQ(nano->Alloc(35), b);
  EXPECT_EQ(nano->Alloc(40), a);
  nano->Free(nullptr, 40);
}

// A chunk source that gives a fixed number of chunks and refuses every later one.
int g_chunksLeft = 0;
void* LimitedChunks(size_t bytes) {
  if (g_chunksLeft == 0) return nullptr;
  --g_chunksLeft;
  return malloc(bytes);
}

TEST(KaNanoMemAllocator, RefusedChunkAnswersNull) {
  auto nano = std::make_unique<Nano>(&LimitedChunks);
  g_chunksLeft = 0;
  EXPECT_EQ(nano->Alloc(8), nullptr);
  EXPECT_EQ(nano->Alloc(Nano::BlockSize(kRecordClass)), nullptr);
  EXPECT_EQ(nano->ChunkCount(), 0);

  // The chunk comes but its record's chunk does not: the chunk is given up.
  g_chunksLeft = 1;
  EXPECT_EQ(nano->Alloc(100), nullptr);
  EXPECT_EQ(nano->ChunkCount(), 0);

  // With chunks to be had again the class works normally.
  g_chunksLeft = 2;
  void* block = nano->Alloc(100);
  ASSERT_NE(block, nullptr);
  memset(block, 0, 100);
  EXPECT_EQ(nano->ChunkCount(), 2);
}

TEST(KaNanoMemAllocator, ThreadsShareTheAllocator) {
  auto nano = std::make_unique<Nano>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&nano, t] {
      std::vector<std::pair<unsigned char*, uint32_t>> held;
      for (int round = 0; round < 2000; ++round) {
        // Threads share some classes (and the record class) and keep others to themselves.
        const uint32_t size = 1 + static_cast<uint32_t>((round * 37 + t * (round % 2)) % 300);
        auto* block = static_cast<unsigned char*>(nano->Alloc(size));
        ASSERT_NE(block, nullptr);
        memset(block, t + 1, size);
        held.emplace_back(block, size);
        if (round % 3 == 2) {
          for (auto [p, n] : held) {
            for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], t + 1);
            nano->Free(p, n);
          }
          held.clear();
        }
      }
      for (auto [p, n] : held) nano->Free(p, n);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST(KaNanoMemAllocator, OneProcessInstance) { EXPECT_EQ(&Nano::Get(), &Nano::Get()); }

}  // namespace
}  // namespace ka_base
