#include "ka_unzip.h"

#include <minizip/unzip.h>

#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "ka_settings.h"
#include "ka_str_func.h"
#include "ka_zip_file_reader.h"
#include "platform/files.h"

namespace ka_base {
namespace {

// The general-purpose flag of an encrypted entry; this reader has no password to give.
constexpr uint32_t kEncryptedFlag = 0x1;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether two paths are equal when case and the kind of separator are ignored.
bool SamePath(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (IsSeparator(*a) && IsSeparator(*b)) continue;
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  return *a == *b;
}

// The file name of an entry path, its directory dropped.
const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (IsSeparator(*p)) name = p + 1;
  }
  return name;
}

// The extension of an entry path's file name without its dot; "" when it has none.
const char* ExtensionOf(const char* path) {
  const char* dot = std::strrchr(FileNameOf(path), '.');
  return dot != nullptr ? dot + 1 : "";
}

// The full path of name as the platform layer will open it: a relative name joined to the
// process's current directory, "." and ".." folded away. False when it does not fit.
bool FullPath(const char* name, std::string& full) {
  std::string text(name);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  const bool hasDrive = text.size() >= 2 && text[1] == ':';
  const std::string drive = hasDrive ? text.substr(0, 2) : std::string();
  std::string rest = hasDrive ? text.substr(2) : text;
  if (hasDrive && rest.empty()) {
    rest = "/";  // a drive alone stands for the root of the tree
  } else if (rest[0] != '/') {
    // A drive-relative name is relative to the one current directory there is.
    std::string current = platform::CurrentDirectory();
    if (current.empty()) return false;
    full = std::filesystem::path(current + "/" + rest).lexically_normal().string();
    return full.size() < static_cast<size_t>(KaUnzip::kPathSize);
  }
  full = drive + std::filesystem::path(rest).lexically_normal().string();
  return full.size() < static_cast<size_t>(KaUnzip::kPathSize);
}

// minizip opens the archive through the platform's file layer, which maps the engine's names onto
// the disk; the other stream calls are minizip's own stdio ones.
voidpf ZCALLBACK OpenThroughPlatform(voidpf, const void* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return platform::OpenFile(static_cast<const char*>(filename), "rb", platform::FileShare::kDenyWrite, nullptr);
}

// The current entry's name as minizip holds it, cut to the record's size and terminated.
bool CurrentName(void* handle, char (&name)[KaZipEntryInfo::kNameSize]) {
  std::memset(name, 0, sizeof name);
  return unzGetCurrentFileInfo64(handle, nullptr, name, sizeof name - 1, nullptr, 0, nullptr, 0) == UNZ_OK;
}

}  // namespace

KaUnzip::KaUnzip() = default;

KaUnzip::KaUnzip(const char* path) { Open(path); }

KaUnzip::~KaUnzip() {
  if (handle != nullptr) Close();
}

bool KaUnzip::Open(const char* path) {
  if (handle != nullptr) Close();
  if (path == nullptr || path[0] == '\0') return false;
  std::string full;
  if (!FullPath(path, full)) return false;
  zlib_filefunc64_def io;
  fill_fopen64_filefunc(&io);
  io.zopen64_file = OpenThroughPlatform;
  handle = unzOpen2_64(full.c_str(), &io);
  if (handle == nullptr) return false;
  const size_t cut = full.rfind('/') + 1;  // FullPath always answers a path with a separator
  std::memcpy(directory, full.data(), cut);
  directory[cut] = '\0';
  return true;
}

bool KaUnzip::Close() {
  if (handle == nullptr) return false;
  LeaveEntry();
  const bool clean = unzClose(handle) == UNZ_OK;
  handle = nullptr;
  directory[0] = '\0';
  return clean;
}

int32_t KaUnzip::GetEntryCount() {
  unz_global_info64 global;
  if (handle == nullptr || unzGetGlobalInfo64(handle, &global) != UNZ_OK) return 0;
  return global.number_entry > static_cast<ZPOS64_T>(INT32_MAX) ? INT32_MAX
                                                                 : static_cast<int32_t>(global.number_entry);
}

bool KaUnzip::GetCurrentEntryInfo(KaZipEntryInfo& info) {
  std::memset(&info, 0, sizeof info);
  if (handle == nullptr) return false;
  if (currentKnown) {
    info = current;
    return true;
  }
  unz_file_info64 raw;
  // One byte short of each buffer, so that the zeroed last byte always terminates it.
  if (unzGetCurrentFileInfo64(handle, &raw, info.name, sizeof info.name - 1, nullptr, 0, info.comment,
                              sizeof info.comment - 1) != UNZ_OK ||
      raw.compressed_size > UINT32_MAX || raw.uncompressed_size > UINT32_MAX) {
    std::memset(&info, 0, sizeof info);
    return false;
  }
  for (char& c : info.name) {
    if (c == '/') c = '\\';
  }
  info.versionMadeBy = static_cast<uint32_t>(raw.version);
  info.versionNeeded = static_cast<uint32_t>(raw.version_needed);
  info.flags = static_cast<uint32_t>(raw.flag);
  info.compressionMethod = static_cast<uint32_t>(raw.compression_method);
  info.dosDateTime = static_cast<uint32_t>(raw.dosDate);
  info.crc32 = static_cast<uint32_t>(raw.crc);
  info.compressedSize = static_cast<uint32_t>(raw.compressed_size);
  info.uncompressedSize = static_cast<uint32_t>(raw.uncompressed_size);
  info.internalAttributes = static_cast<uint32_t>(raw.internal_fa);
  info.externalAttributes = static_cast<uint32_t>(raw.external_fa);
  info.directory = (info.externalAttributes & KaZipEntryInfo::kDirectoryAttribute) != 0 ? 1 : 0;
  current = info;
  currentKnown = true;
  return true;
}

bool KaUnzip::GoToEntry(int32_t index) {
  if (handle == nullptr || index < 0 || index >= GetEntryCount()) return false;
  DetachReader();
  // Walking the directory forward from where it stands keeps an iteration by index linear.
  int64_t at = CurrentIndex();
  if (at == index) return true;
  LeaveEntry();
  if (at < 0 || at > index) {
    if (unzGoToFirstFile(handle) != UNZ_OK) return false;
    at = 0;
  }
  for (; at < index; ++at) {
    if (unzGoToNextFile(handle) != UNZ_OK) return false;
  }
  return true;
}

bool KaUnzip::GetEntryInfo(int32_t index, KaZipEntryInfo& info) {
  if (!GoToEntry(index)) {
    std::memset(&info, 0, sizeof info);
    return false;
  }
  return GetCurrentEntryInfo(info);
}

bool KaUnzip::FindFirst(const char* pattern) {
  if (handle == nullptr) return false;
  LeaveEntry();
  return unzGoToFirstFile(handle) == UNZ_OK && SkipToPattern(pattern);
}

bool KaUnzip::FindNext(const char* pattern) {
  if (handle == nullptr) return false;
  LeaveEntry();
  return unzGoToNextFile(handle) == UNZ_OK && SkipToPattern(pattern);
}

bool KaUnzip::SkipToPattern(const char* pattern) {
  if (pattern == nullptr) return true;
  char name[KaZipEntryInfo::kNameSize];
  do {
    if (!CurrentName(handle, name)) return false;
    if (kaStrICmp(ExtensionOf(name), pattern) == 0) return true;
  } while (unzGoToNextFile(handle) == UNZ_OK);
  return false;
}

bool KaUnzip::Locate(const char* name, bool allowFileNameAlone) {
  if (handle == nullptr || name == nullptr) return false;
  LeaveEntry();
  unz64_file_pos before;
  const bool knewPosition = unzGetFilePos64(handle, &before) == UNZ_OK;
  if (unzLocateFile(handle, name, 2) == UNZ_OK) return true;
  // One walk serves the two fallbacks: a path written with the other separator wins wherever it
  // stands; otherwise the first entry whose file name alone matches.
  unz64_file_pos byName;
  bool foundByName = false;
  char entry[KaZipEntryInfo::kNameSize];
  for (int step = unzGoToFirstFile(handle); step == UNZ_OK; step = unzGoToNextFile(handle)) {
    if (!CurrentName(handle, entry)) break;
    if (SamePath(entry, name)) return true;
    if (allowFileNameAlone && !foundByName && kaStrICmp(FileNameOf(entry), name) == 0) {
      foundByName = unzGetFilePos64(handle, &byName) == UNZ_OK;
    }
  }
  if (foundByName && unzGoToFilePos64(handle, &byName) == UNZ_OK) return true;
  if (knewPosition) unzGoToFilePos64(handle, &before);
  return false;
}

KaZipFileReader* KaUnzip::OpenCurrentEntry() {
  if (handle == nullptr) return nullptr;
  DetachReader();
  KaZipEntryInfo info;
  if (!GetCurrentEntryInfo(info) || info.directory != 0 || (info.flags & kEncryptedFlag) != 0 ||
      info.uncompressedSize > ka_settings::kZipEntryMaxBytes || info.uncompressedSize > INT32_MAX) {
    return nullptr;
  }
  if (unzOpenCurrentFile(handle) != UNZ_OK) return nullptr;
  reader = new (std::nothrow) KaZipFileReader(this, handle, static_cast<int32_t>(info.uncompressedSize));
  if (reader == nullptr) unzCloseCurrentFile(handle);
  return reader;
}

KaZipFileReader* KaUnzip::OpenEntry(const char* name) {
  return Locate(name, true) ? OpenCurrentEntry() : nullptr;
}

void KaUnzip::CloseEntry(KaZipFileReader* entry) {
  if (entry == nullptr) return;
  entry->Close();
  delete entry;
}

void KaUnzip::DetachReader() {
  if (reader == nullptr) return;
  KaZipFileReader* detached = reader;
  reader = nullptr;
  detached->Detach();
}

void KaUnzip::LeaveEntry() {
  DetachReader();
  currentKnown = false;
}

void KaUnzip::ForgetReader(KaZipFileReader* closed) {
  if (reader == closed) reader = nullptr;
}

int64_t KaUnzip::CurrentIndex() {
  unz64_file_pos position;
  if (unzGetFilePos64(handle, &position) != UNZ_OK || position.num_of_file > static_cast<ZPOS64_T>(INT32_MAX)) {
    return -1;
  }
  return static_cast<int64_t>(position.num_of_file);
}

}  // namespace ka_base
