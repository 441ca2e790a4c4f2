// CNormalPack: the ".kap" pack of type "NORMAL_PACK_TYPE" (bytes in pack_format.h). The whole
// file table lives in memory: the entry records in name order (normal_pack_entries.h), a free list of areas that hold
// nothing, and a pending list of areas released since the last save. Entry data is written where
// it will stay; Save writes the table into a free area (or at the data end) and then rewrites the
// header to point at it.
//
// Contract (beyond CPack's):
//  - Crash safety: an area the table on disk may still reference (the table area the header
//    points at, an entry area freed by RemoveFile or a replace) goes to the pending list and is
//    reused only after a Save has rewritten the header. The new table never lands on the old one.
//  - Every version-101 table read is repaired in memory (pack_repair.h) before use; the repair
//    alone does not mark the pack modified.
//  - Every size read from the file (table sizes, string lengths, counts, entry areas) is checked
//    against the stream before anything is allocated or read; a pack created but never saved
//    (table fields all 0) opens as an empty pack.
//  - A pack whose Open failed is unusable for update: adds, removals and setters answer false or
//    do nothing, and Save writes nothing.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "normal_pack_entries.h"
#include "pack.h"
#include "pack_err.h"

// The largest a pack stream can grow: its positions are 32-bit signed.
constexpr uint64_t kMaxPackSize = 0x7FFFFFFF;

class CNormalPack : public CPack {
 public:
  // The source name the pack's "Err place" lines carry.
  static constexpr const char* kSourceName = "engine\\kalvestra\\dlls\\packet\\normal_pack";

  CNormalPack() = default;
  // Saves (its answer not looked at), then deletes the stream.
  ~CNormalPack() override;

  std::vector<FileInfo*> GetFileList() override;
  FileInfo* FindEntry(const std::string& name) override;
  bool ReadEntryData(FileInfo* entry, void* out) override;
  bool ReadEntryDataByName(const std::string& name, void* out) override;
  CUnpackFile* ReadFile(FileInfo* entry) override;
  CUnpackFile* ReadFileByName(const std::string& name) override;
  bool RemoveFile(const std::string& name) override;
  bool AddFileData(const std::string& name, const void* data, uint32_t size, CCompress* method,
                   int64_t writeTime, bool replace) override;
  bool AddFileBlocks(const std::string& name, CBlockBuffer& blocks, CCompress* method, int64_t writeTime,
                     bool replace) override;
  bool AddFile(const char* diskPath, const std::string& name, CCompress* method, bool replace) override;
  bool AddFileStream(const std::string& name, CUnpackFile& source, CCompress* method, bool replace) override;
  bool Create() override;
  bool Open() override;
  bool Save() override;
  bool Flush() override;
  void GetType(std::string& type, uint32_t& version) override;
  void GetContentVersions(std::string& mainVersion, std::string& subVersion) override;
  void SetContentVersions(const std::string& mainVersion, const std::string& subVersion) override;
  void GetTimeRange(uint32_t& start, uint32_t& end) override;
  void SetTimeRange(int64_t start, int64_t end) override;
  bool RefreshDigests() override;
  bool IsType(const std::string& type, uint32_t version) override;
  CPack* Clone() override;
  void OnAttach() override;
  bool BeginWriteStored(uint32_t size, FileInfo* entry) override;
  int32_t WriteStoredPiece(const void* buffer, int32_t n) override;
  void EndWriteStored() override;
  bool WriteStoredData(const void* buffer, uint32_t n, FileInfo* entry) override;
  bool WriteStoredBlocks(CBlockBuffer& blocks, FileInfo* entry) override;
  bool ReadStoredBytes(void* buffer, const FileInfo* entry) override;

  // The table in memory, for the repair pass, the pack manager and tests.
  const PackInfo& GetInfo() const { return mInfo; }
  bool IsModified() const { return m_modified; }
  uint64_t GetDataEnd() const { return m_dataEnd; }
  // The free list, ascending by size (the most recently inserted first among equal sizes).
  const std::list<BlockInfo>& GetFreeList() const { return m_freeList; }
  // Areas released since the last save, not reusable before the next one.
  const std::vector<BlockInfo>& GetPendingList() const { return m_pending; }

  // Reserves size bytes into area: the best-fitting free block (the smallest that holds size;
  // among equal sizes the one inserted last), its remainder going back to the free list, else the
  // data end, which grows. Marks the pack modified. False when the area would end beyond
  // kMaxPackSize.
  bool AllocateSpace(uint32_t size, BlockInfo& area);
  // Puts [offset, offset + size) into the free list, merged with the blocks it touches; marks the
  // pack modified when mark is set. Nothing for size 0.
  void AddFreeBlock(uint32_t offset, uint32_t size, bool mark);
  // Keeps [offset, offset + size) away from reuse until the next save, then frees it. Marks the
  // pack modified. Nothing for size 0.
  void ReleaseSpace(uint32_t offset, uint32_t size);

 private:
  // The first change after a load or a save: sets the flag and releases the table area the
  // header on disk points at.
  void MarkModified();
  // The shared steps of the four add operations: store (a method call on a fresh record named
  // name), then insert, replacing an existing record only once the store succeeded. A failed
  // store gives back the area it had reserved.
  template <typename Store>
  bool AddEntry(const std::string& name, bool replace, uint32_t writeTime, Store&& store);
  // The storage method of an entry, or null.
  CCompress* MethodOf(const FileInfo& entry) const;
  // Whether [offset, offset + size) lies within the stream's bytes.
  bool InStream(uint64_t offset, uint64_t size) const;
  // The first byte of the data area.
  uint64_t HeaderEnd() const;
  // Writes at the stream's position, keeping the file end up to date.
  int32_t WriteHere(const void* buffer, int32_t n);

  bool ReadFileTable101();
  bool ReadFileTable100();
  // Reads the user information, the entry records and the free blocks; a failure is logged with
  // the step (a version-100 table's also with the item).
  bool ReadTableRecords(PackRecordReader& in, bool version100);
  // Writes the table into area, reserved from the free list (never from a pending area) or at the
  // data end, and sets the header's fields. The table records freeAfterSave: the free list with
  // the pending areas merged in, which becomes the free list once the header points at it.
  bool WriteFileTable(BlockInfo& area, std::list<BlockInfo>& freeAfterSave);
  // Inserts a block into a free list, merging with the blocks it touches.
  static void InsertFreeBlock(std::list<BlockInfo>& freeList, uint32_t offset, uint32_t size);

  CPackErrStd m_errSink;
  bool m_modified = false;
  bool m_unreadable = false;  // Open failed: the pack refuses every change
  uint32_t m_headerPosition = 0;
  uint64_t m_dataEnd = 0;
  uint64_t m_fileEnd = 0;  // bytes the stream really holds: its size at open, grown by writes
  bool m_writeWindow = false;
  uint64_t m_windowEnd = 0;  // the end of the area the open write window may fill
  PackInfo mInfo;
  CPackEntries m_entries;
  std::list<BlockInfo> m_freeList;
  std::vector<BlockInfo> m_pending;
};
