/*
 * Serves archive reads and writes from one growable heap block, tracked by a start, a cursor and a
 * data length that may be smaller than the capacity. Writing and seeking pass through
 * CheckPosition, which may reallocate the block through Grow, so pointers into it must not be kept
 * across such a call. Reads stop at the data length.
 */
#include "ka_memory_archive.h"

#include <climits>
#include <cstring>

#include "ka_base.h"
#include "ka_log.h"
#include "ka_memory.h"

namespace ka_base {
namespace {

// The source place the heap records for the archive's blocks.
constexpr const char* kHeapUnit = "engine\\kalvestra\\dlls\\base\\ka_file";

int32_t Saturate(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

}  // namespace

KaMemoryArchive::KaMemoryArchive() : KaArchive(kLoading, nullptr) {}

KaMemoryArchive::~KaMemoryArchive() { Release(); }

void KaMemoryArchive::Release() {
  kaMemFree(ownedBlock, kHeapUnit, __LINE__);
  ownedBlock = dataStart = cursor = nullptr;
  length = capacity = 0;
}

bool KaMemoryArchive::Create(int32_t newCapacity) {
  if (newCapacity < 0) return false;
  SetMode(kStoring);
  // A block that is already large enough is reused, with only the length reset.
  if (!ownedBlock || capacity < newCapacity) {
    Release();
    ownedBlock = static_cast<uint8_t*>(kaMemAlloc(static_cast<uint32_t>(newCapacity), kHeapUnit, __LINE__));
    if (ownedBlock) capacity = newCapacity;
  }
  dataStart = cursor = ownedBlock;
  length = 0;
  return ownedBlock || newCapacity == 0;
}

bool KaMemoryArchive::CheckPosition(int64_t position) {
  const bool outside = position < 0 || (IsLoading() && position > length) || position > INT32_MAX;
  if (outside) {
    SetError();
    KaLog::Error(kaGetBaseLog(), "KaMemoryArchive: overflow, size = %d, offset = %d\n", length,
                 Saturate(position));
    return false;
  }
  if (IsStoring() && position > capacity && !Grow(position)) {
    SetError();
    return false;
  }
  return true;
}

bool KaMemoryArchive::Grow(int64_t position) {
  // Doubles until the position fits: capacity 100 and position 350 give 200, then 400. The 64-bit
  // type keeps the doubling from overflowing before the cap below.
  int64_t newCapacity = (capacity > 0 ? capacity : 1) * int64_t{2};
  while (newCapacity < position) newCapacity *= 2;
  if (newCapacity > INT32_MAX) newCapacity = INT32_MAX;
  uint8_t* block = static_cast<uint8_t*>(kaMemAlloc(static_cast<uint32_t>(newCapacity), kHeapUnit, __LINE__));
  if (!block) return false;
  // Taken while cursor and dataStart still point into the old block; afterwards it places the
  // cursor in the new one.
  const int32_t offset = Tell();
  if (length > 0) std::memcpy(block, dataStart, static_cast<size_t>(length));
  kaMemFree(ownedBlock, kHeapUnit, __LINE__);
  ownedBlock = dataStart = block;
  cursor = block + offset;
  capacity = static_cast<int32_t>(newCapacity);
  return true;
}

int32_t KaMemoryArchive::Serialize(void* buffer, int32_t n) {
  if (n < 0) {
    SetError();
    return 0;
  }
  const int32_t position = Tell();
  if (IsLoading()) {
    const int32_t available = length > position ? length - position : 0;
    // A short read is no error: with 3 bytes left, a request for 8 returns 3.
    if (n > available) n = available;
    if (n > 0) std::memcpy(buffer, cursor, static_cast<size_t>(n));
    cursor += n;
    return n;
  }
  const int64_t end = int64_t{position} + n;
  if (!CheckPosition(end)) return 0;
  // A write after a seek past the end would otherwise make the unwritten gap part of the data.
  if (position > length) std::memset(dataStart + length, 0, static_cast<size_t>(position - length));
  if (n > 0) std::memcpy(cursor, buffer, static_cast<size_t>(n));
  cursor += n;
  if (end > length) length = static_cast<int32_t>(end);
  return n;
}

void KaMemoryArchive::Seek(int32_t offset, int32_t origin) {
  int64_t position;
  switch (origin) {
    case 1:
      position = int64_t{Tell()} + offset;
      break;
    case 2:
      // Counts back from the end: length 100 and offset 10 give position 90.
      position = int64_t{length} - offset;
      break;
    default:
      position = offset;
      break;
  }
  // dataStart is read after the check, because CheckPosition may have moved the block; on failure
  // the cursor stays put.
  if (CheckPosition(position)) cursor = dataStart + position;
}

bool KaMemoryArchive::Close() {
  Release();
  return KaArchive::Close();
}

int32_t KaMemoryArchive::Tell() const { return static_cast<int32_t>(cursor - dataStart); }

int32_t KaMemoryArchive::GetLength() const { return length; }

}  // namespace ka_base
