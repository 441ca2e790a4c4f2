/*
 * Carries out file-system calls on the disk by turning flags into stream modes and platform calls,
 * and platform errors into booleans, -1 or null. Opening for reading tries the preloader before a
 * stream, while opening for writing takes its mode from WriteMode. Questions about type,
 * attributes and times share one status lookup, so a null name and a missing file get the same
 * answer. Recursive directory work is handed to KaFile; the code here deals with a single level.
 */
#include "ka_file_ansi.h"

#include <climits>
#include <cstdio>
#include <new>
#include <vector>

#include "ka_archive_file.h"
#include "ka_base.h"
#include "ka_file_preloader.h"
#include "ka_log.h"
#include "ka_md5.h"
#include "ka_path.h"
#include "platform/files.h"

namespace ka_base {
namespace {

KaArchive* OpenFailed(const char* name, uint32_t flags) {
  if ((flags & KaFile::kQuiet) == 0) KaLog::Error(kaGetBaseLog(), "KaFile: File open failed: %s\n", name);
  return nullptr;
}

// A null name, or one that breaks kRelativeOnly, opens nothing.
bool NameAllowed(const char* name, uint32_t flags) {
  if (name == nullptr) return false;
  return (flags & KaFile::kRelativeOnly) == 0 || kaIsSafeRelativePath(name);
}

// The length of a stream just opened for reading, which is then read from its start. -1 for a
// file the 32-bit positions of archives cannot cover.
int32_t StreamLength(std::FILE* stream) {
  // A stream that cannot seek is refused as well. long can be 64 bits wide, so the limit is
  // checked before the cast: 2,147,483,647 bytes still pass, one more gives -1.
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(stream);
  return length < 0 || length > INT32_MAX ? -1 : static_cast<int32_t>(length);
}

bool Status(const char* name, platform::FileStatus& status) {
  return name != nullptr && platform::GetFileStatus(name, status);
}

// The answer of a removal: done, or nothing was there and nothing had to be.
bool Removed(platform::FileError error, bool mustExist) {
  return error == platform::FileError::kNone || (error == platform::FileError::kNotFound && !mustExist);
}

}  // namespace

KaArchive* KaFileAnsi::OpenText(const char* name, uint32_t flags, KaEncoding* defaultEncoding) {
  // The qualified name calls the body in KaFile directly; an unqualified call would come back to
  // this override without end.
  return KaFile::OpenText(name, flags, defaultEncoding);
}

KaArchive* KaFileAnsi::OpenRead(const char* name, uint32_t flags) {
  if (!NameAllowed(name, flags)) return OpenFailed(name, flags);
  // A preloaded archive is returned before CountOpenRead, so the counter covers only files opened
  // as streams here. When the preloader has nothing, the disk is tried as usual.
  if ((flags & kBypassCache) == 0) {
    if (KaArchive* preloaded = PreloadFile(name)) return preloaded;
  }
  std::FILE* stream = platform::OpenFile(name, "rb", platform::FileShare::kDenyWrite, nullptr);
  if (stream == nullptr) return OpenFailed(name, flags);
  int32_t length = StreamLength(stream);
  KaArchive* reader = length < 0 ? nullptr : new (std::nothrow) KaArchiveFileReader(stream, length);
  // A length of -1 and a failed allocation both leave reader null; no archive then holds the
  // stream, so it has to be closed here.
  if (reader == nullptr) {
    std::fclose(stream);
    return OpenFailed(name, flags);
  }
  CountOpenRead();
  return reader;
}

// The flags must be meant for writing: 0x2 is read here as kCreateNew, though the same bit means
// kBypassCache to OpenRead. With kAppend, kTemporary and kCreateNew together (0x52) the mode is
// "abDx", which with its terminator fills five of the six bytes.
void KaFileAnsi::WriteMode(uint32_t flags, char (&mode)[kModeSize]) {
  int n = 0;
  mode[n++] = (flags & kAppend) != 0 ? 'a' : 'w';
  mode[n++] = (flags & kText) != 0 ? 't' : 'b';
  if ((flags & kTemporary) != 0) mode[n++] = 'D';
  if ((flags & kCreateNew) != 0) mode[n++] = 'x';
  mode[n] = '\0';
}

KaArchive* KaFileAnsi::OpenWrite(int32_t, const char* name, uint32_t flags, int32_t) {
  if (!NameAllowed(name, flags)) return OpenFailed(name, flags);
  // The result is ignored because the file may not exist yet; whether the name can be written is
  // settled by the open below.
  if ((flags & kMakeWritable) != 0) platform::SetWritable(name, true);
  char mode[kModeSize];
  WriteMode(flags, mode);
  platform::FileShare share =
      (flags & kShareRead) != 0 ? platform::FileShare::kDenyWrite : platform::FileShare::kDenyAll;
  platform::FileError error = platform::FileError::kNone;
  std::FILE* stream = platform::OpenFile(name, mode, share, &error);
  if (stream == nullptr) {
    // An existing file is kCreateNew's expected "no", not a failure worth a line.
    if (error == platform::FileError::kExists && (flags & kCreateNew) != 0) return nullptr;
    return OpenFailed(name, flags);
  }
  // setvbuf has to come before the first write to the stream, so it is called before the writer
  // gets it.
  if ((flags & kUnbuffered) != 0) std::setvbuf(stream, nullptr, _IONBF, 0);
  KaArchive* writer = new (std::nothrow) KaArchiveFileWriter(stream);
  if (writer == nullptr) std::fclose(stream);
  return writer;
}

bool KaFileAnsi::SetAttributes(const char* name, int32_t attributes) {
  return name != nullptr &&
         platform::SetWritable(name, (attributes & kAttributeWritable) != 0) == platform::FileError::kNone;
}

int32_t KaFileAnsi::GetAttributes(const char* name) {
  platform::FileStatus status;
  if (!Status(name, status)) return 0;
  return (status.ownerRead ? kAttributeReadable : 0) | (status.ownerWrite ? kAttributeWritable : 0);
}

bool KaFileAnsi::IsFile(const char* path) {
  platform::FileStatus status;
  return Status(path, status) && status.isRegular;
}

bool KaFileAnsi::IsDirectory(const char* path) {
  platform::FileStatus status;
  return Status(path, status) && status.isDirectory;
}

bool KaFileAnsi::Remove(const char* name, bool mustExist, bool makeWritable) {
  if (name == nullptr) return false;
  // The outcome is not checked, because RemoveFile alone decides the answer: for a missing file it
  // reports kNotFound, which Removed turns into true unless mustExist is set.
  if (makeWritable) platform::SetWritable(name, true);
  return Removed(platform::RemoveFile(name), mustExist);
}

int64_t KaFileAnsi::GetCreationTime(const char* name) {
  platform::FileStatus status;
  return Status(name, status) ? status.creationTime : -1;
}

int64_t KaFileAnsi::GetAccessTime(const char* name) {
  platform::FileStatus status;
  return Status(name, status) ? status.accessTime : -1;
}

int64_t KaFileAnsi::GetModificationTime(const char* name) {
  platform::FileStatus status;
  return Status(name, status) ? status.modificationTime : -1;
}

bool KaFileAnsi::SetCreationTime(const char*, int64_t) { return false; }
bool KaFileAnsi::SetAccessTime(const char*, int64_t) { return false; }
bool KaFileAnsi::SetModificationTime(const char*, int64_t) { return false; }

bool KaFileAnsi::MakeDir(const char* path, bool bTree) {
  if (bTree) return KaFile::MakeDir(path, true);
  if (path == nullptr) return false;
  switch (platform::MakeDirectory(path)) {
    case platform::FileError::kNone:
      return true;
    // Something of that name is there already, but it may be a file, so only a directory counts as
    // success.
    case platform::FileError::kExists:
      return IsDirectory(path);
    default:
      return false;
  }
}

bool KaFileAnsi::RemoveDir(const char* path, bool mustExist, bool bTree) {
  if (bTree) return KaFile::RemoveDir(path, mustExist, true);
  if (path == nullptr) return false;
  return Removed(platform::RemoveDirectory(path), mustExist);
}

KaList<KaStr> KaFileAnsi::ListDir(const char* pattern, bool files, bool directories) {
  KaList<KaStr> names;
  std::vector<platform::DirEntry> entries;
  if (pattern == nullptr || !platform::ListDirectory(pattern, entries)) return names;
  for (const platform::DirEntry& entry : entries) {
    if (entry.isDirectory ? directories : files) names.Add(KaStr(entry.name.c_str()));
  }
  return names;
}

bool KaFileAnsi::GetFileMD5(const char* name, uint8_t* digest) { return MD5File(*this, name, digest); }

bool KaFileAnsi::GetFileType(const char* path, uint32_t& flags) {
  platform::FileStatus status;
  // flags is written only on success, so the caller's value survives a false answer.
  if (!Status(path, status) || !(status.isRegular || status.isDirectory)) return false;
  flags = status.isDirectory ? kTypeDirectory : 0;
  return true;
}

int32_t KaFileAnsi::GetLocation(const char* path, const char*, char*, int32_t) {
  return IsFile(path) || IsDirectory(path) ? kLocationDisk : kLocationNone;
}

bool KaFileAnsi::SetCurrentDir(const char* path) {
  return path != nullptr && platform::SetCurrentDirectory(path);
}

KaStr KaFileAnsi::GetCurrentDir() { return KaStr(platform::CurrentDirectory().c_str()); }

}  // namespace ka_base
