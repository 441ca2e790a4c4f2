// The objects through which the update handles every file it compares or downloads.
//
// FileRecord is what the update protocol says of one file: kind (1 plain file, 2 pack), size,
// name and MD5 digest. CSynchroFile knows the record of a file (as the server lists it, or as it
// is on disk); CSynchroClientFile also receives the file's pieces from the update server and
// finishes the file on disk.
//
// Contract:
//  - A record is filled from the object's own measurements on first use, unless it was set before
//    (the update client sets it to the server's record).
//  - Only the update thread uses these objects.
#pragma once
#include <cstdint>
#include <string>

class CNetPack;
namespace ka_net {
class KA_NetClient;
}

struct FileRecord {
  FileRecord();

  uint8_t valid = 0;
  int32_t kind = 0;  // 1 plain file, 2 pack, 0 none
  int32_t size = 0;
  std::string name;
  uint8_t digest[16];  // the digest of the empty text until filled

  // Equal when both kinds are set and equal, both names are set and equal (exact bytes) and the
  // digests are equal; sizes and valid flags are not compared.
  bool operator==(const FileRecord& other) const;
};

class CSynchroFile {
 public:
  // Both records named name, valid 0.
  explicit CSynchroFile(const std::string& name);
  virtual ~CSynchroFile() = default;
  CSynchroFile(const CSynchroFile&) = delete;
  CSynchroFile& operator=(const CSynchroFile&) = delete;

  // The record: filled from GetType, GetSize and GetMD5 when not yet valid.
  const FileRecord& GetRecord();
  // The record as it is on disk: filled from GetType, GetSize and GetFullMD5 when not yet valid.
  const FileRecord& GetLocalRecord();
  // Sets the record (valid), e.g. to the server's.
  void SetRecord(const FileRecord& record);

  // The kind, size and digest of the file as this object measures them.
  virtual int32_t GetType() = 0;
  virtual int32_t GetSize() = 0;
  virtual void GetMD5(uint8_t digest[16]) = 0;
  // The digest of the whole file (for a pack: of its file, not of its entries' list).
  virtual void GetFullMD5(uint8_t digest[16]) = 0;

 protected:
  FileRecord m_record;
  FileRecord m_localRecord;
};

class CSynchroClientFile : public CSynchroFile {
 public:
  using CSynchroFile::CSynchroFile;

  // One piece message (102) for this file, from client (which pack files answer through).
  virtual void OnData(CNetPack& reader, ka_net::KA_NetClient* client) = 0;
  // The file has ended; size is the decompressed size for plain files.
  virtual void OnEnd(int32_t size) = 0;
  // Prepares the target before the file is requested.
  virtual void Clear() = 0;
  // Opens the file with a stdio mode; true on success.
  virtual bool Open(const char* mode) = 0;
  virtual void Close() = 0;
};
