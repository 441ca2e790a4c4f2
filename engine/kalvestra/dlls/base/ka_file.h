// KaFile: the engine's file-system interface. Every subsystem opens, writes, copies, removes and
// lists files through it; the disk implementation is KaFileAnsi (ka_file_ansi.h), and the pack
// library serves the same interface over packs.
//
// Contract:
//  - Names are NUL-terminated texts in the process's native encoding, written the Windows way
//    ("data\foo.dat", "C:\games"); the disk implementation maps them onto the Linux tree
//    (platform/files.h). Booleans answer true on success.
//  - Archives that the opening calls answer belong to the caller, who gives them back with
//    ReleaseArchive (or deletes them).
//  - The names "stdin" and "stdout" are ordinary file names. The console is reached only through
//    OpenConsoleInput and OpenConsoleOutput, so a name that came from outside can never mean it.
//  - Startup runs once the file system is installed, Shutdown before it is deleted; archives of
//    the file cache must be released before Shutdown.
//  - Safe from more than one thread: the counters are atomic and the cache locks itself.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "ka_str.h"
#include "kac_list.h"

namespace ka_base {

class KaArchive;
class KaEncoding;
class KaFileCache;

class KaFile {
 public:
  // Open flags: one bit set shared by OpenRead, OpenWrite and OpenArchive.
  static constexpr uint32_t kQuiet = 0x1;           // no log line when the open fails
  static constexpr uint32_t kBypassCache = 0x2;     // reading: past the cache and the preloader
  static constexpr uint32_t kCreateNew = 0x2;       // writing: fail when the file exists
  static constexpr uint32_t kMakeWritable = 0x4;    // writing: clear the read-only attribute first
  static constexpr uint32_t kUnbuffered = 0x8;      // writing: every write goes straight down
  static constexpr uint32_t kAppend = 0x10;         // writing: append (mode "ab" instead of "wb")
  static constexpr uint32_t kText = 0x20;           // reading: a byte-order mark picks the encoding;
                                                    // writing: text mode ("wt")
  static constexpr uint32_t kTemporary = 0x40;      // writing: the file goes when it is closed
  static constexpr uint32_t kShareRead = 0x80;      // writing: others may read meanwhile
  static constexpr uint32_t kRelativeOnly = 0x100;  // the name must pass kaIsSafeRelativePath

  // GetFileType flag of a directory.
  static constexpr uint32_t kTypeDirectory = 0x80000000u;
  // GetLocation and GetProperty answers.
  static constexpr int32_t kLocationNone = 1;
  static constexpr int32_t kLocationDisk = 3;
  static constexpr int32_t kPropertyUnsupported = 3;
  // GetAttributes bits, and the SetAttributes bit that makes a file writable.
  static constexpr int32_t kAttributeReadable = 1;
  static constexpr int32_t kAttributeWritable = 2;

  // Told the share of a copy done so far, from 0.0 to 1.0.
  using CopyProgress = std::function<void(float)>;

  // Zero counters and a new, empty cache (none when memory runs out).
  KaFile();
  // Also destroys the cache when Shutdown did not.
  virtual ~KaFile();

  KaFile(const KaFile&) = delete;
  KaFile& operator=(const KaFile&) = delete;

  // OpenArchive with kText added. Every implementation answers with KaFile::OpenText.
  virtual KaArchive* OpenText(const char* name, uint32_t flags, KaEncoding* defaultEncoding) = 0;
  // A storing archive over the named file, or null. The reserved words mean nothing to the disk.
  virtual KaArchive* OpenWrite(int32_t reserved1, const char* name, uint32_t flags, int32_t reserved2) = 0;
  // Deletes the archive (null is ignored); a reading archive also leaves "opening_files".
  virtual void ReleaseArchive(KaArchive* archive);
  // The file's length, -1 when it cannot be opened (which is logged).
  virtual int32_t GetFileSize(const char* name);
  // kAttributeWritable in attributes makes the file writable, else read-only.
  virtual bool SetAttributes(const char* name, int32_t attributes) = 0;
  // kAttributeReadable | kAttributeWritable as the file allows; 0 when it does not exist.
  virtual int32_t GetAttributes(const char* name) = 0;
  virtual bool IsFile(const char* path);
  virtual bool IsDirectory(const char* path);
  // Deletes the file, made writable first when makeWritable; a missing file is success unless
  // mustExist.
  virtual bool Remove(const char* name, bool mustExist, bool makeWritable) = 0;
  // Copies source over destination (only onto a new file unless overwrite) in 4,096-byte blocks.
  // progress, when given, hears 0.0 first, the share done before each block after it, and 1.0
  // last, also after a failure. A destination whose writing or closing fails is removed; when
  // the source fails or ends early, the destination keeps what was copied. False on any failure.
  virtual bool Copy(int32_t reserved1, const char* destination, const char* source, bool overwrite,
                    bool makeWritable, int32_t reserved2, const CopyProgress& progress);
  // Copy without progress, then the source is removed (made writable first); true once the copy
  // succeeded, whatever the removal gave.
  virtual bool Move(int32_t reserved1, const char* destination, const char* source, bool overwrite,
                    bool makeWritable, int32_t reserved2);
  // Times in seconds since 1970, -1 when the file cannot be examined. Setting is not supported by
  // the disk (false).
  virtual int64_t GetCreationTime(const char* name) = 0;
  virtual bool SetCreationTime(const char* name, int64_t time) = 0;
  virtual int64_t GetAccessTime(const char* name) = 0;
  virtual bool SetAccessTime(const char* name, int64_t time) = 0;
  virtual int64_t GetModificationTime(const char* name) = 0;
  virtual bool SetModificationTime(const char* name, int64_t time) = 0;
  // Makes a directory; an existing one is success. The base is the recursive form (asserted):
  // every level of the path that is not a root is made in turn; true when at least one level
  // was made or found, false for a path that is only a root or when a level fails.
  virtual bool MakeDir(const char* path, bool bTree);
  // Removes a directory; a missing one is success unless mustExist. The base is the recursive
  // form (asserted): the files (made writable first), then the sub-directories, then the
  // directory itself. A symbolic link inside is removed, never followed.
  virtual bool RemoveDir(const char* path, bool mustExist, bool bTree);
  // The names (without path) of the files and/or directories that match a find pattern
  // ("dir\*.dat"); "." and ".." never. No match is an empty list.
  virtual KaList<KaStr> ListDir(const char* pattern, bool files, bool directories) = 0;
  // The 16-byte MD5 digest of the file's contents into digest. The base has none (false).
  virtual bool GetFileMD5(const char* name, uint8_t* digest);
  // The pack file systems' digest of a directory; the base and the disk have none (false).
  virtual bool GetDirectoryMD5(const char* path, uint8_t* digest);
  // Whether the file system serves packs.
  virtual bool IsPacked();
  // For a file (flags 0) or a directory (kTypeDirectory): true. The base knows neither.
  virtual bool GetFileType(const char* path, uint32_t& flags);
  // kLocationDisk when the disk holds the path, else kLocationNone; key and value are for the
  // pack file systems.
  virtual int32_t GetLocation(const char* path, const char* key, char* value, int32_t size);
  // A property of the file system into value; kPropertyUnsupported here.
  virtual int32_t GetProperty(const char* key, char* value, int32_t size);
  // The process's current directory.
  virtual bool SetCurrentDir(const char* path) = 0;
  virtual KaStr GetCurrentDir() = 0;
  // Called once the file system is installed; nothing to do here.
  virtual void Startup();
  // Stops and deletes the preloader, then destroys the cache.
  virtual void Shutdown();
  // Statistics: bytes read through reading archives ("diskr"), files opened by the disk's
  // OpenRead, bytes written through file writers ("diskw"), and three counters nothing changes.
  virtual int32_t GetBytesRead();
  virtual int32_t GetIoCounter1();
  virtual int32_t GetOpenReadCount();
  virtual int32_t GetIoCounter2();
  virtual int32_t GetBytesWritten();
  virtual int32_t GetIoCounter3();
  virtual void AddBytesRead(int32_t n);
  virtual void AddBytesWritten(int32_t n);
  // A loading archive over the named file, or null (logged unless kQuiet).
  virtual KaArchive* OpenRead(const char* name, uint32_t flags) = 0;

  // A loading archive over the named file: from the cache (unless kBypassCache), else OpenRead.
  // With kText a byte-order mark picks the encoding, else defaultEncoding when given. Counted in
  // "opening_files" until released.
  KaArchive* OpenArchive(const char* name, uint32_t flags, KaEncoding* defaultEncoding);
  // A reader of the process's standard input (length 1,024) and a writer to its standard
  // output, for the engine's own console. Closing them leaves the streams open.
  KaArchive* OpenConsoleInput();
  KaArchive* OpenConsoleOutput();

  // The cache, null after Shutdown or when it could not be made.
  KaFileCache* GetCache() const { return cache; }

 protected:
  // The cached copy (unless kBypassCache), else OpenRead; not counted. Copy and GetFileSize open
  // their sources so with no flags.
  KaArchive* OpenCachedOrRead(const char* name, uint32_t flags);
  // Moves the source's bytes to the destination for Copy; false when any block failed.
  bool CopyBlocks(KaArchive& source, KaArchive& destination, const CopyProgress& progress);
  // Adds one to the counter of files opened by OpenRead.
  void CountOpenRead() { openReadCount.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> bytesRead{0};
  std::atomic<int32_t> ioCounter1{0};
  std::atomic<int32_t> openReadCount{0};
  std::atomic<int32_t> ioCounter3{0};
  std::atomic<int32_t> ioCounter2{0};
  std::atomic<int32_t> bytesWritten{0};
  KaFileCache* cache;
};

// A new disk file system (KaFileAnsi), or null when memory runs out.
KaFile* kaCreateFileSystem();

// The file system of the base, which reading and writing archives credit with the bytes they
// move (whoever opened them). Null until set; the caller keeps it alive while it is set.
KaFile* kaGetBaseFileSystem();
void kaSetBaseFileSystem(KaFile* fileSystem);

// The engine variable "opening_files": reading archives opened through OpenArchive (and the
// opens inside Copy and GetFileSize) not yet released.
int kaGetOpeningFiles();

}  // namespace ka_base
