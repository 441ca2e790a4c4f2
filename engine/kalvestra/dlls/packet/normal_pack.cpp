// The normal pack: the table in memory, the space allocator, the four add operations and Save.
#include "normal_pack.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "arithmetic.h"
#include "block_buffer.h"
#include "compress.h"
#include "debug_interface.h"
#include "ka_md5.h"
#include "pack_repair.h"
#include "platform/clock.h"
#include "unpack_file.h"

namespace {

#define PACK_ERR_PLACE(function) LogErrPlace(CNormalPack::kSourceName, __LINE__, function)

// A storage method keeps scratch buffers that every pack of its manager shares, so calls into
// one method object must not overlap; views of two entries read on two threads would otherwise
// decode through one buffer. One lock per method object (a few objects share a lock).
std::mutex& MethodLock(const CCompress* method) {
  static std::mutex locks[16];
  return locks[(reinterpret_cast<uintptr_t>(method) / alignof(std::max_align_t)) % 16];
}

uint32_t TimeOrNow(int64_t time) {
  return static_cast<uint32_t>(time == kTimeNow ? platform::SystemSeconds() : time);
}

uint64_t EndOf(const BlockInfo& block) { return uint64_t{block.Offset} + block.Size; }

// Bytes read from the stream into buffer at offset; true when all came.
bool ReadAt(CPackFile& stream, uint32_t offset, void* buffer, uint32_t size) {
  if (stream.Seek(static_cast<int32_t>(offset), 0) != 0) return false;
  return size == 0 || stream.Read(static_cast<int32_t>(size), buffer) == static_cast<int32_t>(size);
}

}  // namespace

CNormalPack::~CNormalPack() {
  if (m_packFile != nullptr) Save();
}

std::vector<FileInfo*> CNormalPack::GetFileList() {
  std::vector<FileInfo*> list;
  list.assign(m_entries.begin(), m_entries.end());
  return list;
}

FileInfo* CNormalPack::FindEntry(const std::string& name) {
  return m_entries.Find(name);
}

CCompress* CNormalPack::MethodOf(const FileInfo& entry) const {
  return m_methods != nullptr ? FindCompress(*m_methods, entry.CompressMode, entry.CompressVersion) : nullptr;
}

bool CNormalPack::InStream(uint64_t offset, uint64_t size) const { return offset + size <= m_fileEnd; }

uint64_t CNormalPack::HeaderEnd() const {
  // The header as it was read: its type string may be longer than this pack's own.
  return uint64_t{m_headerPosition} + 4 + mInfo.mType.size() + 5 * 4;
}

int32_t CNormalPack::WriteHere(const void* buffer, int32_t n) {
  const int32_t position = m_packFile->Tell();
  const int32_t count = m_packFile->Write(buffer, n);
  if (position >= 0 && count > 0) m_fileEnd = std::max<uint64_t>(m_fileEnd, uint64_t(position) + count);
  return count;
}

bool CNormalPack::ReadEntryData(FileInfo* entry, void* out) {
  CCompress* method = entry != nullptr ? MethodOf(*entry) : nullptr;
  if (method == nullptr || !InStream(entry->Offset, entry->SizeInPack)) return false;
  std::lock_guard<std::mutex> guard(MethodLock(method));
  return method->ReadEntry(*this, out, *entry);
}

bool CNormalPack::ReadEntryDataByName(const std::string& name, void* out) {
  FileInfo* entry = FindEntry(name);
  return entry != nullptr && ReadEntryData(entry, out);
}

CUnpackFile* CNormalPack::ReadFile(FileInfo* entry) {
  CCompress* method = entry != nullptr ? MethodOf(*entry) : nullptr;
  if (method == nullptr || !InStream(entry->Offset, entry->SizeInPack)) return nullptr;
  std::lock_guard<std::mutex> guard(MethodLock(method));
  return method->OpenEntry(*this, *entry);
}

CUnpackFile* CNormalPack::ReadFileByName(const std::string& name) {
  FileInfo* entry = FindEntry(name);
  return entry != nullptr ? ReadFile(entry) : nullptr;
}

bool CNormalPack::RemoveFile(const std::string& name) {
  FileInfo* found = m_entries.Find(name);
  if (m_unreadable || found == nullptr) return false;
  // The table on disk still lists the entry until the next save: its bytes must stay.
  ReleaseSpace(found->Offset, found->SizeInPack);
  m_entries.Erase(found);
  // Also for an entry of no bytes, whose removal releases nothing but must still be saved.
  MarkModified();
  return true;
}

template <typename Store>
bool CNormalPack::AddEntry(const std::string& name, bool replace, uint32_t writeTime, Store&& store) {
  if (m_unreadable) return false;
  FileInfo* existing = m_entries.Find(name);
  if (existing != nullptr && !replace) return false;
  FileInfo entry;
  entry.Name = name;
  entry.WriteTime = writeTime;
  if (!store(entry)) {
    m_writeWindow = false;
    // The reservation came from free space or the data end; nothing references it.
    if (entry.SizeInPack != 0) AddFreeBlock(entry.Offset, entry.SizeInPack, true);
    return false;
  }
  MarkModified();
  if (existing == nullptr) {
    m_entries.Insert(std::move(entry));
  } else {
    // The old bytes stay until the header no longer points at a table that lists them.
    ReleaseSpace(existing->Offset, existing->SizeInPack);
    *existing = std::move(entry);
  }
  return true;
}

bool CNormalPack::AddFileData(const std::string& name, const void* data, uint32_t size, CCompress* method,
                              int64_t writeTime, bool replace) {
  if (method == nullptr) return false;
  return AddEntry(name, replace, TimeOrNow(writeTime), [&](FileInfo& entry) {
    std::lock_guard<std::mutex> guard(MethodLock(method));
    return method->WriteData(*this, data, size, entry);
  });
}

bool CNormalPack::AddFileBlocks(const std::string& name, CBlockBuffer& blocks, CCompress* method,
                                int64_t writeTime, bool replace) {
  if (method == nullptr) return false;
  return AddEntry(name, replace, TimeOrNow(writeTime), [&](FileInfo& entry) {
    std::lock_guard<std::mutex> guard(MethodLock(method));
    return method->WriteBlocks(*this, blocks, entry);
  });
}

bool CNormalPack::AddFileStream(const std::string& name, CUnpackFile& source, CCompress* method, bool replace) {
  if (method == nullptr) return false;
  return AddEntry(name, replace, 0, [&](FileInfo& entry) {
    std::lock_guard<std::mutex> guard(MethodLock(method));
    return method->WriteStream(*this, source, entry);
  });
}

bool CNormalPack::AddFile(const char* diskPath, const std::string& name, CCompress* method, bool replace) {
  if (diskPath == GetName() || diskPath == ".\\" + GetName()) {
    m_errSink.Report("Can't add self!").Report("\n");
    return false;
  }
  CAnsiPackFile file;
  if (!file.Open(diskPath, "rb")) return false;
  const int32_t size = file.GetSize();
  CByteBuffer content;
  if (size < 0 || !content.Reserve(static_cast<size_t>(size))) return false;
  if (file.Read(size, content.Data()) != size) {
    m_errSink.Report("read file err!\n");
    return false;
  }
  file.Close();
  return AddFileData(name, content.Data(), static_cast<uint32_t>(size), method, GetFileTimeViaEngine(diskPath),
                     replace);
}

bool CNormalPack::Create() {
  MarkModified();
  std::string header;
  AppendPackHeader(header, mInfo);
  if (WriteHere(header.data(), static_cast<int32_t>(header.size())) != static_cast<int32_t>(header.size())) {
    PACK_ERR_PLACE("CNormalPack::Create");
    LogPackError("mpPackFile->Write(mInfo) failed!\n");
    return false;
  }
  m_dataEnd = m_headerPosition + header.size();
  return true;
}

bool CNormalPack::Open() {
  PackStreamReader in(*m_packFile);
  if (!ReadPackHeader(in, mInfo)) {
    PACK_ERR_PLACE("CNormalPack::Open");
    LogPackError("mpPackFile->Read(mInfo) failed!\n");
    m_unreadable = true;
    return false;
  }
  m_dataEnd = static_cast<uint64_t>(std::max(0, m_packFile->GetSize()));
  m_fileEnd = m_dataEnd;
  bool read = false;
  if (mInfo.mVersion == kPackVersion100) {
    read = ReadFileTable100();
  } else if (mInfo.mVersion == kPackVersion101) {
    read = ReadFileTable101();
  }
  if (!read) {
    // What was read of a broken table must not be saved as if it were the whole pack.
    m_entries.Clear();
    m_freeList.clear();
    m_unreadable = true;
  }
  return read;
}

bool CNormalPack::ReadTableRecords(PackRecordReader& in, bool version100) {
  // A version-100 table is read straight from the pack, and its failures say which item broke.
  const auto failed = [version100](int line, const char* function101, const char* item100) {
    LogErrPlace(kSourceName, line, version100 ? "CNormalPack::ReadFileTable_100" : function101);
    if (version100) LogPackError(item100);
    return false;
  };
  const char* userInfo = "CNormalPack::_ReadPackUserInfo_101";
  if (!in.ReadString(mInfo.mMainContentVersion, MAX_STRING_LENGTH)) {
    return failed(__LINE__, userInfo, "mpPackFile->ReadString(mInfo.mMainContentVersion,MAX_STRING_LENGTH) failed!\n");
  }
  if (!in.ReadString(mInfo.mSubContentVersion, MAX_STRING_LENGTH)) {
    return failed(__LINE__, userInfo, "mpPackFile->ReadString(mInfo.mSubContentVersion,MAX_STRING_LENGTH) failed!\n");
  }
  if (!in.ReadU32(mInfo.mStartTime)) return failed(__LINE__, userInfo, "mpPackFile->Read(mInfo.mStartTime) failed!\n");
  if (!in.ReadU32(mInfo.mEndTime)) return failed(__LINE__, userInfo, "mpPackFile->Read(mInfo.mEndTime) failed!\n");
  for (uint32_t i = 0; i < mInfo.mFileCount; ++i) {
    // Read in place; a table that fails to read is dropped whole.
    if (!ReadFileInfo(in, *m_entries.Append())) {
      return failed(__LINE__, "CNormalPack::_ReadFileBlock_101", "mpPackFile->Read(*pFileInfo) failed!\n");
    }
  }
  // Records come in name order; the first of a name that occurs twice is kept.
  m_entries.FinishLoading();
  for (uint32_t i = 0; i < mInfo.mBlockCount; ++i) {
    BlockInfo block;
    if (!ReadBlockInfo(in, block)) {
      return failed(__LINE__, "CNormalPack::_ReadFreeBlock_101", "mpPackFile->Read(BlockInfo) \n");
    }
    InsertFreeBlock(m_freeList, block.Offset, block.Size);
  }
  return true;
}

bool CNormalPack::ReadFileTable101() {
  // Created but killed before its first save: the header was never given a table.
  if (mInfo.mTableOffset == 0 && mInfo.mTableSize == 0 && mInfo.mFileCount == 0 && mInfo.mBlockCount == 0) {
    return true;
  }
  uint8_t sizes[kTableSizeFields];
  if (uint64_t{mInfo.mTableOffset} + kTableSizeFields > m_fileEnd ||
      !ReadAt(*m_packFile, mInfo.mTableOffset, sizes, sizeof(sizes))) {
    PACK_ERR_PLACE("CNormalPack::ReadFileTable_101");
    return false;
  }
  PackBytesReader sizeFields(sizes, sizeof(sizes));
  sizeFields.ReadU32(mInfo.mTableOriginSize);
  sizeFields.ReadU32(mInfo.mTableSizeInPack);
  CZlibArithmeticEncryptType1 codec;
  CByteBuffer coded;
  CByteBuffer plain;
  uint32_t plainSize = mInfo.mTableOriginSize;
  if (uint64_t{mInfo.mTableOffset} + kTableSizeFields + mInfo.mTableSizeInPack > m_fileEnd ||
      mInfo.mTableOriginSize > codec.MaxDecodedSize(mInfo.mTableSizeInPack) ||
      !coded.Reserve(mInfo.mTableSizeInPack) || !plain.Reserve(mInfo.mTableOriginSize) ||
      (mInfo.mTableSizeInPack != 0 &&
       m_packFile->Read(static_cast<int32_t>(mInfo.mTableSizeInPack), coded.Data()) !=
           static_cast<int32_t>(mInfo.mTableSizeInPack)) ||
      !codec.Decode(coded.Data(), mInfo.mTableSizeInPack, plain.Data(), plainSize) ||
      plainSize != mInfo.mTableOriginSize) {
    PACK_ERR_PLACE("CNormalPack::ReadFileTable_101");
    return false;
  }
  PackBytesReader in(plain.Data(), plainSize);
  if (!ReadTableRecords(in, false)) return false;
  PackRepairTable table{m_entries, m_freeList, m_dataEnd, HeaderEnd(), mInfo.mTableOffset, mInfo.mTableSize};
  return RepairPackTable(table);
}

bool CNormalPack::ReadFileTable100() {
  // A table beyond the file cannot be read; seeking there would only lengthen a memory stream.
  if (mInfo.mTableOffset > m_fileEnd) {
    PACK_ERR_PLACE("CNormalPack::ReadFileTable_100");
    return false;
  }
  m_packFile->Seek(static_cast<int32_t>(mInfo.mTableOffset), 0);
  PackStreamReader in(*m_packFile);
  if (!ReadTableRecords(in, true)) return false;
  // Such a table is taken as it stands, but free space outside the data area would let the next
  // save write its table over the header.
  ClipFreeList(m_freeList, HeaderEnd(), m_dataEnd);
  return true;
}

void CNormalPack::MarkModified() {
  if (m_modified) return;
  m_modified = true;
  ReleaseSpace(mInfo.mTableOffset, mInfo.mTableSize);
}

void CNormalPack::ReleaseSpace(uint32_t offset, uint32_t size) {
  if (size == 0) return;
  MarkModified();
  m_pending.push_back({offset, size});
}

bool CNormalPack::AllocateSpace(uint32_t size, BlockInfo& area) {
  MarkModified();
  auto fit = std::find_if(m_freeList.begin(), m_freeList.end(),
                          [size](const BlockInfo& block) { return block.Size >= size; });
  if (fit == m_freeList.end()) {
    if (m_dataEnd + size > kMaxPackSize) return false;
    area = {static_cast<uint32_t>(m_dataEnd), size};
    m_dataEnd += size;
    return true;
  }
  const BlockInfo block = *fit;
  m_freeList.erase(fit);
  area = {block.Offset, size};
  AddFreeBlock(block.Offset + size, block.Size - size, true);
  return true;
}

void CNormalPack::AddFreeBlock(uint32_t offset, uint32_t size, bool mark) {
  if (size == 0) return;
  if (mark) MarkModified();
  InsertFreeBlock(m_freeList, offset, size);
}

void CNormalPack::InsertFreeBlock(std::list<BlockInfo>& freeList, uint32_t offset, uint32_t size) {
  if (size == 0) return;
  uint64_t start = offset;
  uint64_t end = start + size;
  bool grewLeft = false;
  bool grewRight = false;
  for (auto block = freeList.begin(); block != freeList.end() && !(grewLeft && grewRight);) {
    if (block->Offset == end) {
      end = EndOf(*block);
      grewRight = true;
      block = freeList.erase(block);
    } else if (EndOf(*block) == start) {
      start = block->Offset;
      grewLeft = true;
      block = freeList.erase(block);
    } else {
      ++block;
    }
  }
  const BlockInfo merged{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)};
  auto place = std::find_if(freeList.begin(), freeList.end(),
                            [&merged](const BlockInfo& block) { return block.Size >= merged.Size; });
  freeList.insert(place, merged);
}

bool CNormalPack::WriteFileTable(BlockInfo& area, std::list<BlockInfo>& freeAfterSave) {
  // The area is sized before the table is collected, from an estimate that counts every free
  // block the table can come to record.
  uint64_t estimate = 16 + mInfo.mMainContentVersion.size() + mInfo.mSubContentVersion.size() +
                      kBlockInfoSize * (m_freeList.size() + m_pending.size());
  for (const FileInfo* entry : m_entries) estimate += kFileInfoFixedSize + entry->Name.size();
  CZlibArithmeticEncryptType1 codec;
  const uint64_t bound = codec.OutputBound(static_cast<uint32_t>(std::min<uint64_t>(estimate, kMaxPackSize)));
  // Reserved from today's free list or the data end, never from a released area: the header on
  // disk may still point at a table there.
  if (bound + kTableSizeFields > kMaxPackSize ||
      !AllocateSpace(static_cast<uint32_t>(bound + kTableSizeFields), area)) {
    PACK_ERR_PLACE("CNormalPack::WriteFileTable");
    return false;
  }
  freeAfterSave = m_freeList;
  for (const BlockInfo& block : m_pending) InsertFreeBlock(freeAfterSave, block.Offset, block.Size);

  PackInfo info = mInfo;
  info.mFileCount = static_cast<uint32_t>(m_entries.size());
  info.mBlockCount = static_cast<uint32_t>(freeAfterSave.size());
  std::string plain;
  plain.reserve(static_cast<size_t>(estimate));
  AppendPackUserInfo(plain, info);
  for (const FileInfo* entry : m_entries) AppendFileInfo(plain, *entry);
  for (const BlockInfo& block : freeAfterSave) AppendBlockInfo(plain, block);

  // The two size fields and the encoded table go out in one write.
  CByteBuffer coded;
  uint32_t codedSize = 0;
  bool written = plain.size() <= estimate;
  if (written) {
    const uint64_t capacity = codec.OutputBound(static_cast<uint32_t>(plain.size()));
    codedSize = static_cast<uint32_t>(capacity);
    written = coded.Reserve(kTableSizeFields + capacity) &&
              codec.Encode(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<uint32_t>(plain.size()),
                           coded.Data() + kTableSizeFields, codedSize) &&
              codedSize <= bound;
  }
  if (written) {
    info.mTableOriginSize = static_cast<uint32_t>(plain.size());
    info.mTableSizeInPack = codedSize;
    std::string sizes;
    AppendU32(sizes, info.mTableOriginSize);
    AppendU32(sizes, info.mTableSizeInPack);
    std::memcpy(coded.Data(), sizes.data(), kTableSizeFields);
    const int32_t total = static_cast<int32_t>(kTableSizeFields + codedSize);
    written = m_packFile->Seek(static_cast<int32_t>(area.Offset), 0) == 0 &&
              WriteHere(coded.Data(), total) == total;
  }
  if (!written) {
    PACK_ERR_PLACE("CNormalPack::WriteFileTable");
    // Nothing references the new area: the header still points at the old table.
    AddFreeBlock(area.Offset, area.Size, true);
    return false;
  }
  info.mTableOffset = area.Offset;
  info.mTableSize = area.Size;
  info.mVersion = kPackVersion101;
  mInfo = info;
  return true;
}

bool CNormalPack::Save() {
  if (!m_modified) return true;
  if (m_packFile == nullptr || m_unreadable) return false;
  BlockInfo area;
  std::list<BlockInfo> freeAfterSave;
  if (!WriteFileTable(area, freeAfterSave)) return false;

  std::string header;
  AppendPackHeader(header, mInfo);
  if (m_packFile->Seek(static_cast<int32_t>(m_headerPosition), 0) != 0 ||
      WriteHere(header.data(), static_cast<int32_t>(header.size())) != static_cast<int32_t>(header.size())) {
    PACK_ERR_PLACE("CNormalPack::Save");
    LogPackError("mpPackFile->Write(mInfo) failed! \n");
    // The header on disk may point at the old table or the new one: both areas stay taken until
    // a later save succeeds.
    m_pending.push_back(area);
    return false;
  }
  // From here the file's header points at the new table, which records the released areas as
  // free: they may be reused now.
  m_freeList.swap(freeAfterSave);
  m_pending.clear();
  m_modified = false;

  // The file reaches at least to the data end, so the table's area is really there.
  uint8_t last = 0;
  const int32_t lastPosition = static_cast<int32_t>(m_dataEnd - 1);
  if (m_packFile->Seek(lastPosition, 0) != 0 || m_packFile->Read(1, &last) != 1) {
    const uint8_t endByte = 0xEE;
    if (m_packFile->Seek(lastPosition, 0) != 0 || WriteHere(&endByte, 1) != 1) {
      PACK_ERR_PLACE("CNormalPack::Save");
      LogPackError("CNormalPack::Save()  write file end false!\n");
      return false;
    }
  }
  m_packFile->Flush();
  return true;
}

bool CNormalPack::Flush() {
  if (m_packFile != nullptr) m_packFile->Flush();
  return true;
}

void CNormalPack::GetType(std::string& type, uint32_t& version) {
  type = mInfo.mType;
  version = mInfo.mVersion;
}

void CNormalPack::GetContentVersions(std::string& mainVersion, std::string& subVersion) {
  mainVersion = mInfo.mMainContentVersion;
  subVersion = mInfo.mSubContentVersion;
}

void CNormalPack::SetContentVersions(const std::string& mainVersion, const std::string& subVersion) {
  if (m_unreadable) return;
  MarkModified();
  mInfo.mMainContentVersion = mainVersion;
  mInfo.mSubContentVersion = subVersion;
}

void CNormalPack::GetTimeRange(uint32_t& start, uint32_t& end) {
  start = mInfo.mStartTime;
  end = mInfo.mEndTime;
}

void CNormalPack::SetTimeRange(int64_t start, int64_t end) {
  if (m_unreadable) return;
  MarkModified();
  mInfo.mStartTime = TimeOrNow(start);
  mInfo.mEndTime = TimeOrNow(end);
}

bool CNormalPack::RefreshDigests() {
  bool changed = false;
  uint8_t piece[4096];
  for (FileInfo* info : m_entries) {
    FileInfo& entry = *info;
    CUnpackFile* view = ReadFile(&entry);
    if (view == nullptr) continue;
    ka_base::KaMD5 md5;
    uint64_t total = 0;
    for (int32_t got; (got = view->Read(sizeof(piece), piece)) > 0;) {
      md5.Update(piece, static_cast<size_t>(got));
      total += static_cast<uint64_t>(got);
    }
    delete view;
    // A view that could not deliver the whole content says nothing about its digest.
    if (total != entry.OriginSize) continue;
    md5.Final();
    if (std::memcmp(md5.GetDigest(), entry.MD5, sizeof(entry.MD5)) != 0) {
      MarkModified();
      md5.GetDigest(entry.MD5);
      changed = true;
    }
  }
  return changed;
}

bool CNormalPack::IsType(const std::string& type, uint32_t version) { return IsNormalPackType(type, version); }

CPack* CNormalPack::Clone() { return new CNormalPack; }

void CNormalPack::OnAttach() { m_headerPosition = static_cast<uint32_t>(std::max(0, m_packFile->Tell())); }

bool CNormalPack::BeginWriteStored(uint32_t size, FileInfo* entry) {
  BlockInfo area;
  if (m_unreadable || !AllocateSpace(size, area)) return false;
  entry->Offset = area.Offset;
  entry->SizeInPack = area.Size;
  if (m_packFile->Seek(static_cast<int32_t>(area.Offset), 0) != 0) return false;
  m_writeWindow = true;
  m_windowEnd = EndOf(area);
  return true;
}

int32_t CNormalPack::WriteStoredPiece(const void* buffer, int32_t n) {
  if (!m_writeWindow || n <= 0) return 0;
  // A piece must stay inside the reserved area: past it lie other entries' bytes.
  const int32_t position = m_packFile->Tell();
  if (position < 0 || static_cast<uint64_t>(position) + static_cast<uint64_t>(n) > m_windowEnd) return 0;
  return WriteHere(buffer, n);
}

void CNormalPack::EndWriteStored() { m_writeWindow = false; }

bool CNormalPack::WriteStoredData(const void* buffer, uint32_t n, FileInfo* entry) {
  BlockInfo area;
  if (m_unreadable || !AllocateSpace(n, area)) return false;
  entry->Offset = area.Offset;
  entry->SizeInPack = area.Size;
  if (m_packFile->Seek(static_cast<int32_t>(area.Offset), 0) != 0) return false;
  return n == 0 || WriteHere(buffer, static_cast<int32_t>(n)) == static_cast<int32_t>(n);
}

bool CNormalPack::WriteStoredBlocks(CBlockBuffer& blocks, FileInfo* entry) {
  BlockInfo area;
  if (m_unreadable || !AllocateSpace(blocks.UnreadSize(), area)) return false;
  entry->Offset = area.Offset;
  entry->SizeInPack = area.Size;
  if (m_packFile->Seek(static_cast<int32_t>(area.Offset), 0) != 0) return false;
  const uint8_t* chunk = nullptr;
  for (int32_t length; (length = blocks.ReadChunk(chunk)) > 0;) {
    if (WriteHere(chunk, length) != length) return false;
  }
  return true;
}

bool CNormalPack::ReadStoredBytes(void* buffer, const FileInfo* entry) {
  if (entry == nullptr || !InStream(entry->Offset, entry->SizeInPack)) return false;
  platform::CriticalSectionGuard guard(StoredByteLock());
  return ReadAt(*m_packFile, entry->Offset, buffer, entry->SizeInPack);
}
