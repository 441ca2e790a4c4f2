// The owned byte array of the pack library.
#include "byte_buffer.h"

#include <cstring>
#include <new>

// Each array has one owner: both moves go through TakeOver, and Free leaves a null pointer with
// capacity 0, so a repeated Free only deletes null.
CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept { TakeOver(other); }

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept {
  if (this != &other) TakeOver(other);
  return *this;
}

CByteBuffer::~CByteBuffer() { Free(); }

bool CByteBuffer::Reserve(size_t n) {
  if (n <= m_capacity) return true;
  // Freeing first means the old and new arrays never coexist, and a failed allocation finds the
  // capacity already 0.
  Free();
  m_data = new (std::nothrow) uint8_t[n];
  if (m_data == nullptr) return false;
  m_capacity = n;
  return true;
}

bool CByteBuffer::Grow(size_t n) {
  if (n <= m_capacity) return true;
  uint8_t* grown = new (std::nothrow) uint8_t[n];
  if (grown == nullptr) return false;
  // The used length is not tracked, so the whole old capacity is copied.
  if (m_capacity > 0) std::memcpy(grown, m_data, m_capacity);
  delete[] m_data;
  m_data = grown;
  m_capacity = n;
  return true;
}

void CByteBuffer::TakeOver(CByteBuffer& other) {
  if (&other == this) return;
  Free();
  m_data = other.m_data;
  m_capacity = other.m_capacity;
  other.m_data = nullptr;
  other.m_capacity = 0;
}

void CByteBuffer::Free() {
  delete[] m_data;
  m_data = nullptr;
  m_capacity = 0;
}
