// The pack streams: disk and memory, with and without the kind-tag record.
#include "pack_file.h"

#include <algorithm>
#include <cstring>

#include "debug_interface.h"
#include "ka_file.h"
#include "ka_file_system_ref.h"

namespace {

// Where the memory stream reports its failures from.
constexpr const char* kPackFileSource = "engine\\kalvestra\\sdk\\packet\\pack_file";

// Growth targets of a memory stream: small tables fit the first, most packs the second; beyond
// that the stream grows by a large margin so that appending entry after entry rarely copies.
constexpr int64_t kSmallTarget = 10240;
constexpr int64_t kMediumTarget = 1048576;
constexpr int64_t kLargeMargin = 52428800;

// The ReadBuffer scratch buffer that the memory streams share: one for each thread, so that
// tables decoded on two threads at once (two packs opening) never read through the same bytes.
CByteBuffer& SharedMemoryScratch() {
  thread_local CByteBuffer scratch;
  return scratch;
}

}  // namespace

// ---- CPackFile ----

bool CPackFile::OpenFile(const char* path, const char* mode) {
  if (!Open(path, mode)) return false;
  m_opened = 1;
  return true;
}

bool CPackFile::CreateFile(const char* name) {
  if (!Create(name)) return false;
  m_opened = 1;
  return true;
}

bool CPackFile::ReadString(std::string& out, uint32_t maximum) {
  uint8_t bytes[4];
  if (Read(4, bytes) != 4) return false;
  const uint32_t length =
      bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
  if (length > maximum || length > static_cast<uint32_t>(INT32_MAX) - 1) return false;
  char* text = nullptr;
  if (!ReadBuffer(text, static_cast<int32_t>(length))) return false;
  out.assign(text);
  return true;
}

// ---- CAnsiPackFile ----

bool CAnsiPackFile::SetFlag(const std::string&, const std::string&, int32_t) { return false; }
const std::string& CAnsiPackFile::GetName() { return m_file.GetName(); }
int32_t CAnsiPackFile::GetSize() { return m_file.GetSize(); }
int32_t CAnsiPackFile::Tell() { return m_file.Tell(); }
int CAnsiPackFile::Seek(int32_t offset, int origin) { return m_file.Seek(offset, origin); }
void CAnsiPackFile::Flush() { m_file.Flush(); }
int32_t CAnsiPackFile::Read(int32_t size, void* buffer) { return m_file.Read(size, buffer); }
int32_t CAnsiPackFile::Write(const void* buffer, int32_t size) { return m_file.Write(buffer, size); }
bool CAnsiPackFile::ReadBuffer(char*& out, int32_t size) { return m_file.ReadBuffer(out, size); }
bool CAnsiPackFile::WriteString(const char* text, int32_t length) { return m_file.WriteString(text, length); }
void CAnsiPackFile::Close() { m_file.Close(); }
bool CAnsiPackFile::Create(const char* name) { return m_file.Create(name); }
bool CAnsiPackFile::Open(const char* path, const char* mode) { return m_file.Open(path, mode); }

// ---- The Flag streams ----

template <class Stream>
bool CFlagStream<Stream>::SetFlag(const std::string& openTag, const std::string& closeTag, int32_t offset) {
  m_flagSet = true;
  m_openTag = openTag;
  m_closeTag = closeTag;
  m_recordPosition = this->Tell() + offset;
  return WriteTagAt(m_recordPosition, m_openTag);
}

template <class Stream>
void CFlagStream<Stream>::Close() {
  if (m_flagSet) WriteTagAt(m_recordPosition, m_closeTag);
  m_flagSet = false;
  Stream::Close();
}

template class CFlagStream<CAnsiPackFile>;
template class CFlagStream<CMemoryPackFile>;

CFlagPackFile::~CFlagPackFile() { Close(); }

bool CFlagPackFile::WriteTagAt(int32_t recordPosition, const std::string& tag) {
  if (!m_file.IsOpen()) return false;
  const int32_t position = m_file.Tell();
  const std::string name = m_file.GetName();
  const std::string mode = m_file.GetMode();
  // The tag goes through a stream of its own mode: the stream may have been opened for reading
  // only, and the record must reach the disk before the pack goes on.
  m_file.Close();
  bool opened = m_file.Open(name.c_str(), "rb+");
  if (!opened) {
    MakeFileWritable(name.c_str(), ka_base::KaFile::kAttributeWritable);
    opened = m_file.Open(name.c_str(), "rb+");
  }
  bool written = false;
  if (opened && m_file.Seek(recordPosition, SEEK_SET) == 0) {
    const auto size = static_cast<int32_t>(tag.size() + 1);
    written = m_file.Write(tag.c_str(), size) == size;
  }
  m_file.Close();
  // Reopened in its own mode, except that "wb+" would empty the pack.
  const std::string reopenMode = mode == "wb+" ? "rb+" : mode;
  if (m_file.Open(name.c_str(), reopenMode.c_str())) m_file.Seek(position, SEEK_SET);
  return written;
}

CFlagMemoryPackFile::~CFlagMemoryPackFile() { Close(); }

bool CFlagMemoryPackFile::WriteTagAt(int32_t recordPosition, const std::string& tag) {
  const int32_t position = Tell();
  if (Seek(recordPosition, SEEK_SET) != 0) return false;
  const auto size = static_cast<int32_t>(tag.size() + 1);
  const bool written = Write(tag.c_str(), size) == size;
  Seek(position, SEEK_SET);
  return written;
}

// ---- CMemoryPackFile ----

CMemoryPackFile::~CMemoryPackFile() = default;

bool CMemoryPackFile::SetFlag(const std::string&, const std::string&, int32_t) { return false; }
const std::string& CMemoryPackFile::GetName() { return m_name; }
int32_t CMemoryPackFile::GetSize() { return m_size; }
int32_t CMemoryPackFile::Tell() { return m_position; }
void CMemoryPackFile::Flush() {}

bool CMemoryPackFile::CheckMemory(int64_t need) {
  if (need <= static_cast<int64_t>(m_data.Capacity())) return true;
  const int64_t target = need < kSmallTarget    ? kSmallTarget
                         : need < kMediumTarget ? kMediumTarget
                                                : need + kLargeMargin;
  if (need > INT32_MAX || !m_data.Grow(static_cast<size_t>(target))) {
    LogErrPlace(kPackFileSource, __LINE__, "CMemoryPackFile::CheckMemory");
    return false;
  }
  return true;
}

int CMemoryPackFile::Seek(int32_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = int64_t{m_position} + offset;
      break;
    case SEEK_END:
      target = int64_t{m_size} + offset;
      break;
    default:
      return -1;
  }
  if (!CheckMemory(target)) return -1;
  m_position = static_cast<int32_t>(std::max<int64_t>(target, 0));
  if (m_position > m_size) {
    // The bytes skipped over are zero, so no stale memory can reach what is read or saved.
    std::memset(m_data.Data() + m_size, 0, static_cast<size_t>(m_position - m_size));
    m_size = m_position;
  }
  return 0;
}

int32_t CMemoryPackFile::Write(const void* buffer, int32_t size) {
  if (size <= 0 || !CheckMemory(int64_t{m_position} + size)) return 0;
  std::memcpy(m_data.Data() + m_position, buffer, static_cast<size_t>(size));
  m_position += size;
  m_size = std::max(m_size, m_position);
  return size;
}

int32_t CMemoryPackFile::Read(int32_t size, void* buffer) {
  if (size <= 0) return 0;
  const int32_t begin = std::min(m_position, m_size);
  const auto end = static_cast<int32_t>(std::min<int64_t>(int64_t{m_position} + size, m_size));
  m_position = end;
  if (end <= begin) return 0;
  const uint8_t* from = m_data.Data() + begin;
  if (!m_text) {
    std::memcpy(buffer, from, static_cast<size_t>(end - begin));
    return end - begin;
  }
  // Text mode: line ends lose their CR, and a 0xFF byte ends the text.
  auto* to = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  for (int32_t i = 0; i < end - begin && from[i] != 0xFF; ++i) {
    if (from[i] != 0x0D) to[delivered++] = from[i];
  }
  return delivered;
}

bool CMemoryPackFile::ReadBuffer(char*& out, int32_t size) {
  if (size < 0) return false;
  CByteBuffer& scratch = SharedMemoryScratch();
  if (!scratch.Reserve(static_cast<size_t>(size) + 1)) return false;
  char* buffer = reinterpret_cast<char*>(scratch.Data());
  const int32_t count = Read(size, buffer);
  buffer[count] = '\0';
  out = buffer;
  return count == size;
}

bool CMemoryPackFile::WriteString(const char* text, int32_t length) {
  if (text == nullptr || length < 0) return false;
  const auto bytes = length == 0 ? static_cast<int32_t>(std::strlen(text)) : length;
  return Write(text, bytes) == bytes;
}

void CMemoryPackFile::Close() {
  m_data.Free();
  m_name.clear();
  m_size = 0;
  m_position = 0;
  m_text = false;
}

bool CMemoryPackFile::Create(const char* name) {
  m_size = 0;
  m_name = name;
  m_position = 0;
  m_text = false;
  return true;
}

bool CMemoryPackFile::Open(const char* path, const char* mode) {
  CAnsiFile file;
  if (!file.Open(path, mode)) return false;
  const int32_t size = file.GetSize();
  if (size < 0 || !m_data.Reserve(static_cast<size_t>(size)) || file.Read(size, m_data.Data()) != size) {
    // Nothing half-read is kept: the stream is empty again.
    m_name.clear();
    m_size = 0;
    m_position = 0;
    return false;
  }
  m_size = size;
  m_name = path;
  m_position = 0;
  m_text = std::strchr(mode, 't') != nullptr;
  return true;
}

void CMemoryPackFile::Adopt(const char* name, CByteBuffer& bytes, int32_t size) {
  m_data.TakeOver(bytes);
  m_size = std::clamp<int32_t>(size, 0, static_cast<int32_t>(std::min<size_t>(m_data.Capacity(), INT32_MAX)));
  m_name = name;
  m_position = 0;
  m_text = false;
}

// ---- File functions ----

bool MakeFileWritable(const char* path, int32_t attributes) {
  ka_base::KaFileSystemRef fileSystem;
  return fileSystem.Get() != nullptr && fileSystem.Get()->SetAttributes(path, attributes);
}

bool DeleteFileViaEngine(const char* path) {
  ka_base::KaFileSystemRef fileSystem;
  return fileSystem.Get() != nullptr && fileSystem.Get()->Remove(path, false, false);
}

int64_t GetFileTimeViaEngine(const char* path) {
  ka_base::KaFileSystemRef fileSystem;
  return fileSystem.Get() != nullptr ? fileSystem.Get()->GetModificationTime(path) : -1;
}
