/*
 * Carries the parts of file access that need no platform call: cached opening, copying, moving,
 * whole-tree directory work and transfer counters. Opens for reading try the cache first and fall
 * back to OpenRead, while single-level directory calls, listings and removals are left to the
 * derived class. Each successful OpenArchive or OpenConsoleInput raises opening_files by one, and
 * ReleaseArchive must be called to lower it again. GetFileSize and Copy open and release within
 * one call, so they leave the count as they found it.
 */
#include "ka_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ka_archive.h"
#include "ka_archive_file.h"
#include "ka_assert.h"
#include "ka_file_ansi.h"
#include "ka_file_cache.h"
#include "ka_file_preloader.h"
#include "ka_path.h"
#include "ka_var.h"

namespace ka_base {

// Reading archives the file system has open: every open counts one, every release takes it back.
KaStaticVar g_varOpeningFiles("opening_files", 0, 0, 0, -1);

namespace {

std::atomic<KaFile*> g_baseFileSystem{nullptr};

// Copies move this many bytes a block, through a buffer of each copy's own.
constexpr int32_t kCopyBlockSize = 4096;
// The console input has no length of its own; readers are told this one.
constexpr int32_t kConsoleInputLength = 1024;

void CountOpen() { g_varOpeningFiles.Add(1); }
void CountRelease() { g_varOpeningFiles.Add(-1); }

// Deletes an archive that the file system counted as open.
void DeleteCounted(KaArchive* archive) {
  delete archive;
  CountRelease();
}

// directory, a separator unless it ends in one, then name: the names of a recursive removal.
// (JoinPath leaves out the separator after a one-character directory, which would turn the
// directory "a" and the pattern "*" into "a*".)
KaStr JoinChild(const char* directory, const char* name) {
  KaStr path(directory);
  size_t length = strlen(directory);
  // An empty directory gets no separator, so the result is name alone; "a/" and "b" give "a/b".
  if (length > 0 && directory[length - 1] != '\\' && directory[length - 1] != '/') path.Append("\\");
  path.Append(name);
  return path;
}

}  // namespace

// Without memory the cache stays null and OpenCachedOrRead goes straight to OpenRead.
KaFile::KaFile() : cache(new (std::nothrow) KaFileCache) {}

KaFile::~KaFile() { delete cache; }

KaArchive* KaFile::OpenText(const char* name, uint32_t flags, KaEncoding* defaultEncoding) {
  return OpenArchive(name, flags | kText, defaultEncoding);
}

// Takes ownership of the archive; null is ignored. IsLoading has to be asked before the delete,
// and writers leave the count alone because opening them never raised it.
void KaFile::ReleaseArchive(KaArchive* archive) {
  if (archive == nullptr) return;
  // Only reading archives were counted when they were opened.
  bool counted = archive->IsLoading();
  delete archive;
  if (counted) CountRelease();
}

// Does not touch the open count: a caller that gets an archive must call CountOpen itself and
// balance it later.
KaArchive* KaFile::OpenCachedOrRead(const char* name, uint32_t flags) {
  if ((flags & kBypassCache) == 0 && cache != nullptr) {
    if (KaArchive* cached = cache->Open(name)) return cached;
  }
  return OpenRead(name, flags);
}

KaArchive* KaFile::OpenArchive(const char* name, uint32_t flags, KaEncoding* defaultEncoding) {
  KaArchive* archive = OpenCachedOrRead(name, flags);
  if (archive == nullptr) return nullptr;
  if ((flags & kText) != 0) archive->SetEncoding(DetectTextEncoding(*archive, defaultEncoding, true));
  CountOpen();
  return archive;
}

KaArchive* KaFile::OpenConsoleInput() {
  KaArchive* archive =
      new (std::nothrow) KaArchiveFileReader(stdin, kConsoleInputLength, KaStreamOwnership::kConsole);
  if (archive != nullptr) CountOpen();
  return archive;
}

// Left uncounted, which matches ReleaseArchive passing over archives that are not loading.
KaArchive* KaFile::OpenConsoleOutput() {
  return new (std::nothrow) KaArchiveFileWriter(stdout, KaStreamOwnership::kConsole);
}

// The length comes from really opening the file, so a cached copy answers for it; -1 means it
// could not be opened.
int32_t KaFile::GetFileSize(const char* name) {
  KaArchive* archive = OpenCachedOrRead(name, 0);
  if (archive == nullptr) return -1;
  CountOpen();
  int32_t length = archive->GetLength();
  DeleteCounted(archive);
  return length;
}

bool KaFile::IsFile(const char*) { return false; }

bool KaFile::IsDirectory(const char*) { return false; }

bool KaFile::Copy(int32_t reserved1, const char* destination, const char* source, bool overwrite,
                  bool makeWritable, int32_t, const CopyProgress& progress) {
  if (progress) progress(0.0f);
  bool copied = false;
  if (KaArchive* from = OpenCachedOrRead(source, 0)) {
    CountOpen();
    uint32_t flags = (overwrite ? 0 : kCreateNew) | (makeWritable ? kMakeWritable : 0);
    if (KaArchive* to = OpenWrite(reserved1, destination, flags, 0)) {
      bool blocksCopied = CopyBlocks(*from, *to, progress);
      // Both Close results count: even when every block went through, a failure in either one
      // makes the copy fail.
      if (to->Close()) {
        bool sourceClean = from->Close();
        copied = blocksCopied && sourceClean;
      } else {
        // The destination did not take everything: no half-written file is left behind.
        Remove(destination, false, false);
      }
      delete to;
    }
    DeleteCounted(from);
  }
  // Sent after failure too, so a progress of 1 means finished and only the return value tells
  // success.
  if (progress) progress(1.0f);
  return copied;
}

// Copies the length known at the start: 10000 bytes go as 4096, 4096 and 1808. An empty source
// succeeds without a block.
bool KaFile::CopyBlocks(KaArchive& source, KaArchive& destination, const CopyProgress& progress) {
  char buffer[kCopyBlockSize];
  int32_t total = source.GetLength();
  int32_t done = 0;
  while (done < total) {
    int32_t want = std::min(kCopyBlockSize, total - done);
    int32_t got = source.Serialize(buffer, want);
    // Only what was read is written; a source that ends early or fails ends the copy as failed.
    if (got > 0 && destination.Serialize(buffer, got) != got) return false;
    if (got != want || source.HasError() || destination.HasError()) return false;
    // The fraction is taken before done advances, so those 10000 bytes report 0, 0.41 and 0.82;
    // the closing 1 comes from Copy.
    if (progress) progress(static_cast<float>(done) / static_cast<float>(total));
    done += got;
  }
  return true;
}

bool KaFile::Move(int32_t reserved1, const char* destination, const char* source, bool overwrite,
                  bool makeWritable, int32_t reserved2) {
  if (!Copy(reserved1, destination, source, overwrite, makeWritable, reserved2, CopyProgress())) return false;
  // Reached only after a complete copy, so a failed move keeps its source.
  Remove(source, true, true);
  return true;
}

bool KaFile::MakeDir(const char* path, bool bTree) {
  KA_ASSERT(bTree);
  if (path == nullptr) return false;
  int levels = 0;
  size_t length = strlen(path);
  // Running to i == length makes the end of the path close the last level: "a\b\c" creates "a",
  // "a\b", then "a\b\c". Roots are skipped, and a path that is only a root returns false.
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && path[i] != '\\' && path[i] != '/') continue;
    KaStr prefix;
    prefix.Append(path, static_cast<int>(i));
    if (IsPathRoot(prefix.c_str())) continue;
    if (!MakeDir(prefix.c_str(), false)) return false;
    ++levels;
  }
  return levels > 0;
}

bool KaFile::RemoveDir(const char* path, bool mustExist, bool bTree) {
  KA_ASSERT(bTree);
  // An empty path must stop here, since its pattern would be a bare "*" with no directory in
  // front.
  if (path == nullptr || *path == '\0') return false;
  KaStr pattern = JoinChild(path, "*");
  KaList<KaStr> files = ListDir(pattern.c_str(), true, false);
  for (int i = 0; i < files.Num(); ++i) {
    if (!Remove(JoinChild(path, files[i].c_str()).c_str(), true, true)) return false;
  }
  // Files go first, then each subdirectory by recursion, so the directory is empty when the last
  // call removes it. The first failure stops the work, and what was already removed stays removed.
  KaList<KaStr> directories = ListDir(pattern.c_str(), false, true);
  for (int i = 0; i < directories.Num(); ++i) {
    if (!RemoveDir(JoinChild(path, directories[i].c_str()).c_str(), true, true)) return false;
  }
  return RemoveDir(path, mustExist, false);
}

bool KaFile::GetFileMD5(const char*, uint8_t*) { return false; }

bool KaFile::GetDirectoryMD5(const char*, uint8_t*) { return false; }

bool KaFile::IsPacked() { return false; }

bool KaFile::GetFileType(const char*, uint32_t&) { return false; }

int32_t KaFile::GetLocation(const char*, const char*, char*, int32_t) { return kLocationNone; }

int32_t KaFile::GetProperty(const char*, char*, int32_t) { return kPropertyUnsupported; }

void KaFile::Startup() {}

void KaFile::Shutdown() {
  kaSetFilePreloader(nullptr);
  delete cache;
  // Null keeps the destructor from deleting the cache twice and sends later opens to OpenRead.
  cache = nullptr;
}

// Relaxed order is enough because no other data depends on these counters; two read in a row may
// reflect different moments.
int32_t KaFile::GetBytesRead() { return bytesRead.load(std::memory_order_relaxed); }
int32_t KaFile::GetIoCounter1() { return ioCounter1.load(std::memory_order_relaxed); }
int32_t KaFile::GetOpenReadCount() { return openReadCount.load(std::memory_order_relaxed); }
int32_t KaFile::GetIoCounter2() { return ioCounter2.load(std::memory_order_relaxed); }
int32_t KaFile::GetBytesWritten() { return bytesWritten.load(std::memory_order_relaxed); }
int32_t KaFile::GetIoCounter3() { return ioCounter3.load(std::memory_order_relaxed); }
void KaFile::AddBytesRead(int32_t n) { bytesRead.fetch_add(n, std::memory_order_relaxed); }
void KaFile::AddBytesWritten(int32_t n) { bytesWritten.fetch_add(n, std::memory_order_relaxed); }

KaFile* kaCreateFileSystem() { return new (std::nothrow) KaFileAnsi; }

KaFile* kaGetBaseFileSystem() { return g_baseFileSystem.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in kaGetBaseFileSystem, so a thread that gets the
// pointer also sees the object fully built. The previous file system is not deleted.
void kaSetBaseFileSystem(KaFile* fileSystem) {
  g_baseFileSystem.store(fileSystem, std::memory_order_release);
}

int kaGetOpeningFiles() { return g_varOpeningFiles.GetInt(); }

}  // namespace ka_base
