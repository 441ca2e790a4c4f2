// CAnsiFile: a thin wrapper over a C stdio stream that remembers its name, mode and position,
// switches correctly between reading and writing, creates missing parent directories and counts
// the open files of the process. The pack streams on disk and the updater's file classes read and
// write through it.
//
// Contract:
//  - Names are the engine's Windows-style names (platform/stdio_file.h maps them onto the disk);
//    modes are stdio modes ("rb", "rb+", "wb+", ...).
//  - Open always closes a file still open first, so reopening is safe.
//  - Every change of direction (read after write, write after read) passes through a seek by 0,
//    as stdio requires; the tracked position follows every read, write and seek.
//  - Progress texts go to the discarding debug output, errors to the channel "err"
//    (debug_interface.h). Nothing throws: failures answer false, 0 or a short count.
//  - Positions and sizes are 32-bit, as everywhere in the packs.
//  - One object belongs to one thread; the open-file counter is shared and atomic.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "byte_buffer.h"

class CAnsiFile {
 public:
  CAnsiFile() = default;
  CAnsiFile(const CAnsiFile&) = delete;
  CAnsiFile& operator=(const CAnsiFile&) = delete;
  // Closes the file.
  virtual ~CAnsiFile();

  // Opens path with the stdio mode (closing any file still open); position 0. False, silently,
  // when the file cannot be opened.
  bool Open(const char* path, const char* mode);
  // Open(path, "wb+"); when that fails, makes every missing parent directory, one level at a
  // time from the left, and tries once more. A second failure writes
  // "Can't create ansi file![<path>]\n" to the channel "err".
  bool Create(const char* path);
  // Closes the file when one is open ("文件关闭失败！" to "err" when fclose fails) and frees the
  // read buffer in every case.
  void Close();
  // Reads up to size bytes into buffer; answers how many came.
  int32_t Read(int32_t size, void* buffer);
  // Writes size bytes; answers how many were written. A short write writes
  // "PutBuffer Err![<name>]\n" to "err".
  int32_t Write(const void* buffer, int32_t size);
  // fseek's answer (0 on success); origin 0 start, 1 current, 2 end. A seek from the start to the
  // tracked position does nothing and answers 0.
  int Seek(int32_t offset, int origin);
  // The tracked position.
  int32_t Tell() const { return m_position; }
  // The file's size; the position is kept. The current position when the size cannot be taken.
  int32_t GetSize();
  // Reads size bytes into the object's read buffer, puts a NUL after the bytes read and hands the
  // buffer out in out (valid until the next ReadBuffer or Close). True when all size bytes came.
  bool ReadBuffer(char*& out, int32_t size);
  // Writes length bytes of text, or up to its NUL when length is 0. Answers true.
  bool WriteString(const char* text, int32_t length);
  // fflush of the stream; nothing when closed.
  void Flush();

  // Whether a file is open.
  bool IsOpen() const { return m_file != nullptr; }
  // The path and the mode of the last successful open.
  const std::string& GetName() const { return m_name; }
  const std::string& GetMode() const { return m_mode; }

  // How many CAnsiFile objects of the process have a file open.
  static int32_t OpenFileCount();

 private:
  enum LastOperation : uint8_t { kNone = 0, kRead = 1, kWrite = 2 };
  // The seek by 0 that stdio needs before a change of direction.
  void SwitchTo(LastOperation operation);

  std::FILE* m_file = nullptr;
  CByteBuffer m_readBuffer;
  std::string m_name;
  int32_t m_position = 0;
  std::string m_mode;
  LastOperation m_last = kNone;
};
