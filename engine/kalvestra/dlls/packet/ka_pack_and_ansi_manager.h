// CKaPackAndAnsiManager: the file system the updater gives the base library. It puts the local
// disk in front of the packs: a name that is a file on disk is served from disk, any other from
// the packs. Writes, attributes, times and directories go to the disk alone.
//
// Contract:
//  - It is built over a pack file system (CKaPackManager), which it owns, and a loose-file system
//    (the base's disk file system), which stays its owner's and must outlive it.
//  - The disk decides, by IsFile on the name as given; the packs bring the name into their
//    normal form themselves. A name that is a directory on disk, or nothing there, goes to the
//    packs.
//  - Directory queries, digests, file types, locations and properties are not forwarded: they
//    answer as KaFile does (false, kLocationNone, kPropertyUnsupported). ListDir joins the
//    disk's list and the packs', disk first, without removing doubles.
//  - Threads as the two file systems allow.
#pragma once
#include <cstdint>

#include "ka_file.h"

class CKaPackAndAnsiManager : public ka_base::KaFile {
 public:
  // packs is owned from now on; disk is not.
  CKaPackAndAnsiManager(ka_base::KaFile* packs, ka_base::KaFile* disk);
  // Shuts the packs down and deletes them; the disk is left alone.
  ~CKaPackAndAnsiManager() override;

  ka_base::KaArchive* OpenText(const char* name, uint32_t flags, ka_base::KaEncoding* defaultEncoding) override;
  // The disk's writer; when the disk gives none, the packs' (which give none either).
  ka_base::KaArchive* OpenWrite(int32_t reserved1, const char* name, uint32_t flags, int32_t reserved2) override;
  // The size of the disk file, else of the packed entry, else 0.
  int32_t GetFileSize(const char* name) override;
  bool SetAttributes(const char* name, int32_t attributes) override;
  int32_t GetAttributes(const char* name) override;
  // A file on disk or an entry in the packs.
  bool IsFile(const char* path) override;
  // The disk's Remove; when it answers false, the packs'.
  bool Remove(const char* name, bool mustExist, bool makeWritable) override;
  bool Copy(int32_t reserved1, const char* destination, const char* source, bool overwrite, bool makeWritable,
            int32_t reserved2, const CopyProgress& progress) override;
  bool Move(int32_t reserved1, const char* destination, const char* source, bool overwrite, bool makeWritable,
            int32_t reserved2) override;
  int64_t GetCreationTime(const char* name) override;
  bool SetCreationTime(const char* name, int64_t time) override;
  int64_t GetAccessTime(const char* name) override;
  bool SetAccessTime(const char* name, int64_t time) override;
  int64_t GetModificationTime(const char* name) override;
  bool SetModificationTime(const char* name, int64_t time) override;
  bool MakeDir(const char* path, bool bTree) override;
  bool RemoveDir(const char* path, bool mustExist, bool bTree) override;
  // The disk's list, then the packs'.
  ka_base::KaList<ka_base::KaStr> ListDir(const char* pattern, bool files, bool directories) override;
  bool SetCurrentDir(const char* path) override;
  ka_base::KaStr GetCurrentDir() override;
  // The disk's Startup, then the packs'.
  void Startup() override;
  // The packs' Shutdown, then the disk's.
  void Shutdown() override;
  // The disk file when the disk holds a file of that name, else the packed entry.
  ka_base::KaArchive* OpenRead(const char* name, uint32_t flags) override;

 private:
  ka_base::KaFile* m_packs;
  ka_base::KaFile* m_disk;
};
