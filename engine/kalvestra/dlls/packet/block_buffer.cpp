// The download block buffer.
#include "block_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

// Two running positions address the stored bytes: dividing one by kBlockSize gives the block, and
// the remainder gives the place inside it. Append moves the write position and ReadChunk the read
// position. Apart from Release, only the ReadChunk call that finds nothing unread sets both back
// to zero, so a reader has to go on until it gets 0 before the blocks are filled from the start
// again.
CBlockBuffer::~CBlockBuffer() {
  Release();
  delete[] m_gather;
}

bool CBlockBuffer::Grow(size_t count) {
  if (count > static_cast<size_t>(kMaxBytes - m_writePosition)) return false;
  // With 60000 bytes written, 61440 allocated and count 70000, needed is 68560, so two blocks are
  // added; zero or less means the present blocks suffice.
  int64_t needed = m_writePosition - m_allocated + static_cast<int64_t>(count);
  while (needed > 0) {
    uint8_t* block = new (std::nothrow) uint8_t[kBlockSize];
    if (block == nullptr) return false;
    m_blocks.push_back(block);
    m_allocated += kBlockSize;
    needed -= kBlockSize;
  }
  return true;
}

bool CBlockBuffer::Append(const void* bytes, size_t count) {
  if (count == 0) return true;
  if (!Grow(count)) return false;
  const auto* from = static_cast<const uint8_t*>(bytes);
  int64_t position = m_writePosition;
  size_t left = count;
  // Block by block: the rest of the current block, whole blocks, then the start of the last one.
  while (left > 0) {
    const int64_t offset = position % kBlockSize;
    const size_t piece = std::min<size_t>(left, static_cast<size_t>(kBlockSize - offset));
    std::memcpy(m_blocks[static_cast<size_t>(position / kBlockSize)] + offset, from, piece);
    from += piece;
    position += static_cast<int64_t>(piece);
    left -= piece;
  }
  m_writePosition = position;
  return true;
}

int32_t CBlockBuffer::ReadChunk(const uint8_t*& out) {
  if (m_readPosition == m_writePosition) {
    m_readPosition = 0;
    m_writePosition = 0;
    return 0;
  }
  const int64_t offset = m_readPosition % kBlockSize;
  out = m_blocks[static_cast<size_t>(m_readPosition / kBlockSize)] + offset;
  // With 70000 bytes unread from position 0, successive calls give 61440, 8560 and then 0.
  const int64_t length = std::min(m_writePosition - m_readPosition, kBlockSize - offset);
  m_readPosition += length;
  return static_cast<int32_t>(length);
}

bool CBlockBuffer::GatherAll(GatherArea& area) {
  area = GatherArea{};
  const auto n = static_cast<size_t>(m_writePosition - m_readPosition);
  // With nothing unread and no earlier gather, n is 0 and area.data stays null.
  if (n > m_gatherCapacity) {
    uint8_t* grown = new (std::nothrow) uint8_t[n];
    if (grown == nullptr) return false;
    delete[] m_gather;
    m_gather = grown;
    m_gatherCapacity = n;
  }
  size_t gathered = 0;
  const uint8_t* chunk = nullptr;
  // The last call, which returns 0, is what empties the buffer.
  while (int32_t length = ReadChunk(chunk)) {
    std::memcpy(m_gather + gathered, chunk, static_cast<size_t>(length));
    gathered += static_cast<size_t>(length);
  }
  area.data = m_gather;
  area.capacity = m_gatherCapacity;
  area.size = gathered;
  return true;
}

void CBlockBuffer::Release() {
  m_writePosition = 0;
  m_allocated = 0;
  m_readPosition = 0;
  for (uint8_t* block : m_blocks) delete[] block;
  m_blocks.clear();
}

CBlockBuffer& TheBlockBuffer() {
  static CBlockBuffer buffer;
  return buffer;
}
