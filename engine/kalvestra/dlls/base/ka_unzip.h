// KaUnzip: a ZIP archive on the local disk, read through minizip. It lists and finds the
// archive's entries and opens one entry at a time as a read-only archive (KaZipFileReader). The
// launcher keeps its skin (scripts, message table, images) in such an archive.
//
// Contract:
//  - The archive is opened through the platform's file layer, so its name is written the engine's
//    way ("ui\skin.kap", "C:\games\ucfile.kap") and found without regard to case like any other.
//  - Every operation answers false, 0 or null while no archive is open.
//  - minizip keeps one current entry per archive, so at most one reader is open at a time: moving
//    to, locating or opening an entry, and closing or destroying the archive, detach the open
//    reader. A detached reader stays valid as an object; its reads fail (0 bytes, error flag) and
//    it is still given back with CloseEntry or deleted.
//  - The archive is outside input: names and comments are always terminated, entries with sizes
//    beyond 32 bits, above ka_settings::kZipEntryMaxBytes, or encrypted are never opened.
//  - A KaUnzip and its reader belong to one thread.
#pragma once
#include <cstdint>

namespace ka_base {

class KaZipFileReader;

// What the archive's directory says about one entry. Zeroed before it is filled.
struct KaZipEntryInfo {
  static constexpr int kNameSize = 260;     // 259 characters and the NUL
  static constexpr int kCommentSize = 255;  // 254 characters and the NUL
  static constexpr uint32_t kDirectoryAttribute = 0x10;

  char name[kNameSize];  // the path inside the archive, every '/' turned into '\'
  char comment[kCommentSize];
  uint32_t versionMadeBy;
  uint32_t versionNeeded;
  uint32_t flags;  // the general-purpose bit flags
  uint32_t compressionMethod;
  uint32_t dosDateTime;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t internalAttributes;
  uint32_t externalAttributes;
  uint8_t directory;  // 1 when the external attributes carry kDirectoryAttribute
};

class KaUnzip {
 public:
  // Characters a full path of the archive may have, its NUL included.
  static constexpr int kPathSize = 260;

  // No archive open.
  KaUnzip();
  // Open(path).
  explicit KaUnzip(const char* path);
  // Closes the archive, detaching an open reader.
  virtual ~KaUnzip();

  KaUnzip(const KaUnzip&) = delete;
  KaUnzip& operator=(const KaUnzip&) = delete;

  // Closes any open archive, then opens the named one. False for a null or empty path, one whose
  // full path does not fit kPathSize, or a file minizip cannot read as a ZIP archive.
  bool Open(const char* path);
  // Closes the open reader's entry and the archive and forgets the directory; true when minizip
  // closed cleanly.
  bool Close();
  // Whether an archive is open.
  bool IsOpen() const { return handle != nullptr; }
  // The drive and directory of the archive's full path, ending in a separator; "" when none is open.
  const char* GetDirectory() const { return directory; }

  // The number of entries in the archive's directory.
  int32_t GetEntryCount();
  // Fills info for the current entry; false when minizip fails or a size does not fit 32 bits.
  bool GetCurrentEntryInfo(KaZipEntryInfo& info);
  // Makes entry index (0 .. count - 1) current, stepping from the current entry when it lies
  // before index and from the first otherwise.
  bool GoToEntry(int32_t index);
  // GoToEntry(index), then GetCurrentEntryInfo.
  bool GetEntryInfo(int32_t index, KaZipEntryInfo& info);
  // Makes the first entry current; true when there is one. With a pattern, entries are skipped
  // until the pattern equals the entry's extension without regard to case.
  bool FindFirst(const char* pattern);
  // Moves to the next entry (the next one whose extension equals pattern, when given); false at
  // the end.
  bool FindNext(const char* pattern);
  // Makes the entry of that name current. Tried in turn, each over the whole archive: the path
  // without regard to case; the path with "/" and "\" also taken as equal; and, when
  // allowFileNameAlone, the first entry whose file name (directory dropped) equals name without
  // regard to case. When nothing matches, false and the current entry is as before.
  bool Locate(const char* name, bool allowFileNameAlone);
  // A new reader over the current entry, or null for a directory entry, an encrypted one, one too
  // large, or one minizip cannot open. The caller gives it back with CloseEntry.
  KaZipFileReader* OpenCurrentEntry();
  // Locate(name, true), then OpenCurrentEntry.
  KaZipFileReader* OpenEntry(const char* name);
  // Closes the reader and deletes it; null is ignored.
  void CloseEntry(KaZipFileReader* reader);

 private:
  friend class KaZipFileReader;

  // Lets go of the open reader, closing its entry in minizip; before anything moves or closes.
  void DetachReader();
  // DetachReader, and the current entry's record is no longer known; before the entry changes.
  void LeaveEntry();
  // Called by the reader when it closes by itself.
  void ForgetReader(KaZipFileReader* reader);
  // The index of the current entry, -1 when minizip cannot tell.
  int64_t CurrentIndex();
  // Moves on until the current entry's extension equals pattern (any entry when pattern is null);
  // false at the end.
  bool SkipToPattern(const char* pattern);

  void* handle = nullptr;  // minizip's archive
  char directory[kPathSize] = {};
  KaZipFileReader* reader = nullptr;  // the open reader, at most one
  // The current entry's record once read, so that opening an entry just listed reads its header
  // once.
  KaZipEntryInfo current = {};
  bool currentKnown = false;
};

}  // namespace ka_base
