// CPack: a container of named files in one byte stream. CNormalPack (normal_pack.h) is the one
// implementation, the ".kap" pack of type "NORMAL_PACK_TYPE" (pack_format.h). The pack manager
// clones a registered prototype, attaches a stream and its storage methods (AttachFile), then
// calls Create or Open; the pack file systems read entries through it and the updater stores and
// merges entries through it.
//
// Contract:
//  - The pack owns its stream: deleting the pack saves it when modified, then deletes the stream
//    (which closes it and, for a Flag stream, writes the close tag). The storage methods are the
//    pack manager's and outlive its packs.
//  - Entry records (FileInfo) stay the pack's. A pointer from GetFileList or FindEntry is valid
//    until that entry is removed or replaced, or the pack is deleted.
//  - Entry data is written into the stream at once; the table and header only by Save. A crash at
//    any moment leaves a pack that opens with its old or its new contents: areas the table on
//    disk still uses are never written before the header points elsewhere.
//  - Threads: a pack is modified by one thread at a time and not read meanwhile. Reads
//    (ReadEntryData, ReadFile and the views) may run on several threads at once.
//  - Failures answer false or null and are logged; nothing throws.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compress.h"
#include "pack_file.h"
#include "pack_format.h"

class CBlockBuffer;
class CUnpackFile;

// A writeTime of -1 given to AddFileData or AddFileBlocks stands for the current time; so does a
// time of -1 given to SetTimeRange.
constexpr int64_t kTimeNow = -1;

class CPack {
 public:
  CPack() = default;
  CPack(const CPack&) = delete;
  CPack& operator=(const CPack&) = delete;
  // Deletes the stream (a derived pack saves first).
  virtual ~CPack();

  // Every entry record, in name order (byte order); the records stay the pack's.
  virtual std::vector<FileInfo*> GetFileList() = 0;
  // The record of exactly this name, or null.
  virtual FileInfo* FindEntry(const std::string& name) = 0;
  // The entry's content (OriginSize bytes) into out, which holds at least that many. False when
  // the entry's method is not registered or the stored bytes do not decode to OriginSize bytes.
  virtual bool ReadEntryData(FileInfo* entry, void* out) = 0;
  // FindEntry, then ReadEntryData; false when absent.
  virtual bool ReadEntryDataByName(const std::string& name, void* out) = 0;
  // A read view of the entry's content, or null; the caller deletes it.
  virtual CUnpackFile* ReadFile(FileInfo* entry) = 0;
  // FindEntry, then ReadFile; null when absent.
  virtual CUnpackFile* ReadFileByName(const std::string& name) = 0;
  // Removes the entry; its area becomes free space once the next Save has rewritten the header.
  // False when absent.
  virtual bool RemoveFile(const std::string& name) = 0;
  // Stores size bytes as the entry name with method, written at writeTime (kTimeNow: now). Without
  // replace an existing name answers false and changes nothing; with replace the new content is
  // written first and the old entry goes only once that succeeded. A failed write leaves the old
  // entry (if any) and gives the reserved space back.
  virtual bool AddFileData(const std::string& name, const void* data, uint32_t size, CCompress* method,
                           int64_t writeTime, bool replace) = 0;
  // The same for the unread bytes of a block buffer, which is drained.
  virtual bool AddFileBlocks(const std::string& name, CBlockBuffer& blocks, CCompress* method,
                             int64_t writeTime, bool replace) = 0;
  // The same for a disk file, read whole, with its modification time. A path equal to the pack's
  // own name (or ".\" and it) is refused with "Can't add self!".
  virtual bool AddFile(const char* diskPath, const std::string& name, CCompress* method, bool replace) = 0;
  // The same for the whole content of a view (typically an entry of another pack); WriteTime 0.
  virtual bool AddFileStream(const std::string& name, CUnpackFile& source, CCompress* method,
                             bool replace) = 0;
  // Makes a new, empty pack: writes the header at the stream's position. The pack is modified.
  virtual bool Create() = 0;
  // Reads the header and the table. False when either cannot be read; such a pack refuses every
  // change and Save writes nothing, so its file is never overwritten with an empty table.
  virtual bool Open() = 0;
  // Writes the table and the header when the pack was modified; true when nothing needed writing.
  virtual bool Save() = 0;
  // Flushes the stream; true.
  virtual bool Flush() = 0;
  // The stream's name (the path as the pack manager was given it); empty without a stream.
  virtual const std::string& GetName();
  // The header's type string and version.
  virtual void GetType(std::string& type, uint32_t& version) = 0;
  virtual void GetContentVersions(std::string& mainVersion, std::string& subVersion) = 0;
  // Sets both content versions; the pack is modified.
  virtual void SetContentVersions(const std::string& mainVersion, const std::string& subVersion) = 0;
  // The time range, seconds since 1970 UTC.
  virtual void GetTimeRange(uint32_t& start, uint32_t& end) = 0;
  // Sets the time range (kTimeNow: the current time); the pack is modified.
  virtual void SetTimeRange(int64_t start, int64_t end) = 0;
  // Recomputes every entry's MD5 from its content; true when at least one changed (the pack is
  // then modified).
  virtual bool RefreshDigests() = 0;
  // Whether this pack class reads packs of that type and version.
  virtual bool IsType(const std::string& type, uint32_t version) = 0;
  // A new, empty pack of the same class (the pack manager's prototype factory).
  virtual CPack* Clone() = 0;
  // Called by AttachFile once the stream is set.
  virtual void OnAttach() = 0;

  // Stored-byte operations, called by the storage methods. Begin reserves size bytes, sets the
  // entry's Offset and SizeInPack to them and opens the raw-write window; true.
  virtual bool BeginWriteStored(uint32_t size, FileInfo* entry) = 0;
  // Writes n bytes at the stream position while the window is open; answers the bytes written
  // (0 when the window is closed or n would run past the reserved area).
  virtual int32_t WriteStoredPiece(const void* buffer, int32_t n) = 0;
  virtual void EndWriteStored() = 0;
  // Reserves n bytes, sets Offset and SizeInPack and writes them; true when all were written.
  virtual bool WriteStoredData(const void* buffer, uint32_t n, FileInfo* entry) = 0;
  // The same for the unread bytes of a block buffer, written chunk by chunk; a buffer read to
  // its end is reset to empty.
  virtual bool WriteStoredBlocks(CBlockBuffer& blocks, FileInfo* entry) = 0;
  // Reads the entry's SizeInPack stored bytes into buffer under StoredByteLock(); true when all
  // came. An entry whose area lies outside the stream answers false.
  virtual bool ReadStoredBytes(void* buffer, const FileInfo* entry) = 0;

  // Stores the stream (owned from now on) and the storage methods (not owned), then OnAttach;
  // true.
  bool AttachFile(CPackFile* stream, const CCompressList* methods);
  // The attached stream (null before AttachFile); the storage methods' map views read it.
  CPackFile* GetPackFile() const { return m_packFile; }

 protected:
  CPackFile* m_packFile = nullptr;
  const CCompressList* m_methods = nullptr;
};
