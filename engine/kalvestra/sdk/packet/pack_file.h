// CPackFile: the byte stream a pack lives on. CAnsiPackFile puts it over a file on disk,
// CMemoryPackFile over a growable memory buffer (a pack held in memory, and the scratch streams in
// which a file table is collected or decoded). The "Flag" variants also keep the pack's 36-byte
// kind-tag record: they write the open tag when it is set and the close tag when the stream is
// closed, so a pack left open by a crash can be recognised by its tag.
//
// Contract:
//  - Positions and sizes are 32-bit; Seek origins are 0 start, 1 current, 2 end; Seek answers 0 on
//    success.
//  - ReadBuffer hands out a scratch buffer that stays valid until the stream's next ReadBuffer;
//    for memory streams the scratch buffer is shared by every memory stream of the thread, so it
//    stays valid only until the thread's next ReadBuffer of any memory stream. ReadString copies
//    at once.
//  - Nothing throws; failures answer false, 0, -1 or a short count.
//  - A stream belongs to one thread at a time.
#pragma once
#include <cstdint>
#include <string>

#include "ansi_file.h"
#include "byte_buffer.h"

// The longest string ReadString is asked to accept anywhere in the packs.
constexpr uint32_t MAX_STRING_LENGTH = 1024;

class CPackFile {
 public:
  CPackFile() = default;
  CPackFile(const CPackFile&) = delete;
  CPackFile& operator=(const CPackFile&) = delete;
  virtual ~CPackFile() = default;

  // Flag streams: remembers both tags, takes Tell() + offset as the record position and writes
  // the open tag there; answers the write's result. Plain streams answer false.
  virtual bool SetFlag(const std::string& openTag, const std::string& closeTag, int32_t offset) = 0;
  // The stream's name: the disk path, or the name a memory stream was created or opened with.
  virtual const std::string& GetName() = 0;
  virtual int32_t GetSize() = 0;
  virtual int32_t Tell() = 0;
  // 0 on success.
  virtual int Seek(int32_t offset, int origin) = 0;
  virtual void Flush() = 0;
  // Up to size bytes into buffer; answers how many were read.
  virtual int32_t Read(int32_t size, void* buffer) = 0;
  // Answers how many bytes were written.
  virtual int32_t Write(const void* buffer, int32_t size) = 0;
  // Reads size bytes into a scratch buffer of the stream, NUL-terminates them and hands the
  // buffer out in out; true when all size bytes were read.
  virtual bool ReadBuffer(char*& out, int32_t size) = 0;
  // Writes length bytes of text, or up to its NUL when length is 0.
  virtual bool WriteString(const char* text, int32_t length) = 0;
  // Closes the stream (a Flag stream writes its close tag first).
  virtual void Close() = 0;
  // Makes a new, empty stream of that name (a disk file is created "wb+").
  virtual bool Create(const char* name) = 0;
  // Opens an existing file with the stdio mode (a memory stream reads it whole and never writes
  // it back).
  virtual bool Open(const char* path, const char* mode) = 0;

  // Open or Create, marking the stream opened when it succeeds.
  bool OpenFile(const char* path, const char* mode);
  bool CreateFile(const char* name);
  // Whether OpenFile or CreateFile succeeded.
  bool IsOpened() const { return m_opened != 0; }

  // Reads a u32 length (false unless 4 bytes came), refuses one above maximum (unsigned), reads
  // that many bytes (false when short) and puts in out the text up to the first NUL.
  bool ReadString(std::string& out, uint32_t maximum);

 private:
  int32_t m_opened = 0;
};

// A pack stream over a file on disk.
class CAnsiPackFile : public CPackFile {
 public:
  bool SetFlag(const std::string& openTag, const std::string& closeTag, int32_t offset) override;
  const std::string& GetName() override;
  int32_t GetSize() override;
  int32_t Tell() override;
  int Seek(int32_t offset, int origin) override;
  void Flush() override;
  int32_t Read(int32_t size, void* buffer) override;
  int32_t Write(const void* buffer, int32_t size) override;
  bool ReadBuffer(char*& out, int32_t size) override;
  bool WriteString(const char* text, int32_t length) override;
  void Close() override;
  bool Create(const char* name) override;
  bool Open(const char* path, const char* mode) override;

 protected:
  CAnsiFile m_file;
};

// A pack stream over a growable memory buffer. Seeking past the end lengthens the data; the
// bytes in between are unspecified.
class CMemoryPackFile : public CPackFile {
 public:
  CMemoryPackFile() = default;
  ~CMemoryPackFile() override;

  bool SetFlag(const std::string& openTag, const std::string& closeTag, int32_t offset) override;
  const std::string& GetName() override;
  int32_t GetSize() override;
  int32_t Tell() override;
  // -1 for an unknown origin or when the target cannot be held; a negative target becomes 0.
  int Seek(int32_t offset, int origin) override;
  // Nothing to flush.
  void Flush() override;
  // Copies from the position up to the data's end. In text mode (opened with a 't' in the mode)
  // 0x0D bytes are dropped and the copy stops at the first 0xFF byte; the answer counts the bytes
  // delivered while the position still moves to the end of the span.
  int32_t Read(int32_t size, void* buffer) override;
  int32_t Write(const void* buffer, int32_t size) override;
  // Through the scratch buffer shared by every memory stream of the thread.
  bool ReadBuffer(char*& out, int32_t size) override;
  bool WriteString(const char* text, int32_t length) override;
  // Frees the buffer and empties name, size, position and text mode.
  void Close() override;
  // Empty data of that name; the buffer stays allocated.
  bool Create(const char* name) override;
  // Reads the whole disk file into memory (text mode when mode has a 't').
  bool Open(const char* path, const char* mode) override;

  // Makes sure need bytes fit: the buffer grows (contents kept) to 10240 bytes for a need below
  // that, to 1048576 below that, else to need + 52428800. False (logged) when the growth fails
  // or need is beyond what a 32-bit stream can hold.
  bool CheckMemory(int64_t need);
  // Replaces the stream's contents by the first size bytes of bytes, which it takes over without
  // copying (bytes is left empty); name stored, position 0, binary mode. size is cut to the
  // buffer's capacity.
  void Adopt(const char* name, CByteBuffer& bytes, int32_t size);
  // The data, GetSize() bytes of it (null while nothing was ever written).
  const uint8_t* Data() const { return m_data.Data(); }
  // Bytes the buffer holds room for.
  size_t Capacity() const { return m_data.Capacity(); }

 private:
  CByteBuffer m_data;
  int32_t m_size = 0;
  std::string m_name;
  int32_t m_position = 0;
  bool m_text = false;
};

// The kind-tag record of a "Flag" stream over Stream (a disk or a memory pack stream): SetFlag
// writes the open tag at the record, Close writes the close tag, so a pack left open by a crash
// keeps its open tag. How a tag reaches the record is the derived stream's.
template <class Stream>
class CFlagStream : public Stream {
 public:
  // Remembers both tags, takes Tell() + offset as the record position and writes the open tag.
  bool SetFlag(const std::string& openTag, const std::string& closeTag, int32_t offset) override;
  // Writes the close tag (when a flag is set), clears the flag and closes.
  void Close() override;

 protected:
  // Writes tag and its NUL at position, the stream's position kept; false when a step fails.
  virtual bool WriteTagAt(int32_t position, const std::string& tag) = 0;

 private:
  int32_t m_recordPosition = 0;
  bool m_flagSet = false;
  std::string m_openTag;
  std::string m_closeTag;
};

// A disk pack stream that keeps the kind-tag record. Writing a tag closes the file, reopens it
// "rb+" (making it writable when that fails), writes the tag and its NUL at the record position,
// closes it and reopens it with its own mode ("wb+" becoming "rb+", so nothing is truncated) at
// the position it had.
class CFlagPackFile : public CFlagStream<CAnsiPackFile> {
 public:
  // Close: the close tag unless Close already ran.
  ~CFlagPackFile() override;

 protected:
  bool WriteTagAt(int32_t position, const std::string& tag) override;
};

// A memory pack stream that keeps the kind-tag record: the tag is written in place and the stream
// position is kept.
class CFlagMemoryPackFile : public CFlagStream<CMemoryPackFile> {
 public:
  ~CFlagMemoryPackFile() override;

 protected:
  bool WriteTagAt(int32_t position, const std::string& tag) override;
};

extern template class CFlagStream<CAnsiPackFile>;
extern template class CFlagStream<CMemoryPackFile>;

// File functions over the engine's file system (the base's, or a disk one while it has none).
// SetAttributes(path, attributes); the pack library passes 2, the writable bit.
bool MakeFileWritable(const char* path, int32_t attributes);
// Remove(path, must exist = false, make writable = false).
bool DeleteFileViaEngine(const char* path);
// The modification time in seconds since 1970, -1 when the file cannot be examined.
int64_t GetFileTimeViaEngine(const char* path);
