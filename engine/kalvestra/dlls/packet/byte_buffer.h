// CByteBuffer: an owned, growable array of bytes. The pack library's streams, storage methods and
// entry views keep their scratch and content memory in it, so that buffers are reused instead of
// allocated for every entry.
//
// Contract:
//  - The buffer owns its array; moving (or TakeOver) hands the array on and leaves the source
//    empty. It cannot be copied.
//  - Allocation failures are answers (false), never exceptions; after a failed Reserve the buffer
//    is empty, after a failed Grow it keeps its old array and contents.
//  - Not safe from two threads at once.
#pragma once
#include <cstddef>
#include <cstdint>

class CByteBuffer {
 public:
  CByteBuffer() = default;
  // Takes over other's array; other is left empty.
  CByteBuffer(CByteBuffer&& other) noexcept;
  CByteBuffer& operator=(CByteBuffer&& other) noexcept;
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;
  // Frees the array.
  ~CByteBuffer();

  // Makes room for n bytes without keeping the contents: nothing when the capacity holds n, else
  // the array is freed and exactly n bytes are allocated. False when that fails (then empty).
  bool Reserve(size_t n);
  // Makes room for n bytes keeping the contents: nothing when the capacity holds n, else exactly
  // n bytes are allocated, the old bytes copied in and the old array freed. False when the
  // allocation fails; the old array then stays as it was.
  bool Grow(size_t n);
  // Frees its own array and takes other's array and capacity; other is left empty.
  void TakeOver(CByteBuffer& other);
  // Frees the array; the buffer is empty (capacity 0) afterwards.
  void Free();

  // The array (null while empty) and its size in bytes.
  uint8_t* Data() { return m_data; }
  const uint8_t* Data() const { return m_data; }
  size_t Capacity() const { return m_capacity; }

 private:
  uint8_t* m_data = nullptr;
  size_t m_capacity = 0;
};
