// The stdio wrapper of the pack library.
#include "ansi_file.h"

#include <atomic>
#include <cstring>

#include "debug_interface.h"
#include "ka_file.h"
#include "ka_file_system_ref.h"
#include "platform/stdio_file.h"

namespace {

// Wraps a stdio stream for reading, writing and seeking, and keeps its own copy of the stream
// position so that needless seeks can be skipped. Open or Create must succeed first; without a
// stream the calls return zero or a failure value. Reads and writes pass through SwitchTo, which
// makes changing direction on one stream legal. This counter is shared by all objects and goes up
// on a successful open and down on the matching close.
std::atomic<int32_t> g_openFiles{0};

// The read buffer grows in steps of this many bytes.
constexpr size_t kReadBufferStep = 1024;

}  // namespace

CAnsiFile::~CAnsiFile() { Close(); }

int32_t CAnsiFile::OpenFileCount() { return g_openFiles.load(); }

bool CAnsiFile::Open(const char* path, const char* mode) {
  // Whatever was open is closed first, so a failed open leaves the object without a file.
  Close();
  DebugNull() << "打开文件[" << path << "] mode[" << mode << "]";
  m_file = platform::OpenStdioFile(path, mode);
  if (m_file == nullptr) return false;
  const int32_t open = ++g_openFiles;
  DebugNull() << "一共打开文件" << open << "\n";
  m_name = path;
  m_mode = mode;
  m_position = 0;
  m_last = kNone;
  return true;
}

bool CAnsiFile::Create(const char* path) {
  if (Open(path, "wb+")) return true;
  // Make the missing parents one level at a time from the left: "a\b\c.kap" makes "a", then
  // "a\b". Levels that exist already are success for MakeDir.
  {
    ka_base::KaFileSystemRef fileSystem;
    if (fileSystem.Get() != nullptr) {
      const std::string full(path);
      for (size_t i = 0; i < full.size(); ++i) {
        // Skipping index 0 avoids an empty directory name when the path starts with a separator.
        // MakeDir results are not looked at; the second Open decides.
        if (i > 0 && (full[i] == '\\' || full[i] == '/'))
          fileSystem.Get()->MakeDir(full.substr(0, i).c_str(), false);
      }
    }
  }
  if (Open(path, "wb+")) return true;
  DebugErr() << "Can't create ansi file![" << path << "]\n";
  return false;
}

void CAnsiFile::Close() {
  if (m_file != nullptr) {
    const int32_t open = --g_openFiles;
    if (std::fclose(m_file) != 0) DebugErr() << "文件关闭失败！";
    DebugNull() << "一共打开文件" << open << "\n";
    // The stream is gone after fclose even when it reports an error, so the pointer is dropped
    // either way and a second Close does not count down again.
    m_file = nullptr;
  }
  // Pointers handed out by ReadBuffer end here.
  m_readBuffer.Free();
}

void CAnsiFile::SwitchTo(LastOperation operation) {
  if (m_last != operation) {
    // C requires a positioning call between writing and reading on an update stream; a seek by
    // zero satisfies that without moving. Callers check m_file first.
    std::fseek(m_file, 0, SEEK_CUR);
    m_last = operation;
  }
}

int32_t CAnsiFile::Read(int32_t size, void* buffer) {
  if (m_file == nullptr || size <= 0) return 0;
  SwitchTo(kRead);
  const auto count = static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(size), m_file));
  m_position += count;
  return count;
}

int32_t CAnsiFile::Write(const void* buffer, int32_t size) {
  if (m_file == nullptr || size <= 0) return 0;
  SwitchTo(kWrite);
  const auto count = static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(size), m_file));
  if (count != size) DebugErr() << "PutBuffer Err![" << m_name << "]\n";
  m_position += count;
  return count;
}

int CAnsiFile::Seek(int32_t offset, int origin) {
  if (m_file == nullptr) return -1;
  // This shortcut relies on m_position matching the stream, so code that moves the stream must
  // update it or move the stream back.
  if (origin == SEEK_SET && offset == m_position) return 0;
  const int result = std::fseek(m_file, offset, origin);
  if (result != 0) return result;
  if (origin == SEEK_SET) {
    m_position = offset;
  } else if (origin == SEEK_CUR) {
    m_position += offset;
  } else {
    // The distance from the end says nothing about the absolute position, so the stream is asked.
    m_position = static_cast<int32_t>(std::ftell(m_file));
  }
  return 0;
}

int32_t CAnsiFile::GetSize() {
  if (m_file == nullptr) return 0;
  const long previous = std::ftell(m_file);
  if (std::fseek(m_file, 0, SEEK_END) != 0) return m_position;
  const long size = std::ftell(m_file);
  // Puts the stream back where it was, which is why m_position needs no change.
  if (size != previous) std::fseek(m_file, previous, SEEK_SET);
  return static_cast<int32_t>(size);
}

bool CAnsiFile::ReadBuffer(char*& out, int32_t size) {
  if (m_file == nullptr || size < 0) return false;
  SwitchTo(kRead);
  // One extra byte holds the terminator: with an empty buffer, size 1024 needs 1025 and reserves
  // 2048.
  const size_t need = static_cast<size_t>(size) + 1;
  if (need > m_readBuffer.Capacity()) {
    size_t capacity = m_readBuffer.Capacity() == 0 ? kReadBufferStep : m_readBuffer.Capacity();
    while (capacity < need) capacity += kReadBufferStep;
    if (!m_readBuffer.Reserve(capacity)) return false;
  }
  char* buffer = reinterpret_cast<char*>(m_readBuffer.Data());
  const auto count = static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(size), m_file));
  m_position += count;
  buffer[count] = '\0';
  // The text stays owned by this object and the next ReadBuffer call overwrites it. A short read
  // still sets out, terminated, but returns false.
  out = buffer;
  return count == size;
}

bool CAnsiFile::WriteString(const char* text, int32_t length) {
  if (m_file == nullptr || text == nullptr || length < 0) return false;
  SwitchTo(kWrite);
  // Length 0 means up to the terminator, which is itself not written.
  const size_t bytes = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
  m_position += static_cast<int32_t>(std::fwrite(text, 1, bytes, m_file));
  return true;
}

void CAnsiFile::Flush() {
  // Hands stdio's buffer to the system; it does not force the data onto the disk.
  if (m_file != nullptr) std::fflush(m_file);
}
