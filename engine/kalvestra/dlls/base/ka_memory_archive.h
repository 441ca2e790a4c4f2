// KaMemoryArchive: an archive over a memory buffer. Storing, it writes into a block of its own
// that grows as needed; loading, it reads the bytes its block (or, in a derived class, a buffer
// somebody else owns) holds.
//
// Contract:
//  - A new archive is loading and empty. Create switches it to storing into a fresh (or reused)
//    block; what was written stays readable through GetData/GetLength until Close.
//  - Position and data never part: a Seek whose resulting position lies before the start, or
//    (loading) beyond the data, or (storing) beyond what can be allocated, flags the error, logs
//    the overflow and leaves the position where it was. Reads stop at the end of the data without
//    an error; writes grow the block by doubling.
//  - The block comes from the engine's tracked heap and is freed by Close or the destructor.
//  - Derived archives may point dataStart/cursor at a buffer they do not own (ownedBlock null,
//    length = capacity = its size); such an archive must stay loading, because a storing archive
//    writes into and grows its buffer.
#pragma once

#include <cstdint>

#include "ka_archive.h"

namespace ka_base {

class KaMemoryArchive : public KaArchive {
 public:
  // Loading, resource default encoding, no data.
  KaMemoryArchive();
  ~KaMemoryArchive() override;

  // Switches to storing and starts empty. A block of at least capacity bytes is reused, else a
  // block of exactly capacity bytes replaces it. False when that allocation fails (the archive
  // is then storing with no block and grows on the first write), and for a negative capacity
  // (nothing changes).
  bool Create(int32_t capacity);

  int32_t Serialize(void* buffer, int32_t length) override;
  void Seek(int32_t offset, int32_t origin) override;
  // Frees the owned block and forgets the data; true when no error was ever flagged.
  bool Close() override;
  int32_t Tell() const override;
  int32_t GetLength() const override;

  // The data written or held (length bytes), null when there is none.
  const uint8_t* GetData() const { return dataStart; }
  // Bytes allocated for the data.
  int32_t GetCapacity() const { return capacity; }

 protected:
  // Frees the owned block and clears every field; shared by Close and the destructor.
  void Release();

  uint8_t* ownedBlock = nullptr;  // freed on release; null when nothing is owned
  uint8_t* dataStart = nullptr;
  uint8_t* cursor = nullptr;
  int32_t length = 0;    // bytes of valid data
  int32_t capacity = 0;  // bytes allocated at dataStart

 private:
  // Checks a target position: true when it lies inside what the archive may address, growing
  // the block for a storing archive. Otherwise flags the error, logs it and answers false.
  bool CheckPosition(int64_t position);
  // Reallocates to the smallest doubling of the capacity that holds position bytes.
  bool Grow(int64_t position);
};

}  // namespace ka_base
