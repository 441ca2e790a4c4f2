// KaFileAnsi: the file system over the disk, through the C run-time's streams and the platform's
// path layer (platform/files.h: Windows names, case-insensitive matching of existing names, the
// read-only attribute, share modes).
//
// Opening for writing builds a C mode string from the flags (see WriteMode); a file that cannot
// be opened is logged as "KaFile: File open failed: %s\n" unless kQuiet is given. Failures to
// create a file that kCreateNew finds existing are not logged: they are the expected answer.
#pragma once

#include "ka_file.h"

namespace ka_base {

class KaFileAnsi : public KaFile {
 public:
  // Room for the longest mode WriteMode makes, and its terminator.
  static constexpr int kModeSize = 6;

  KaArchive* OpenText(const char* name, uint32_t flags, KaEncoding* defaultEncoding) override;
  KaArchive* OpenWrite(int32_t reserved1, const char* name, uint32_t flags, int32_t reserved2) override;
  bool SetAttributes(const char* name, int32_t attributes) override;
  int32_t GetAttributes(const char* name) override;
  bool IsFile(const char* path) override;
  bool IsDirectory(const char* path) override;
  bool Remove(const char* name, bool mustExist, bool makeWritable) override;
  int64_t GetCreationTime(const char* name) override;
  bool SetCreationTime(const char* name, int64_t time) override;
  int64_t GetAccessTime(const char* name) override;
  bool SetAccessTime(const char* name, int64_t time) override;
  int64_t GetModificationTime(const char* name) override;
  bool SetModificationTime(const char* name, int64_t time) override;
  bool MakeDir(const char* path, bool bTree) override;
  bool RemoveDir(const char* path, bool mustExist, bool bTree) override;
  KaList<KaStr> ListDir(const char* pattern, bool files, bool directories) override;
  bool GetFileMD5(const char* name, uint8_t* digest) override;
  bool GetFileType(const char* path, uint32_t& flags) override;
  int32_t GetLocation(const char* path, const char* key, char* value, int32_t size) override;
  bool SetCurrentDir(const char* path) override;
  KaStr GetCurrentDir() override;
  KaArchive* OpenRead(const char* name, uint32_t flags) override;

  // The C mode OpenWrite opens with: "wb", with 'a' for 'w' under kAppend, 't' for 'b' under
  // kText, then "D" under kTemporary and "x" under kCreateNew ("at", "wbD", "wbx", ...).
  static void WriteMode(uint32_t flags, char (&mode)[kModeSize]);
};

}  // namespace ka_base
