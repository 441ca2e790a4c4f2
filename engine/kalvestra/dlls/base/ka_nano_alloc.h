// KaNanoMemAllocator: a size-class allocator for blocks of 1 to 16384 bytes.
//
// Class i serves blocks of 8i + 8 bytes. Each class keeps a free list of its blocks, refilled with a
// chunk of the C run-time heap of at most 64 blocks and at most 16384 bytes, and has a lock of its
// own, so threads asking for different sizes do not wait for each other. Blocks go back to their
// class's free list, never to the C run-time heap; the chunks are released when the allocator is
// destroyed. Every chunk is noted in a chunk record kept in a block of the allocator itself.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ka_base {

class KaNanoMemAllocator {
 public:
  // The number of size classes.
  static constexpr int eChunkNumber = 2048;
  // Where chunks come from: the C run-time heap unless a test says otherwise.
  using ChunkSource = void* (*)(size_t bytes);

  // The process's instance, made on first use and destroyed at process exit.
  static KaNanoMemAllocator& Get();

  // An allocator of its own. Chunks come from source (malloc when null), which must answer
  // memory that free() releases; tests pass a source that refuses.
  explicit KaNanoMemAllocator(ChunkSource source = nullptr);
  virtual ~KaNanoMemAllocator();
  KaNanoMemAllocator(const KaNanoMemAllocator&) = delete;
  KaNanoMemAllocator& operator=(const KaNanoMemAllocator&) = delete;

  // A block of at least size bytes (1..16384), 8-byte aligned; any other size fails an assertion.
  // Null when the C run-time heap refuses a chunk.
  virtual void* Alloc(uint32_t size);
  // Gives back a block of Alloc with the size it was asked for. Null is ignored.
  virtual void Free(void* block, uint32_t size);

  // The size class of a request; fails an assertion outside 1..16384.
  static int ClassOf(uint32_t size);
  // Bytes of one block of a class.
  static uint32_t BlockSize(int classIndex);
  // Bytes of one chunk of a class: as many blocks as fit in 16384 bytes, at most 64.
  static uint32_t ChunkSize(int classIndex);
  // Chunks taken so far.
  int ChunkCount();

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct ChunkRecord {
    ChunkRecord* next;
    void* chunk;
  };

  void* Refill(int classIndex);
  void* Pop(int classIndex);

  FreeBlock* m_freeLists[eChunkNumber] = {};
  volatile int32_t m_classLocks[eChunkNumber] = {};
  ChunkRecord* m_chunks = nullptr;
  volatile int32_t m_chunkLock = 0;
  ChunkSource m_source;
};

}  // namespace ka_base
