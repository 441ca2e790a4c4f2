// CKaPackManager: the engine's file system (KaFile) served from packs. It answers the read side
// of KaFile for the entries of the packs added to it: it opens entries as archives, lists them
// with wildcards, and gives the digests of files and directory trees and a few properties of its
// pack. It never writes: every write, attribute, time and directory operation answers failure.
//
// Names are brought into the normal form of NormalizePackPath before they are looked up; entry
// names are used as stored, so an entry is found only when its stored name is in normal form.
//
// Contract:
//  - It owns a pack manager of its own, made on first use with the defaults registered, and an
//    index of the entries of the packs added (ka_pack_manager_index.h). Packs stay open until
//    the file system is destroyed.
//  - Reads (IsFile, GetFileSize, OpenRead, Remove) ask the packs in the order they were added,
//    and the first that holds the name answers. The index (digests, file types, locations,
//    directories) holds, for a name in several packs, the entry of the pack added last, and
//    ListDir lists the entries of the pack added last (the current pack) only.
//  - Properties and the root's digest describe the current pack; before any AddPack they are not
//    there (GetProperty answers kPropertyUnsupported, GetDirectoryMD5 of the root false).
//  - Threads: packs are added before the file system is shared; afterwards reads may run on
//    several threads at once (the packs lock their stored-byte reads). Remove and the first
//    digest of a directory write the index and must not overlap other calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ka_file.h"
#include "ka_pack_manager_index.h"

class CPack;
class CPackManager;

// The normal form of a name inside the packs: a leading ".\" or "./" goes (only when the name has
// at least two characters), every "/" becomes "\", and the bytes 'A' to 'Z' become lower case
// (every other byte, those of multi-byte characters included, stays).
std::string NormalizePackPath(const std::string& path);

class CKaPackManager : public ka_base::KaFile {
 public:
  // GetProperty answers: the value copied, or a buffer too small for it.
  static constexpr int32_t kPropertyFound = 0;
  static constexpr int32_t kPropertyBufferTooSmall = 4;

  // No pack manager yet, an empty index.
  CKaPackManager();
  // Deletes the index, then the pack manager, which closes every pack.
  ~CKaPackManager() override;

  // Opens the pack at path (in normal form, which becomes its name) for reading, as kind 2 when
  // systemUse is set, else kind 0, and enters its entries into the index; it becomes the current
  // pack. With preload its entries are copied into a pack in memory named "memory_" and the
  // normal path, which takes the disk pack's place (the disk pack is closed). False when the pack
  // does not open, the memory copy cannot be made, or a pack to preload was added before; then
  // nothing was added.
  bool AddPack(const std::string& path, bool systemUse, bool preload);

  ka_base::KaArchive* OpenText(const char* name, uint32_t flags, ka_base::KaEncoding* defaultEncoding) override;
  // Null: packs are not written through the file system.
  ka_base::KaArchive* OpenWrite(int32_t reserved1, const char* name, uint32_t flags, int32_t reserved2) override;
  // The content size of the entry, 0 when no pack holds it.
  int32_t GetFileSize(const char* name) override;
  bool SetAttributes(const char* name, int32_t attributes) override;
  int32_t GetAttributes(const char* name) override;
  // Whether a pack holds an entry of that name.
  bool IsFile(const char* path) override;
  // Whether the index holds that directory.
  bool IsDirectory(const char* path) override;
  // Removes the entry from the first pack that holds it and from the index. Answers the
  // removal's result when mustExist, else true; makeWritable means nothing here.
  bool Remove(const char* name, bool mustExist, bool makeWritable) override;
  bool Copy(int32_t reserved1, const char* destination, const char* source, bool overwrite, bool makeWritable,
            int32_t reserved2, const CopyProgress& progress) override;
  bool Move(int32_t reserved1, const char* destination, const char* source, bool overwrite, bool makeWritable,
            int32_t reserved2) override;
  // Packs keep no times of their own here: 0, and setting fails.
  int64_t GetCreationTime(const char* name) override;
  bool SetCreationTime(const char* name, int64_t time) override;
  int64_t GetAccessTime(const char* name) override;
  bool SetAccessTime(const char* name, int64_t time) override;
  int64_t GetModificationTime(const char* name) override;
  bool SetModificationTime(const char* name, int64_t time) override;
  bool MakeDir(const char* path, bool bTree) override;
  bool RemoveDir(const char* path, bool mustExist, bool bTree) override;
  // The last components of the current pack's entries (and/or directories) that the pattern
  // names: "dir\*" lists what lies directly in dir, "*" what lies at the top, and any other
  // pattern is searched for in every entry name and directory path, "*" standing for one or more
  // word characters and dots (ka_pack_manager_pattern.h). A directory is never listed twice in a
  // row; "." and ".." never.
  ka_base::KaList<ka_base::KaStr> ListDir(const char* pattern, bool files, bool directories) override;
  // The entry's stored MD5 from the index.
  bool GetFileMD5(const char* name, uint8_t* digest) override;
  // The directory's digest; for the root ("" or "/") the first eight bytes are the current
  // pack's time range (start, end, u32 little-endian).
  bool GetDirectoryMD5(const char* path, uint8_t* digest) override;
  bool IsPacked() override;
  // The root and directories: kTypeDirectory. An entry: its storage method (CompressMode & 7)
  // shifted left by 24.
  bool GetFileType(const char* path, uint32_t& flags) override;
  // The root: GetProperty(key). A directory or an entry of the index: kLocationDisk (3).
  // Otherwise kLocationNone.
  int32_t GetLocation(const char* path, const char* key, char* value, int32_t size) override;
  // "name", "type", "typeVersion", "mainVersion" or "subVersion" of the current pack into value
  // (NUL-terminated): kPropertyFound. A buffer that does not hold more than the text and its NUL
  // (for "typeVersion" one of at most 16 bytes): kPropertyBufferTooSmall. Any other key:
  // kPropertyUnsupported.
  int32_t GetProperty(const char* key, char* value, int32_t size) override;
  bool SetCurrentDir(const char* path) override;
  // Empty.
  ka_base::KaStr GetCurrentDir() override;
  // A CUnpackFileReader over the entry of the first pack that opens it; null for "stdin" and for
  // a name no pack holds. flags mean nothing here.
  ka_base::KaArchive* OpenRead(const char* name, uint32_t flags) override;

 private:
  // The pack manager, made with its defaults on first use.
  CPackManager& Manager();
  // The first pack (in the order added) holding an entry of that normal name, and the entry.
  FileInfo* FindInPacks(const std::string& name, CPack** pack);
  // Copies the entries of pack into a new memory pack; it, or null.
  CPack* PreloadIntoMemory(CPack& pack, const std::string& normalPath);

  CPackManager* m_manager = nullptr;
  CPackIndex* m_index;
  CPack* m_currentPack = nullptr;
  std::vector<FileInfo*> m_currentEntries;
};
