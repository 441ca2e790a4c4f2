/*
 * Serves file system calls from opened packs along two paths. AddPack opens a pack, or replaces it
 * with a copy in memory, then enters its records into the index and keeps them as the current
 * list. Opening, sizing and testing a name walk the pack manager's list, while digests, types and
 * locations use the index, and listings use the current list and the index's directories. Manager,
 * index and list share pointers to the same records, which the packs own, so a record must leave
 * the index and the list before its pack frees it.
 */
#include "ka_pack_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "ka_pack_manager_pattern.h"
#include "ka_pack_manager_reader.h"
#include "pack.h"
#include "pack_manager.h"
#include "unpack_file.h"

using ka_base::KaArchive;
using ka_base::KaList;
using ka_base::KaStr;

namespace {

// The prefix of the memory pack that takes a preloaded disk pack's place.
constexpr char kMemoryPackPrefix[] = "memory_";
// "typeVersion" needs a buffer of more than this many bytes.
constexpr int32_t kTypeVersionBufferNeed = 16;

// Expects a normalized path: "/" has become "\" by then, and "./" has become empty, so both count
// as the root, while "." does not.
bool IsRoot(const std::string& normalPath) { return normalPath.empty() || normalPath == "\\"; }

// Copies text into value when value holds more than the text and its NUL.
int32_t CopyProperty(const std::string& text, char* value, int32_t size) {
  // The size must exceed the text and its NUL by at least one: "abc" needs 4 bytes, yet a size of
  // 4 is refused and 5 accepted. Comparing as int64_t also makes zero and negative sizes too
  // small.
  if (value == nullptr || size <= static_cast<int64_t>(text.size()) + 1) return CKaPackManager::kPropertyBufferTooSmall;
  std::memcpy(value, text.c_str(), text.size() + 1);
  return CKaPackManager::kPropertyFound;
}

// The name's last component.
std::string LastComponent(const std::string& name) {
  size_t separator = name.rfind('\\');
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

// Lists what lies directly under prefix ("" for the top): the first component of a name that
// goes deeper is a directory (not repeated right after itself), a name that does not is a file.
void ListChildren(const std::vector<FileInfo*>& entries, const std::string& prefix, bool files, bool directories,
                  KaList<KaStr>& list) {
  std::string lastDirectory;
  // Tells "nothing listed yet" from a listed empty name, which a rest that begins with a backslash
  // gives.
  bool listedDirectory = false;
  for (const FileInfo* entry : entries) {
    const std::string& name = entry->Name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = name.substr(prefix.size());
    size_t separator = rest.find('\\');
    if (separator == std::string::npos) {
      if (files && !IsDotName(rest)) list.Add(KaStr(rest.c_str()));
      continue;
    }
    std::string directory = rest.substr(0, separator);
    // Only the directory listed last is compared, so entries a\x, a\y, b\z, a\w give a, b, a. A
    // file between two entries of one directory does not reset the comparison.
    if (!directories || IsDotName(directory) || (listedDirectory && directory == lastDirectory)) continue;
    list.Add(KaStr(directory.c_str()));
    lastDirectory = directory;
    listedDirectory = true;
  }
}

}  // namespace

std::string NormalizePackPath(const std::string& path) {
  // Only one leading pair is dropped: ".\.\a" becomes ".\a". With the loop below,
  // "./Data/Maps\A.TXT" becomes "data\maps\a.txt".
  size_t start = path.size() >= 2 && path[0] == '.' && (path[1] == '\\' || path[1] == '/') ? 2 : 0;
  std::string normal = path.substr(start);
  for (char& c : normal) {
    if (c == '/') {
      c = '\\';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return normal;
}

CKaPackManager::CKaPackManager() : m_index(new CPackIndex) {}

CKaPackManager::~CKaPackManager() {
  // The index points at the packs' records, so it goes before the packs do.
  delete m_index;
  delete m_manager;
}

// Creation takes no lock, so the first call must come before the object is shared. FindInPacks and
// OpenRead test m_manager themselves, so a lookup never creates a manager.
CPackManager& CKaPackManager::Manager() {
  if (m_manager == nullptr) {
    m_manager = new CPackManager;
    m_manager->RegisterDefaults();
  }
  return *m_manager;
}

CPack* CKaPackManager::PreloadIntoMemory(CPack& pack, const std::string& normalPath) {
  CPackManager& manager = Manager();
  std::string memoryName = kMemoryPackPrefix + normalPath;
  CPackFile* stream = pack.GetPackFile();
  int32_t capacity = stream != nullptr ? stream->GetSize() : 0;
  // Method 1 stores content unchanged, so each entry is decoded once here and later reads from
  // memory need no decoding.
  CCompress* stored = manager.GetCompress(1, 0);
  if (stored == nullptr || !manager.CreatePack(memoryName, true, capacity > 0 ? static_cast<uint32_t>(capacity) : 0)) {
    return nullptr;
  }
  CPack* memory = manager.FindPack(memoryName);
  for (FileInfo* entry : pack.GetFileList()) {
    // An entry that cannot be read is left out; the rest of the pack is still served.
    std::unique_ptr<CUnpackFile> view(pack.ReadFile(entry));
    if (view) memory->AddFileStream(entry->Name, *view, stored, true);
  }
  return memory;
}

bool CKaPackManager::AddPack(const std::string& path, bool systemUse, bool preload) {
  std::string normalPath = NormalizePackPath(path);
  CPackManager& manager = Manager();
  int32_t kind = systemUse ? kPackKindFileSystem : kPackKindClosed;
  // A pack added before may already be in the index, which a preload would leave pointing at the
  // records of the disk pack it closes.
  if (preload && manager.HasPack(normalPath)) return false;
  if (!manager.OpenPackFile(normalPath, kind, "rb", false)) return false;
  CPack* pack = manager.FindPack(normalPath);
  if (preload) {
    CPack* memory = PreloadIntoMemory(*pack, normalPath);
    // The disk pack closes whether or not the copy was made. From here pack points at a closed
    // pack and must not be used until memory replaces it.
    manager.ClosePack(pack);
    if (memory == nullptr) return false;
    pack = memory;
  }
  m_currentPack = pack;
  // A copy of the pack's list, not a view of it, which is why Remove has to take the record out of
  // both.
  m_currentEntries = pack->GetFileList();
  for (FileInfo* entry : m_currentEntries) m_index->Add(entry);
  return true;
}

// Writes *pack only when an entry is found; callers that need just the entry pass null.
FileInfo* CKaPackManager::FindInPacks(const std::string& name, CPack** pack) {
  if (m_manager == nullptr) return nullptr;
  for (CPack* candidate : m_manager->GetPackList()) {
    if (FileInfo* entry = candidate->FindEntry(name)) {
      if (pack != nullptr) *pack = candidate;
      return entry;
    }
  }
  return nullptr;
}

KaArchive* CKaPackManager::OpenText(const char* name, uint32_t flags, ka_base::KaEncoding* defaultEncoding) {
  return KaFile::OpenText(name, flags, defaultEncoding);
}

KaArchive* CKaPackManager::OpenWrite(int32_t, const char*, uint32_t, int32_t) { return nullptr; }

int32_t CKaPackManager::GetFileSize(const char* name) {
  FileInfo* entry = FindInPacks(NormalizePackPath(name), nullptr);
  // 0 stands for a missing entry as well as an empty one; IsFile tells them apart.
  return entry == nullptr ? 0 : static_cast<int32_t>(entry->OriginSize);
}

bool CKaPackManager::SetAttributes(const char*, int32_t) { return false; }

int32_t CKaPackManager::GetAttributes(const char*) { return 0; }

bool CKaPackManager::IsFile(const char* path) { return FindInPacks(NormalizePackPath(path), nullptr) != nullptr; }

bool CKaPackManager::IsDirectory(const char* path) {
  return m_index->FindDirectory(NormalizePackPath(path)) != nullptr;
}

bool CKaPackManager::Remove(const char* name, bool mustExist, bool) {
  std::string normalName = NormalizePackPath(name);
  CPack* pack = nullptr;
  FileInfo* entry = FindInPacks(normalName, &pack);
  bool removed = false;
  if (entry != nullptr) {
    // The index and the current list point at the record; they let go before the pack frees it.
    m_index->Remove(normalName);
    // Compares pointers, so a record of a pack other than the current one leaves the list as it
    // is.
    std::erase(m_currentEntries, entry);
    // The pack looks the record up again by name; entry must not be used after this call.
    removed = pack->RemoveFile(normalName);
  }
  return mustExist ? removed : true;
}

bool CKaPackManager::Copy(int32_t, const char*, const char*, bool, bool, int32_t, const CopyProgress&) {
  return false;
}

bool CKaPackManager::Move(int32_t, const char*, const char*, bool, bool, int32_t) { return false; }

int64_t CKaPackManager::GetCreationTime(const char*) { return 0; }
bool CKaPackManager::SetCreationTime(const char*, int64_t) { return false; }
int64_t CKaPackManager::GetAccessTime(const char*) { return 0; }
bool CKaPackManager::SetAccessTime(const char*, int64_t) { return false; }
int64_t CKaPackManager::GetModificationTime(const char*) { return 0; }
bool CKaPackManager::SetModificationTime(const char*, int64_t) { return false; }

bool CKaPackManager::MakeDir(const char*, bool) { return false; }

bool CKaPackManager::RemoveDir(const char*, bool, bool) { return false; }

KaList<KaStr> CKaPackManager::ListDir(const char* pattern, bool files, bool directories) {
  KaList<KaStr> list;
  std::string normal = NormalizePackPath(pattern);
  // Three characters at least, so something stands before the "\*"; a bare "\*" goes to the
  // pattern search below.
  if (normal.size() >= 3 && normal.compare(normal.size() - 2, 2, "\\*") == 0) {
    // Only the star is cut off. "maps\*" gives the prefix "maps\", whose backslash keeps "maps2\a"
    // out of the list.
    ListChildren(m_currentEntries, normal.substr(0, normal.size() - 1), files, directories, list);
    return list;
  }
  if (normal == "*") {
    ListChildren(m_currentEntries, "", files, directories, list);
    return list;
  }
  CPackPattern expression(normal);
  if (files) {
    for (const FileInfo* entry : m_currentEntries) {
      std::string name = LastComponent(entry->Name);
      // The pattern is tried on the whole stored name but only the last component is listed, so
      // equal file names from different directories appear once for each.
      if (!IsDotName(name) && expression.Matches(entry->Name)) list.Add(KaStr(name.c_str()));
    }
  }
  if (directories) {
    // Directories come from the index, which AddPack fills from every pack added, whereas the
    // files above come from the current pack alone.
    for (const auto& [path, node] : m_index->Directories()) {
      std::string name = LastComponent(path);
      if (!IsDotName(name) && expression.Matches(path)) list.Add(KaStr(name.c_str()));
    }
  }
  return list;
}

bool CKaPackManager::GetFileMD5(const char* name, uint8_t* digest) {
  // For a name in several packs this may be another record than the one OpenRead serves, since the
  // index is not searched in pack order.
  FileInfo* entry = m_index->FindFile(NormalizePackPath(name));
  if (entry == nullptr || digest == nullptr) return false;
  std::memcpy(digest, entry->MD5, sizeof entry->MD5);
  return true;
}

bool CKaPackManager::GetDirectoryMD5(const char* path, uint8_t* digest) {
  if (digest == nullptr) return false;
  std::string normal = NormalizePackPath(path);
  if (!IsRoot(normal)) {
    CPackIndex::Node* node = m_index->FindDirectory(normal);
    if (node == nullptr) return false;
    CPackIndex::Digest(*node, digest);
    return true;
  }
  // Without a pack there is no time range to put into the root's digest, so the root fails here.
  if (m_currentPack == nullptr) return false;
  CPackIndex::Node& root = m_index->Root();
  CPackIndex::Digest(root, digest);
  // The root's digest also says which span of updates the pack holds.
  uint32_t start = 0;
  uint32_t end = 0;
  m_currentPack->GetTimeRange(start, end);
  // Low byte first: a start of 0x01020304 fills bytes 0 to 3 with 04 03 02 01, and end fills bytes
  // 4 to 7 likewise. The bytes from 8 on keep the tree's digest.
  for (int i = 0; i < 4; ++i) {
    digest[i] = static_cast<uint8_t>(start >> (8 * i));
    digest[4 + i] = static_cast<uint8_t>(end >> (8 * i));
  }
  // Written back so that the root's node holds the same bytes as the caller's buffer. This is a
  // write to the index on every root query.
  std::memcpy(root.digest, digest, sizeof root.digest);
  return true;
}

bool CKaPackManager::IsPacked() { return true; }

bool CKaPackManager::GetFileType(const char* path, uint32_t& flags) {
  std::string normal = NormalizePackPath(path);
  // Directories are tested first, so a name that is both a directory and an entry is reported as a
  // directory.
  if (IsRoot(normal) || m_index->FindDirectory(normal) != nullptr) {
    flags = kTypeDirectory;
    return true;
  }
  if (FileInfo* entry = m_index->FindFile(normal)) {
    // Three bits hold the method ids 1 to 7: method 2 gives 0x02000000 and method 7 gives
    // 0x07000000.
    flags = (entry->CompressMode & 7) << 24;
    return true;
  }
  return false;
}

int32_t CKaPackManager::GetLocation(const char* path, const char* key, char* value, int32_t size) {
  std::string normal = NormalizePackPath(path);
  // For the root the number returned is a property code, for other paths a location code, so the
  // caller must know which kind of path it passed. key, value and size matter only for the root.
  if (IsRoot(normal)) return GetProperty(key, value, size);
  if (m_index->FindDirectory(normal) != nullptr || m_index->FindFile(normal) != nullptr) return kLocationDisk;
  return kLocationNone;
}

int32_t CKaPackManager::GetProperty(const char* key, char* value, int32_t size) {
  if (m_currentPack == nullptr || key == nullptr) return kPropertyUnsupported;
  std::string name = key;
  std::string type;
  uint32_t version = 0;
  m_currentPack->GetType(type, version);
  std::string mainVersion;
  std::string subVersion;
  m_currentPack->GetContentVersions(mainVersion, subVersion);
  if (name == "name") return CopyProperty(m_currentPack->GetName(), value, size);
  if (name == "type") return CopyProperty(type, value, size);
  if (name == "mainVersion") return CopyProperty(mainVersion, value, size);
  if (name == "subVersion") return CopyProperty(subVersion, value, size);
  if (name == "typeVersion") {
    // The longest text of an int, "-2147483648", takes 11 characters and a NUL, so the 17 bytes
    // demanded here always hold it.
    if (value == nullptr || size <= kTypeVersionBufferNeed) return kPropertyBufferTooSmall;
    std::snprintf(value, static_cast<size_t>(size), "%d", static_cast<int>(version));
    return kPropertyFound;
  }
  return kPropertyUnsupported;
}

bool CKaPackManager::SetCurrentDir(const char*) { return false; }

KaStr CKaPackManager::GetCurrentDir() { return KaStr(); }

KaArchive* CKaPackManager::OpenRead(const char* name, uint32_t) {
  // "stdin" is compared before normalizing, so "STDIN" is looked up like any other name.
  if (std::strcmp(name, "stdin") == 0 || m_manager == nullptr) return nullptr;
  std::string normal = NormalizePackPath(name);
  for (CPack* pack : m_manager->GetPackList()) {
    // A pack that gives no view passes the search on to the next, so an entry that fails to open
    // can still be served by a later pack. The view must not outlive its pack or record, so close
    // the archive before removing the entry or destroying this object.
    if (CUnpackFile* view = pack->ReadFileByName(normal)) return new CUnpackFileReader(view);
  }
  return nullptr;
}
