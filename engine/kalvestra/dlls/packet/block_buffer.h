// CBlockBuffer: the program's download buffer. The pieces of a pack entry received from the update
// server are appended to it in fixed blocks of 61440 bytes, and read back either one block-bounded
// run at a time (the storage methods and block writes of the packs read it so, without copying)
// or gathered into one contiguous area.
//
// Contract:
//  - The buffer collects one entry at a time: appended while the pieces arrive, then read out
//    completely, which leaves it empty with its blocks kept for the next entry.
//  - It never moves stored bytes; growth adds blocks. Blocks stay allocated until Release.
//  - It holds at most kMaxBytes bytes (so every count and position fits 32 bits); an Append past
//    that, like one whose block cannot be allocated, answers false with nothing stored.
//  - Not locked: the update thread owns the global buffer (TheBlockBuffer).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CBlockBuffer {
 public:
  static constexpr int32_t kBlockSize = 61440;
  // The most bytes the buffer holds at once: the largest whole number of blocks below 2^31.
  static constexpr int64_t kMaxBytes = (int64_t{INT32_MAX} / kBlockSize) * kBlockSize;

  // The gather area: its bytes and capacity; the gathered bytes are its first size bytes.
  struct GatherArea {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    size_t size = 0;
  };

  CBlockBuffer() = default;
  CBlockBuffer(const CBlockBuffer&) = delete;
  CBlockBuffer& operator=(const CBlockBuffer&) = delete;
  // Release, and the gather area is freed.
  ~CBlockBuffer();

  // Stores count bytes after those stored so far. count 0 is true; false, with nothing stored,
  // when a block cannot be allocated or the buffer would hold more than kMaxBytes.
  bool Append(const void* bytes, size_t count);
  // Makes room for count more bytes by adding blocks; false when a block cannot be allocated (the
  // blocks allocated before stay) or the total would pass kMaxBytes.
  bool Grow(size_t count);
  // Hands out in out the next run of unread bytes, at most up to the end of its block, and
  // answers its length. When nothing is left unread it empties the buffer (blocks kept) and
  // answers 0.
  int32_t ReadChunk(const uint8_t*& out);
  // Copies every unread byte into the gather area (grown to exactly the need when it is too
  // small) and empties the buffer; area then describes it. When the larger area cannot be
  // allocated, false: the buffer keeps its bytes and area is left empty.
  bool GatherAll(GatherArea& area);
  // Empties the buffer and frees every block (the gather area stays).
  void Release();

  // Bytes appended but not yet read.
  uint32_t UnreadSize() const { return static_cast<uint32_t>(m_writePosition - m_readPosition); }
  // Bytes all blocks together can hold.
  int64_t Allocated() const { return m_allocated; }

 private:
  std::vector<uint8_t*> m_blocks;
  int64_t m_writePosition = 0;
  int64_t m_allocated = 0;
  int64_t m_readPosition = 0;
  uint8_t* m_gather = nullptr;
  size_t m_gatherCapacity = 0;
};

// The program's one download buffer.
CBlockBuffer& TheBlockBuffer();
