#include "ka_nano_alloc.h"

#include <algorithm>
#include <cstdlib>

#include "ka_assert.h"
#include "ka_spin_lock.h"

namespace ka_base {
namespace {

constexpr uint32_t kMaxChunkBytes = 16384;
constexpr uint32_t kMaxBlocksPerChunk = 64;

void* MallocChunk(size_t bytes) { return std::malloc(bytes); }

}  // namespace

KaNanoMemAllocator& KaNanoMemAllocator::Get() {
  // The language's guarded initialisation of a local static creates it exactly once, even when
  // two threads ask at the same moment.
  static KaNanoMemAllocator instance;
  return instance;
}

KaNanoMemAllocator::KaNanoMemAllocator(ChunkSource source)
    : m_source(source != nullptr ? source : &MallocChunk) {}

KaNanoMemAllocator::~KaNanoMemAllocator() {
  // The records live inside chunks of the record class, so every address is read out before the
  // first chunk goes.
  size_t count = 0;
  for (ChunkRecord* record = m_chunks; record != nullptr; record = record->next) ++count;
  void** chunks = static_cast<void**>(std::malloc(count * sizeof(void*)));
  if (chunks == nullptr) return;  // only at process exit with no memory left: leave them
  size_t index = 0;
  for (ChunkRecord* record = m_chunks; record != nullptr; record = record->next)
    chunks[index++] = record->chunk;
  for (index = 0; index < count; ++index) std::free(chunks[index]);
  std::free(chunks);
}

int KaNanoMemAllocator::ClassOf(uint32_t size) {
  // Size 0 wraps round to a class far above the last one and so fails like an oversized request.
  const int iIdx = static_cast<int>((size - 1) / 8);
  // clang-format off
  KA_ASSERT(iIdx>=0 && iIdx<eChunkNumber);
  // clang-format on
  return iIdx;
}

uint32_t KaNanoMemAllocator::BlockSize(int classIndex) { return 8 * static_cast<uint32_t>(classIndex) + 8; }

uint32_t KaNanoMemAllocator::ChunkSize(int classIndex) {
  const uint32_t blockSize = BlockSize(classIndex);
  return std::min(kMaxChunkBytes / blockSize * blockSize, kMaxBlocksPerChunk * blockSize);
}

void* KaNanoMemAllocator::Alloc(uint32_t size) {
  // A chunk record takes a block of its own class; with 8-byte pointers that is not class 0.
  constexpr int recordClass = static_cast<int>((sizeof(ChunkRecord) - 1) / 8);
  const int classIndex = ClassOf(size);
  KaSpinLockGuard guard(&m_classLocks[classIndex]);
  if (m_freeLists[classIndex] == nullptr) {
    void* chunk = Refill(classIndex);
    if (chunk == nullptr) return nullptr;
    // The record class notes its chunks in their own first block, so it never takes its own lock
    // twice; every other class takes the record from the record class.
    ChunkRecord* record =
        static_cast<ChunkRecord*>(classIndex == recordClass ? Pop(classIndex) : Alloc(sizeof(ChunkRecord)));
    if (record == nullptr) {
      // Without a record the chunk could never be released: give it up and refuse the request.
      m_freeLists[classIndex] = nullptr;
      std::free(chunk);
      return nullptr;
    }
    record->chunk = chunk;
    KaSpinLockGuard chunkGuard(&m_chunkLock);
    record->next = m_chunks;
    m_chunks = record;
  }
  return Pop(classIndex);
}

void KaNanoMemAllocator::Free(void* block, uint32_t size) {
  const int classIndex = ClassOf(size);
  if (block == nullptr) return;
  KaSpinLockGuard guard(&m_classLocks[classIndex]);
  FreeBlock* freed = static_cast<FreeBlock*>(block);
  freed->next = m_freeLists[classIndex];
  m_freeLists[classIndex] = freed;
}

int KaNanoMemAllocator::ChunkCount() {
  KaSpinLockGuard guard(&m_chunkLock);
  int count = 0;
  for (ChunkRecord* record = m_chunks; record != nullptr; record = record->next) ++count;
  return count;
}

// Called with the class's lock held and its free list empty. Links every block of a new chunk into
// the free list in address order and answers the chunk, or null when the chunk is refused.
void* KaNanoMemAllocator::Refill(int classIndex) {
  const uint32_t blockSize = BlockSize(classIndex);
  const uint32_t chunkSize = ChunkSize(classIndex);
  KaSpinLockGuard chunkGuard(&m_chunkLock);
  char* chunk = static_cast<char*>(m_source(chunkSize));
  if (chunk == nullptr) return nullptr;
  FreeBlock* next = nullptr;
  for (uint32_t offset = chunkSize; offset != 0;) {
    offset -= blockSize;
    FreeBlock* block = reinterpret_cast<FreeBlock*>(chunk + offset);
    block->next = next;
    next = block;
  }
  m_freeLists[classIndex] = next;
  return chunk;
}

void* KaNanoMemAllocator::Pop(int classIndex) {
  FreeBlock* block = m_freeLists[classIndex];
  m_freeLists[classIndex] = block->next;
  return block;
}

}  // namespace ka_base
