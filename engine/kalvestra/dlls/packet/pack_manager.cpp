#include "pack_manager.h"

#include <algorithm>
#include <memory>

#include "debug_interface.h"
#include "ka_file.h"
#include "normal_pack.h"
#include "pack_file.h"
#include "platform/file_identity.h"
#include "unpack_file.h"

namespace {

bool IsOpenKind(int32_t kind) { return kind >= kPackKindClosed && kind <= kPackKindRepair; }

// The kind of the file's tag record, read with a plain stream that never writes; opened tells
// whether the file could be read at all.
int ReadFileKind(const std::string& path, bool& opened) {
  CAnsiPackFile file;
  opened = file.Open(path.c_str(), "rb");
  return opened ? ReadPackKind(file) : kPackKindNone;
}

uint32_t ReadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

CPackManager::CPackManager() : m_lastErrorText("no error.") {}

CPackManager::~CPackManager() {
  while (!m_packs.empty()) CloseAt(0);
  for (CCompress* method : m_methods) delete method;
  for (CPack* prototype : m_packTypes) delete prototype;
}

bool CPackManager::RegisterDefaults() {
  m_packTypes.push_back(new CNormalPack);
  for (std::unique_ptr<CCompress>& method : CreateStorageMethods()) m_methods.push_back(method.release());
  return true;
}

int CPackManager::FindIndex(const std::string& name) const {
  for (size_t i = 0; i < m_packs.size(); ++i) {
    if (m_packs[i].pack->GetName() == name) return static_cast<int>(i);
  }
  return -1;
}

int CPackManager::FindIndex(const CPack* pack) const {
  for (size_t i = 0; i < m_packs.size(); ++i) {
    if (m_packs[i].pack == pack) return static_cast<int>(i);
  }
  return -1;
}

bool CPackManager::HasPack(const std::string& name) const { return FindIndex(name) >= 0; }

CPack* CPackManager::FindPack(const std::string& name) const {
  int index = FindIndex(name);
  return index < 0 ? nullptr : m_packs[index].pack;
}

bool CPackManager::IsPack(const std::string& name) const {
  return HasPack(name) || GetPackKind(name) != kPackKindNone;
}

int32_t CPackManager::GetPackKind(const std::string& path) const {
  bool opened = false;
  return ReadFileKind(path, opened);
}

bool CPackManager::OpenPackFile(const std::string& path, int32_t kind, const char* mode, bool inMemory) {
  if (HasPack(path)) return true;
  std::unique_ptr<CPackFile> stream(inMemory ? static_cast<CPackFile*>(new CFlagMemoryPackFile)
                                             : static_cast<CPackFile*>(new CFlagPackFile));
  if (!stream->OpenFile(path.c_str(), mode)) {
    // A pack may have been left read-only; it is made writable and tried once more. A file that
    // carries no kind tag is none of ours, and its permissions are not touched.
    if (GetPackKind(path) != kPackKindNone) {
      MakeFileWritable(path.c_str(), ka_base::KaFile::kAttributeWritable);
      stream->OpenFile(path.c_str(), mode);
    }
  }
  if (!stream->IsOpened()) {
    m_errSink.Report("Cannot open package [").Report(path.c_str()).Report("]\n");
    return false;
  }
  return OpenPack(stream.release(), kind);
}

bool CPackManager::OpenPack(CPackFile* stream, int32_t kind) {
  std::unique_ptr<CPackFile> owned(stream);
  if (stream == nullptr || !IsOpenKind(kind)) return false;
  int32_t recordPosition = stream->Tell();
  if (ReadPackKind(*stream) == kPackKindNone) return false;

  int32_t headerPosition = stream->Tell();
  std::string type;
  if (!stream->ReadString(type, MAX_STRING_LENGTH)) {
    LogErrPlace(kSourceName, __LINE__, "CPackManager::OpenPack");
    LogPackError("vrFile.ReadString(TypeName,MAX_STRING_LENGTH) faile!\n");
    return false;
  }
  uint8_t versionBytes[4];
  if (stream->Read(4, versionBytes) != 4) {
    LogErrPlace(kSourceName, __LINE__, "CPackManager::OpenPack");
    LogPackError("vrFile.Read(Version) failed!\n");
    return false;
  }
  uint32_t version = ReadU32(versionBytes);
  stream->Seek(headerPosition, 0);

  auto prototype = std::find_if(m_packTypes.begin(), m_packTypes.end(),
                                [&](CPack* candidate) { return candidate->IsType(type, version); });
  if (prototype == m_packTypes.end()) return false;
  std::unique_ptr<CPack> pack((*prototype)->Clone());
  if (!pack || !pack->AttachFile(owned.release(), &m_methods)) return false;
  if (!pack->Open()) {
    // Such a pack would lose every entry at its next save. The record was not touched yet, so
    // the file keeps the tag it was found with and a repair can still look at it.
    LogErrPlace(kSourceName, __LINE__, "CPackManager::OpenPack");
    LogPackError(("pPack->Open() failed![" + stream->GetName() + "]\n").c_str());
    return false;
  }
  // The tag is written only once the pack is known to be readable: the record now holds the
  // tag of the open kind, and tag 0 will be written at a clean close.
  if (kind != kPackKindClosed) {
    stream->SetFlag(PackKindTag(kind), PackKindTag(kPackKindClosed), recordPosition - stream->Tell());
  }
  m_packs.push_back({pack.release(), recordPosition, kind});
  return true;
}

bool CPackManager::CreatePack(const std::string& name, bool inMemory, uint32_t initialCapacity) {
  if (HasPack(name)) return false;
  std::unique_ptr<CPackFile> stream;
  if (inMemory) {
    auto memory = std::make_unique<CFlagMemoryPackFile>();
    CByteBuffer reserved;
    if (!reserved.Reserve(initialCapacity)) return false;
    memory->Adopt(name.c_str(), reserved, 0);
    stream = std::move(memory);
  } else {
    stream = std::make_unique<CFlagPackFile>();
  }
  if (!stream->CreateFile(name.c_str())) return false;
  const int32_t recordPosition = 0;
  stream->SetFlag(PackKindTag(kPackKindUpdate), PackKindTag(kPackKindClosed), recordPosition);
  stream->Seek(kPackTagRecordSize, 0);

  auto pack = std::make_unique<CNormalPack>();
  if (!pack->AttachFile(stream.release(), &m_methods)) return false;
  // A pack whose header cannot be written is refused rather than handed out.
  if (!pack->Create()) return false;
  pack->SetTimeRange(0, kTimeNow);
  m_packs.push_back({pack.release(), recordPosition, kPackKindUpdate});
  return true;
}

bool CPackManager::CloseAt(int index) {
  OpenedPack opened = m_packs[index];
  m_packs.erase(m_packs.begin() + index);
  bool saved = opened.pack->Save();
  if (!saved && opened.kind != kPackKindClosed) {
    // The file may not hold what the pack held: its record keeps the open tag (the close tag
    // becomes the same), so the next start repairs it rather than trusting it.
    if (CPackFile* stream = opened.pack->GetPackFile()) {
      const std::string& openTag = PackKindTag(opened.kind);
      stream->SetFlag(openTag, openTag, opened.recordPosition - stream->Tell());
    }
  }
  delete opened.pack;
  return saved;
}

bool CPackManager::ClosePack(const std::string& name) {
  int index = FindIndex(name);
  return index >= 0 && CloseAt(index);
}

bool CPackManager::ClosePack(CPack* pack) {
  int index = FindIndex(pack);
  return index >= 0 && CloseAt(index);
}

bool CPackManager::DeletePack(const std::string& name) {
  // The name may belong to the pack about to be deleted.
  std::string path = name;
  ClosePack(path);
  return DeleteFileViaEngine(path.c_str());
}

bool CPackManager::DeletePack(CPack* pack) {
  if (FindIndex(pack) < 0) return false;
  return DeletePack(pack->GetName());
}

bool CPackManager::RepairPack(const std::string& name) {
  if (!OpenPackFile(name, kPackKindRepair, "rb+", false)) {
    // Only a file that was read and carries no kind tag is no pack. A tagged file that cannot be
    // opened (damaged beyond its table, of an unknown type, locked) is left for a later look.
    bool opened = false;
    if (ReadFileKind(name, opened) == kPackKindNone && opened) DeletePack(name);
    return false;
  }
  CPack* pack = FindPack(name);
  pack->RefreshDigests();
  return ClosePack(pack);
}

void CPackManager::SetLastError(int32_t code, const char* text) {
  m_lastErrorCode = code;
  m_lastErrorText = text;
}

bool CPackManager::IsSamePack(CPack* target, CPack* source) {
  if (target == source || target->GetName() == source->GetName()) return true;
  // Two names of one file ("a.kap" and ".\a.kap") are one pack too.
  return platform::IsSameFile(target->GetName().c_str(), source->GetName().c_str());
}

bool CPackManager::MergePack(CPack* target, CPack* source, bool replace, bool always, bool storePlain) {
  if (target == nullptr || source == nullptr) return false;
  if (IsSamePack(target, source)) {
    SetLastError(kErrorSamePack, "can't merge pack into itself!");
    return false;
  }
  std::string targetMain, targetSub, sourceMain, sourceSub;
  target->GetContentVersions(targetMain, targetSub);
  source->GetContentVersions(sourceMain, sourceSub);
  uint32_t targetStart = 0, targetEnd = 0, sourceStart = 0, sourceEnd = 0;
  target->GetTimeRange(targetStart, targetEnd);
  source->GetTimeRange(sourceStart, sourceEnd);

  if (targetMain != sourceMain) {
    SetLastError(kErrorMainVersion, "main version info not match!");
    return false;
  }
  if (targetEnd < sourceStart || sourceEnd < targetStart) {
    SetLastError(kErrorTimeRange, "time version info not match!");
    return false;
  }
  if (!always && targetEnd >= sourceEnd) return true;

  bool copied = true;
  for (FileInfo* entry : source->GetFileList()) {
    // Without replace an entry the target has is kept by intent, not lost.
    if (!replace && target->FindEntry(entry->Name) != nullptr) continue;
    CCompress* method = storePlain ? GetCompress(1, 0) : GetCompress(entry->CompressMode, entry->CompressVersion);
    std::unique_ptr<CUnpackFile> view(method != nullptr ? source->ReadFile(entry) : nullptr);
    if (!view || !target->AddFileStream(entry->Name, *view, method, replace)) copied = false;
  }
  // The range claims the target holds everything of the source up to its end; it is widened
  // only once every entry is in, so a failed merge is tried again by the next update.
  if (copied) target->SetTimeRange(std::min(targetStart, sourceStart), std::max(targetEnd, sourceEnd));
  bool saved = target->Save();
  if (!copied || !saved) {
    SetLastError(kErrorCopy, "merge pack failed!");
    return false;
  }
  return true;
}

bool CPackManager::MergePackFiles(const std::string& targetPath, const std::string& sourcePath, bool replace,
                                  bool always, bool storePlain) {
  if (!OpenPackFile(targetPath, kPackKindUpdate, "rb+", false)) {
    SetLastError(kErrorOpen, "open pack failed ! mode is [rb+]!");
    return false;
  }
  if (!OpenPackFile(sourcePath, kPackKindClosed, "rb", false)) {
    SetLastError(kErrorOpen, "open pack failed ! mode is [rb]!");
    return false;
  }
  return MergePack(FindPack(targetPath), FindPack(sourcePath), replace, always, storePlain);
}

CCompress* CPackManager::GetCompress(uint32_t mode, uint32_t version) const {
  return FindCompress(m_methods, mode, version);
}

std::vector<CPack*> CPackManager::GetPackList() const {
  std::vector<CPack*> packs;
  packs.reserve(m_packs.size());
  for (const OpenedPack& opened : m_packs) packs.push_back(opened.pack);
  return packs;
}
