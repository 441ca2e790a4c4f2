// CPackManager: the registry through which packs are opened, created, found, closed, deleted,
// repaired and merged. It holds the pack types it knows (prototypes that recognise a pack's type
// and clone themselves), the storage methods that every pack it opens shares, the packs it has
// open, and the code and text of the last failure.
//
// While a pack is open its kind-tag record (pack_format.h) tells why, so that a pack left open by
// a crash or a kill can be recognised at the next start:
//   kind 0  plain reading (IsPack users, a merge source, the pack file system): the record is
//           not touched;
//   kind 1  creation, update and the target of a merge: tag 1 while open, tag 0 at close;
//   kind 2  the pack file system on request: tag 2 while open, tag 0 at close;
//   kind 3  repair: tag 3 while open, tag 0 at close.
// A file without any of the four tags is not a pack and is never opened as one.
//
// Contract:
//  - Packs are found by their name: the path exactly as it was given when the pack was opened or
//    created (case-sensitive). The packs, the pack types and the storage methods are the
//    manager's; a pack stays open until ClosePack, DeletePack or the manager's destruction.
//  - Tag 0 is written only after a pack was saved successfully: a pack whose last save failed
//    keeps the tag of its open kind, so the next start repairs it.
//  - A pack whose table cannot be read is refused (reported on the engine log), never opened: its
//    next save would keep none of its entries.
//  - Permissions are changed only on a file that carries a kind tag.
//  - The last error (code and text) is set by the merge operations alone and never reset: 0 and
//    "no error." until the first failure.
//  - One thread at a time; the manager takes no locks (packs guard their own reads).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compress.h"
#include "pack.h"
#include "pack_err.h"

class CPackManager {
 public:
  // Last error codes.
  static constexpr int32_t kErrorNone = 0;
  static constexpr int32_t kErrorOpen = 1;           // a pack of a merge did not open
  static constexpr int32_t kErrorMainVersion = 2;    // the main content versions differ
  static constexpr int32_t kErrorTimeRange = 3;      // the time ranges do not meet
  static constexpr int32_t kErrorSamePack = 4;       // a pack was to be merged into itself
  static constexpr int32_t kErrorCopy = 5;           // an entry could not be copied, or the save failed
  // The source name the manager's "Err place" lines carry.
  static constexpr const char* kSourceName = "engine\\kalvestra\\dlls\\packet\\pack_manager";

  // No pack types, no storage methods, no packs; error 0, "no error.".
  CPackManager();
  // Closes every open pack (each is saved when modified), then deletes the storage methods and
  // the pack types.
  ~CPackManager();
  CPackManager(const CPackManager&) = delete;
  CPackManager& operator=(const CPackManager&) = delete;

  // Registers the normal pack type and the seven storage methods in mode order 1 to 7. True.
  bool RegisterDefaults();

  // Whether an open pack has exactly this name.
  bool HasPack(const std::string& name) const;
  // The open pack of exactly this name, or null.
  CPack* FindPack(const std::string& name) const;
  // HasPack, or else the file opens for reading and its record holds one of the four tags.
  bool IsPack(const std::string& name) const;
  // The kind of the file's tag record, 0 to 3; kPackKindNone (4) when the file does not open for
  // reading or carries no tag. Reading the kind never changes the file.
  int32_t GetPackKind(const std::string& path) const;

  // Opens the pack at path with the stdio mode, as kind 0 to 3, in memory (the file read whole)
  // or on disk. True at once when a pack of that name is open. A tagged pack that refuses the mode
  // is made writable and tried once more. A file that does not open is reported
  // ("Cannot open package [<path>]\n" to the error sink); one without a tag, of an unknown type or
  // whose table cannot be read is refused. False when no pack was opened.
  bool OpenPackFile(const std::string& path, int32_t kind, const char* mode, bool inMemory);
  // Opens the pack on a stream positioned at its tag record, as kind 0 to 3. The stream is the
  // manager's from now on: a refused stream is deleted, an accepted one belongs to the pack.
  bool OpenPack(CPackFile* stream, int32_t kind);
  // Creates a new, empty normal pack of that name (tag 1 written at once, tag 0 at close) whose
  // time range runs from 0 to now. In memory its buffer is reserved with initialCapacity bytes.
  // False when a pack of that name is open or the pack cannot be made.
  bool CreatePack(const std::string& name, bool inMemory, uint32_t initialCapacity);
  // Saves the pack when modified, closes it and forgets it. False when no open pack matches or
  // the save failed; after a failed save the file keeps the tag of its open kind.
  bool ClosePack(const std::string& name);
  bool ClosePack(CPack* pack);
  // ClosePack (its answer ignored), then the file of that name is deleted through the engine's
  // file system; answers the deletion's result.
  bool DeletePack(const std::string& name);
  bool DeletePack(CPack* pack);
  // Opens the pack for repair (reading its table repairs it), refreshes its digests and closes
  // it; true when that all succeeded. A file that was read and carries no kind tag is no pack: it
  // is deleted, and the answer is false. A tagged file that cannot be opened is left as it is.
  bool RepairPack(const std::string& name);

  // Merges the entries of source into target. The main content versions must be equal (else
  // error 2) and the time ranges must meet (else error 3); a pack is never merged into itself
  // (error 4). Unless always is set, a target whose range ends no earlier than the source's is
  // already as new: true, nothing copied. Otherwise every entry of source is copied (stored as
  // is when storePlain, else with its own method; an existing entry of target is replaced only
  // when replace is set), then the target's range becomes the union of both, and the target is
  // saved. Any entry that cannot be copied, or a failed save, answers false (error 5) and leaves
  // the target's range as it was. Neither pack's content versions change.
  bool MergePack(CPack* target, CPack* source, bool replace, bool always, bool storePlain);
  // Opens target (kind 1, "rb+") and source (kind 0, "rb") on disk, then MergePack. A pack that
  // does not open is error 1. Both packs stay open; the owner closes them.
  bool MergePackFiles(const std::string& targetPath, const std::string& sourcePath, bool replace, bool always,
                      bool storePlain);

  // The first registered storage method of that mode and version, or null.
  CCompress* GetCompress(uint32_t mode, uint32_t version) const;
  // The open packs in the order they were opened (they stay the manager's).
  std::vector<CPack*> GetPackList() const;

  // The last failure's code and text.
  int32_t GetLastErrorCode() const { return m_lastErrorCode; }
  const std::string& GetLastErrorText() const { return m_lastErrorText; }

 private:
  // An open pack, where its tag record lies and the kind it was opened as.
  struct OpenedPack {
    CPack* pack;
    int32_t recordPosition;
    int32_t kind;
  };

  // The index of the open pack of exactly this name, or -1.
  int FindIndex(const std::string& name) const;
  int FindIndex(const CPack* pack) const;
  // Saves, closes and forgets the pack at index; false when the save failed (the file then keeps
  // its open tag).
  bool CloseAt(int index);
  // Refuses a merge of a pack into itself: the same object, name or disk file.
  static bool IsSamePack(CPack* target, CPack* source);
  void SetLastError(int32_t code, const char* text);

  CPackErrStd m_errSink;
  std::vector<CPack*> m_packTypes;
  std::vector<OpenedPack> m_packs;
  CCompressList m_methods;
  int32_t m_lastErrorCode = kErrorNone;
  std::string m_lastErrorText;
};
