// The bytes of a normal pack (".kap"): the kind-tag record that opens the file, the header, the
// file table (versions 100 and 101), its entry and free-block records, and the rules that every
// program reading or writing these packs shares. CNormalPack (normal_pack.h) keeps these records
// in memory; the functions here read them from a stream or from bytes and write them as bytes.
//
// Layout: [0, 36) kind-tag record; [36, 76) header; from 76 on the data area, holding every
// entry's stored bytes, the file table's reserved area and free space, in any order. All integers
// are u32 little-endian; a string is a u32 byte count and that many bytes, no NUL.
//
// Contract:
//  - Readers refuse what the file cannot hold: a string longer than MAX_STRING_LENGTH, a short
//    read, a version other than 100 or 101. They never allocate from a size they have not
//    checked against the bytes that are really there.
//  - Writers produce exactly the layout above; the byte order never depends on the machine.
//  - Nothing here locks or keeps state; each call works on the stream it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pack_file.h"

// The kind-tag record: a 35-character tag and its NUL.
constexpr int32_t kPackTagRecordSize = 36;
// Kinds 0 (closed cleanly), 1 (open for creation or update), 2 (open for the pack file system),
// 3 (open for repair); kPackKindNone is a file without any of the four tags.
constexpr int kPackKindClosed = 0;
constexpr int kPackKindUpdate = 1;
constexpr int kPackKindFileSystem = 2;
constexpr int kPackKindRepair = 3;
constexpr int kPackKindNone = 4;

// The type string of a normal pack and the table versions it reads; 101 is always written.
inline constexpr char kNormalPackType[] = "NORMAL_PACK_TYPE";
constexpr uint32_t kPackVersion100 = 100;
constexpr uint32_t kPackVersion101 = 101;
// Bytes of a normal pack's header: the type string with its length, then five u32 fields.
constexpr uint32_t kNormalPackHeaderSize = 4 + 16 + 5 * 4;
// Bytes of an entry record besides its name (name length, six u32 fields, the MD5).
constexpr uint32_t kFileInfoFixedSize = 4 + 6 * 4 + 16;
// Bytes of the two size fields before an encoded version-101 table.
constexpr uint32_t kTableSizeFields = 8;
// Bytes of a free-block record.
constexpr uint32_t kBlockInfoSize = 8;
// Stored WriteTime of a record that has none yet (all bits set).
constexpr uint32_t kNoWriteTime = 0xFFFFFFFFu;

// One entry of a pack: its name and where and how its content is stored.
struct FileInfo {
  std::string Name;               // path inside the pack, exactly as the writer passed it
  uint32_t Offset = 0;            // absolute offset of the stored bytes
  uint32_t SizeInPack = 0;        // stored bytes, exactly the area reserved for them
  uint32_t OriginSize = 0;        // content bytes before encoding
  uint32_t CompressMode = 1;      // storage method id, 1 to 7
  uint32_t CompressVersion = 0;   // storage method version (0 for every method)
  uint32_t WriteTime = kNoWriteTime;  // seconds since 1970 UTC
  uint8_t MD5[16] = {};           // digest of the content before encoding
};

// A free area of the data area.
struct BlockInfo {
  uint32_t Offset = 0;
  uint32_t Size = 0;
};

// The header of a pack and the user information at the start of its table.
struct PackInfo {
  std::string mType = kNormalPackType;
  uint32_t mVersion = kPackVersion101;
  uint32_t mTableOffset = 0;  // where the table is
  uint32_t mTableSize = 0;    // bytes reserved for it
  uint32_t mFileCount = 0;
  uint32_t mBlockCount = 0;
  std::string mMainContentVersion;
  std::string mSubContentVersion;
  uint32_t mStartTime = 0;  // seconds since 1970 UTC
  uint32_t mEndTime = 0;
  uint32_t mTableOriginSize = 0;  // plain table bytes (version 101)
  uint32_t mTableSizeInPack = 0;  // encoded table bytes (version 101)
};

// The tag text (35 characters, no NUL) of kind 0 to 3.
const std::string& PackKindTag(int kind);
// The kind of a tag record of size bytes: its text up to the first NUL (all of it when there is
// none) compared exactly with the four tags; kPackKindNone when none matches.
int PackKindOfRecord(const void* record, size_t size);
// Reads 36 bytes at the stream's position and answers their kind; kPackKindNone when fewer came.
int ReadPackKind(CPackFile& stream);

// Where records are read from: a pack stream (a version-100 table, the header) or a decoded
// version-101 table in memory. Both read strings without any scratch buffer shared between
// streams, so tables may be read on several threads at once.
class PackRecordReader {
 public:
  virtual ~PackRecordReader() = default;
  // Exactly n bytes into out; false when fewer are there.
  virtual bool ReadBytes(void* out, uint32_t n) = 0;
  // A u32 length, refused above maximum (so nothing larger is ever allocated), then the bytes;
  // out gets them up to the first NUL.
  bool ReadString(std::string& out, uint32_t maximum);
  bool ReadU32(uint32_t& value);
};

// Records read from the stream's position on.
class PackStreamReader : public PackRecordReader {
 public:
  explicit PackStreamReader(CPackFile& stream) : m_stream(stream) {}
  bool ReadBytes(void* out, uint32_t n) override;

 private:
  CPackFile& m_stream;
};

// Records read from size bytes of memory.
class PackBytesReader : public PackRecordReader {
 public:
  PackBytesReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
  bool ReadBytes(void* out, uint32_t n) override;
  // The bytes not read yet.
  size_t Remaining() const { return m_size - m_position; }

 private:
  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_position = 0;
};

// Reads a header: the type (at most MAX_STRING_LENGTH bytes) and the five u32 fields. False on
// any short read.
bool ReadPackHeader(PackRecordReader& in, PackInfo& info);
// Whether a pack of this type and version is a normal pack this code reads.
bool IsNormalPackType(const std::string& type, uint32_t version);
// One entry record: the name (cut at a NUL) and the fields; false when short.
bool ReadFileInfo(PackRecordReader& in, FileInfo& entry);
// One free-block record.
bool ReadBlockInfo(PackRecordReader& in, BlockInfo& block);

// Writers append the record's bytes to out.
// The header: type, version 101 whatever info holds, the four table fields.
void AppendPackHeader(std::string& out, const PackInfo& info);
// Items 1 to 4 of the plain table: both content versions and both times.
void AppendPackUserInfo(std::string& out, const PackInfo& info);
void AppendFileInfo(std::string& out, const FileInfo& entry);
void AppendBlockInfo(std::string& out, const BlockInfo& block);
// Appends a u32.
void AppendU32(std::string& out, uint32_t value);
