// Entry views over decoded content in memory and over stored bytes in the pack's stream.
#include "unpack_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "debug_interface.h"

namespace {

// The position after a seek, or false for an unknown origin.
bool SeekTarget(int64_t position, uint64_t size, int64_t offset, int origin, int64_t& target) {
  // The result is not checked against the content: -1 or 1000 is stored as it is, and ReadSpan
  // clamps it later. An unknown origin leaves target unwritten, so the callers, which pass
  // m_position as target, keep their old position.
  switch (origin) {
    case 0: target = offset; return true;
    case 1: target = position + offset; return true;
    case 2: target = static_cast<int64_t>(size) + offset; return true;
    default: return false;
  }
}

// The span [start, end) that a read of size bytes at position takes from content of contentSize
// bytes. A negative position lies past everything, as an unsigned position would.
void ReadSpan(int64_t position, int32_t size, uint64_t contentSize, uint64_t& start, uint64_t& end) {
  // The largest unsigned value makes the next line choose contentSize, so the span is empty.
  const uint64_t from = position < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(position);
  start = std::min(from, contentSize);
  // Callers must refuse size <= 0 first, since a negative size would turn into a huge unsigned
  // one. Position 18 and size 100 in 20 bytes give [18, 20).
  end = std::min(start + static_cast<uint64_t>(size), contentSize);
}

// The text of bytes up to the first NUL.
std::string TextOf(const char* bytes, size_t length) { return std::string(bytes, strnlen(bytes, length)); }

// A u32 length read through the view, refused above maximum.
bool ReadLength(CUnpackFile& view, uint32_t maximum, uint32_t& length) {
  uint8_t bytes[4];
  if (view.Read(4, bytes) != 4) return false;
  // Lowest byte first, put together by shifts so the host's byte order does not matter. The
  // position is already past these four bytes, even when the length is then refused.
  length = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  return length <= maximum;
}

}  // namespace

CMemoryUnpackFile::CMemoryUnpackFile(CByteBuffer& content, const FileInfo* entry) : m_entry(entry) {
  m_content.TakeOver(content);
}

std::string CMemoryUnpackFile::GetName() const { return m_entry != nullptr ? m_entry->Name : std::string(); }
uint32_t CMemoryUnpackFile::GetSizeInPack() const { return m_entry != nullptr ? m_entry->SizeInPack : 0; }
uint32_t CMemoryUnpackFile::GetSize() const { return m_entry != nullptr ? m_entry->OriginSize : 0; }
uint32_t CMemoryUnpackFile::GetWriteTime() const {
  return m_entry != nullptr ? m_entry->WriteTime : kNoWriteTime;
}

// Bounds the reads, whereas GetSize only repeats the record. An OriginSize of 25 over a buffer of
// 20 gives 20; once the content is handed over it is 0, so Read delivers nothing.
uint64_t CMemoryUnpackFile::ContentSize() const {
  if (!m_hasContent || m_entry == nullptr) return 0;
  return std::min<uint64_t>(m_entry->OriginSize, m_content.Capacity());
}

bool CMemoryUnpackFile::Seek(int64_t offset, int origin) {
  if (!m_hasContent) return false;
  return SeekTarget(m_position, GetSize(), offset, origin, m_position);
}

int32_t CMemoryUnpackFile::Read(int32_t size, void* buffer) {
  if (m_entry == nullptr || size <= 0) return 0;
  uint64_t start = 0;
  uint64_t end = 0;
  ReadSpan(m_position, size, ContentSize(), start, end);
  {
    // The lock covers just the copy; the position belongs to the one thread using the view.
    platform::CriticalSectionGuard guard(MemoryViewLock());
    if (end > start) std::memcpy(buffer, m_content.Data() + start, end - start);
  }
  // This also pulls a far position back: after a seek to 1000 in 20 bytes, a read delivers 0 and
  // leaves the position at 20.
  m_position = static_cast<int64_t>(end);
  return static_cast<int32_t>(end - start);
}

bool CMemoryUnpackFile::ReadString(std::string& out, uint32_t maximum) {
  uint32_t length = 0;
  if (!ReadLength(*this, maximum, length)) return false;
  // ReadLength has just read through Read, which leaves the position within the content, so the
  // cast cannot meet a negative value.
  const uint64_t start = static_cast<uint64_t>(m_position);
  if (start + length > ContentSize()) return false;
  out = TextOf(reinterpret_cast<const char*>(m_content.Data()) + start, length);
  // Moves by the full length, not by the text kept, so bytes after a NUL are skipped too.
  m_position += length;
  return true;
}

// Works once and ignores the position. Clearing m_hasContent makes later calls of Seek, ReadAll
// and TakeContent fail.
bool CMemoryUnpackFile::ReadAll(CByteBuffer& out) {
  if (!m_hasContent) return false;
  out.TakeOver(m_content);
  m_hasContent = false;
  return true;
}

CByteBuffer* CMemoryUnpackFile::TakeContent() {
  if (!m_hasContent) return nullptr;
  CByteBuffer* content = new CByteBuffer;
  content->TakeOver(m_content);
  m_hasContent = false;
  return content;
}

CMapUnpackFile::CMapUnpackFile(CPackFile* stream, const FileInfo* entry) : m_stream(stream), m_entry(entry) {}

std::string CMapUnpackFile::GetName() const { return m_entry != nullptr ? m_entry->Name : std::string(); }
uint32_t CMapUnpackFile::GetSizeInPack() const { return m_entry != nullptr ? m_entry->SizeInPack : 0; }
uint32_t CMapUnpackFile::GetSize() const { return m_entry != nullptr ? m_entry->OriginSize : 0; }
uint32_t CMapUnpackFile::GetWriteTime() const { return m_entry != nullptr ? m_entry->WriteTime : kNoWriteTime; }

bool CMapUnpackFile::Seek(int64_t offset, int origin) {
  if (m_stream == nullptr) return false;
  return SeekTarget(m_position, GetSize(), offset, origin, m_position);
}

int32_t CMapUnpackFile::Read(int32_t size, void* buffer) {
  if (m_entry == nullptr || m_stream == nullptr || size <= 0) return 0;
  // The stored bytes are the content, but never read beyond the entry's own area.
  const uint64_t contentSize = std::min(m_entry->OriginSize, m_entry->SizeInPack);
  uint64_t start = 0;
  uint64_t end = 0;
  ReadSpan(m_position, size, contentSize, start, end);
  // start is 64 bits wide, so the sum is too and can be compared with the limit below before it is
  // narrowed.
  const uint64_t at = m_entry->Offset + start;
  int32_t count = 0;
  // The stream is given a 32-bit signed offset; a place beyond that range delivers 0 bytes instead
  // of seeking to a wrapped one.
  if (end > start && at <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    // Seek and read share one lock, or another view could move the stream between them.
    platform::CriticalSectionGuard guard(StoredByteLock());
    if (m_stream->Seek(static_cast<int32_t>(at), 0) == 0) {
      count = std::max(0, m_stream->Read(static_cast<int32_t>(end - start), buffer));
    }
  }
  // Uses count rather than end, so after a short or failed read the position stands right behind
  // the bytes really delivered.
  m_position = static_cast<int64_t>(start) + count;
  return count;
}

bool CMapUnpackFile::ReadString(std::string& out, uint32_t maximum) {
  uint32_t length = 0;
  if (!ReadLength(*this, maximum, length)) return false;
  // ReadLength has held length to maximum, which also limits this allocation. out is assigned only
  // after a complete read, so a failure leaves it unchanged.
  std::string bytes(length, '\0');
  if (Read(static_cast<int32_t>(length), bytes.data()) != static_cast<int32_t>(length)) return false;
  out = TextOf(bytes.data(), length);
  return true;
}

bool CMapUnpackFile::ReadAll(CByteBuffer& out) {
  const uint32_t size = GetSize();
  if (out.Capacity() < size && !out.Reserve(size)) return false;
  // Starts over from the first byte whatever was read before; afterwards the position is behind
  // the last byte delivered.
  m_position = 0;
  return Read(static_cast<int32_t>(size), out.Data()) == static_cast<int32_t>(size);
}

// Reads a fresh copy through ReadAll, so unlike a memory view this one keeps its content and can
// be asked again.
CByteBuffer* CMapUnpackFile::TakeContent() {
  CByteBuffer* content = new CByteBuffer;
  if (!ReadAll(*content)) {
    delete content;
    return nullptr;
  }
  return content;
}
