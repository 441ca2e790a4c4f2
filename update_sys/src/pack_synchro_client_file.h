// Packs are brought up to date entry by entry. CPackSynchroClientFile is the synchronisation
// object of one pack: it computes the pack's digests from its entry records and, during a
// download, speaks the pack sub-protocol carried inside the update-server messages:
//   server 102 <sub>: 108 pack header, 100 entry list (in parts), 102 entry piece, 103 entry end,
//                     104 entry missing, 101 ignored;
//   client 123 <sub>: 121 header taken, 122 <name> next entry, 124 no entry left.
// Received entries go to a temporary pack beside the target ("<name without its extension>
// _temp.tmp"), which is merged into the target when the object is destroyed; a pack that did not
// exist is written directly.
//
// Contract:
//  - An entry is stored only after it decompressed to exactly its OriginSize and its MD5 equals
//    the server's record; anything else is logged and skipped.
//  - Changed entries are replaced by the merge; entries the server no longer lists are removed
//    from the target only after the temporary pack was merged successfully, never before.
//  - A pack for which no header arrived is neither merged nor given a new time range; a pack
//    this update created is deleted unless its download ran to the end.
//  - Only the update thread uses these objects, the pack manager (GetPackManager) and the
//    download buffer (TheBlockBuffer).
#pragma once
#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "pack_format.h"
#include "synchro_file.h"

class CPack;
class CPackManager;
class CNetPack;

class CPackSynchroClientFile : public CSynchroClientFile {
 public:
  // Updating target through write (the temporary pack, or target itself for a new pack).
  CPackSynchroClientFile(const std::string& name, CPack* target, CPack* write);
  // Measuring (digestOnly) or updating one pack in place.
  CPackSynchroClientFile(const std::string& name, CPack* pack, bool digestOnly);
  // Finishes the pack: saves and merges what was received, closes the packs.
  ~CPackSynchroClientFile() override;

  // 2.
  int32_t GetType() override;
  // The sum of the entries' stored sizes.
  int32_t GetSize() override;
  // MD5 of the entries' digests, in the pack's order.
  void GetMD5(uint8_t digest[16]) override;
  // MD5 of the same bytes followed by the time range's start and end (4 bytes each, little-endian).
  void GetFullMD5(uint8_t digest[16]) override;
  // One pack sub-message; answers through client.
  void OnData(CNetPack& reader, ka_net::KA_NetClient* client) override;
  void OnEnd(int32_t size) override;
  void Clear() override;
  bool Open(const char* mode) override;
  void Close() override;

 private:
  // Reads one part of the entry list; true after the last part.
  bool ReadEntryList(CNetPack& reader);
  // Adds the request for the next entry (or the end) to the answer.
  void RequestNextEntry(CNetPack& answer);
  // Stores the downloaded front entry into the write pack when it checks out.
  void StoreFrontEntry();
  // The digest of the entries' digests, optionally followed by the time range.
  void Digest(uint8_t digest[16], bool withTimeRange);

  CPack* m_target;
  CPack* m_write;
  std::list<FileInfo> m_entries;
  std::string m_mainVersion;
  std::string m_subVersion;
  int32_t m_startTime = 0;
  int32_t m_endTime = 0;
  bool m_headerReceived = false;
  bool m_digestOnly = false;
  // Every listed entry was asked for and the header's time range given to the write pack.
  bool m_complete = false;
  // Entries of the target that the server no longer lists, removed once the merge succeeded.
  std::set<std::string> m_stale;
};

// The update code's one pack manager, made on first use with the default types and methods.
CPackManager& GetPackManager();

// The object through which a file of the server's list is compared and downloaded: kind 1 a
// plain file, kind 2 a pack (opened for update, or created); null for other kinds, a name that
// leaves the game folder, or a pack that cannot be opened or made.
CSynchroClientFile* CreateSynchroFile(const FileRecord& record);
// The object through which a local file's digest is taken: a pack when the file is one, else a
// plain file; null when the file does not open.
CSynchroClientFile* CreateLocalSynchroFile(const std::string& name);
// The temporary pack's name: everything from the last "." of the last component replaced by
// "_temp.tmp" (appended when that component has no ".").
std::string TempPackName(const std::string& name);

// Finishes a pack download: a pack written directly is deleted when deleteWhenNew is set; a
// temporary pack is merged into target, the stale entries are removed from target once the merge
// succeeded, and the temporary pack is closed and deleted. True unless the merge failed.
bool MergeTempPack(CPack* target, CPack* write, bool deleteWhenNew, const std::set<std::string>& stale);
