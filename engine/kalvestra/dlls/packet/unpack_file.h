// Entry views: a read-only, seekable window on the content of one pack entry. CPack::ReadFile
// hands them out through the entry's storage method: an entry stored unchanged gets a
// CMapUnpackFile, which reads the stored bytes from the pack's stream when asked; every other
// entry gets a CMemoryUnpackFile, which owns the decoded content.
//
// Contract:
//  - The caller deletes a view. A view refers to the pack's record (and a map view to the pack's
//    stream) and must not outlive the pack it was taken from.
//  - The position may be set anywhere; reads clamp it to the content, [0, GetSize()). Spans are
//    computed in 64 bits, so no position or size wraps.
//  - A map view never reads past the entry's own stored bytes (SizeInPack), whatever its record
//    says of OriginSize.
//  - One view belongs to one thread. Views of one pack may be read from several threads at once:
//    map views serialise their seek-and-read pairs through StoredByteLock(), memory views hold
//    MemoryViewLock() while copying.
#pragma once
#include <cstdint>
#include <string>

#include "byte_buffer.h"
#include "pack_file.h"
#include "pack_format.h"

class CUnpackFile {
 public:
  CUnpackFile() = default;
  CUnpackFile(const CUnpackFile&) = delete;
  CUnpackFile& operator=(const CUnpackFile&) = delete;
  virtual ~CUnpackFile() = default;

  // Moves the position: origin 0 from the start, 1 from the position, 2 from the end (the end is
  // the content size). False for another origin or a view without content or stream.
  virtual bool Seek(int64_t offset, int origin) = 0;
  // The view's record (null when it has none).
  virtual const FileInfo* GetEntry() const = 0;
  // The entry's name; empty without a record.
  virtual std::string GetName() const = 0;
  // The entry's SizeInPack; 0 without a record.
  virtual uint32_t GetSizeInPack() const = 0;
  // The content size, the entry's OriginSize; 0 without a record.
  virtual uint32_t GetSize() const = 0;
  // The entry's WriteTime; kNoWriteTime (-1) without a record.
  virtual uint32_t GetWriteTime() const = 0;
  // The position.
  virtual int64_t Tell() const = 0;
  // The whole content into out. A memory view hands its content over without copying and is left
  // without content; a map view reads it (out grows to the content size when smaller). False when
  // the content cannot be delivered whole.
  virtual bool ReadAll(CByteBuffer& out) = 0;
  // A buffer holding the whole content (capacity at least the content size), owned by the
  // caller; null when it cannot be had. A memory view is left without content.
  virtual CByteBuffer* TakeContent() = 0;
  // Up to size bytes from the position into buffer; the position moves past them. Answers the
  // bytes delivered: 0 without a record, for size <= 0, or at or past the end.
  virtual int32_t Read(int32_t size, void* buffer) = 0;
  // A u32 length (refused above maximum), then that many bytes; out gets them up to the first
  // NUL. False when the content ends first.
  virtual bool ReadString(std::string& out, uint32_t maximum) = 0;
};

// A view that owns the decoded content of an entry.
class CMemoryUnpackFile : public CUnpackFile {
 public:
  // Takes content over (it is left empty); its first entry->OriginSize bytes are the content.
  // entry stays the pack's.
  CMemoryUnpackFile(CByteBuffer& content, const FileInfo* entry);

  bool Seek(int64_t offset, int origin) override;
  const FileInfo* GetEntry() const override { return m_entry; }
  std::string GetName() const override;
  uint32_t GetSizeInPack() const override;
  uint32_t GetSize() const override;
  uint32_t GetWriteTime() const override;
  int64_t Tell() const override { return m_position; }
  bool ReadAll(CByteBuffer& out) override;
  CByteBuffer* TakeContent() override;
  int32_t Read(int32_t size, void* buffer) override;
  bool ReadString(std::string& out, uint32_t maximum) override;

 private:
  // The content bytes the view really holds: OriginSize, but never more than the buffer.
  uint64_t ContentSize() const;

  CByteBuffer m_content;
  bool m_hasContent = true;
  const FileInfo* m_entry;
  int64_t m_position = 0;
};

// A view of an entry stored unchanged, reading straight from the pack's stream.
class CMapUnpackFile : public CUnpackFile {
 public:
  // Neither stream nor entry is owned; the position starts at 0.
  CMapUnpackFile(CPackFile* stream, const FileInfo* entry);

  bool Seek(int64_t offset, int origin) override;
  const FileInfo* GetEntry() const override { return m_entry; }
  std::string GetName() const override;
  uint32_t GetSizeInPack() const override;
  uint32_t GetSize() const override;
  uint32_t GetWriteTime() const override;
  int64_t Tell() const override { return m_position; }
  bool ReadAll(CByteBuffer& out) override;
  CByteBuffer* TakeContent() override;
  int32_t Read(int32_t size, void* buffer) override;
  bool ReadString(std::string& out, uint32_t maximum) override;

 private:
  CPackFile* m_stream;
  const FileInfo* m_entry;
  int64_t m_position = 0;
};
