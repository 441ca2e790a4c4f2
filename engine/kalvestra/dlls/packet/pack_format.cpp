// Reading and writing the records of a normal pack, field by field in little-endian order.
#include "pack_format.h"

#include <cstring>

#include "ka_settings.h"

namespace {

// Widening each byte to uint32_t before its shift keeps a top byte of 0x80 or more out of a signed
// int's sign bit. Bytes 65 00 00 00 (hex) give 101 on any machine.
uint32_t GetU32(const uint8_t* in) {
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

void AppendText(std::string& out, const std::string& text) {
  AppendU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

}  // namespace

// The strings are built once, on the first call, so the returned reference stays valid afterwards.
// A kind outside 0 to 3 gets tag 0 instead of indexing past the array.
const std::string& PackKindTag(int kind) {
  static const std::string tags[4] = {ka_settings::kPackTags[0], ka_settings::kPackTags[1],
                                      ka_settings::kPackTags[2], ka_settings::kPackTags[3]};
  return tags[kind >= 0 && kind < 4 ? kind : 0];
}

int PackKindOfRecord(const void* record, size_t size) {
  const char* text = static_cast<const char*>(record);
  const size_t length = strnlen(text, size);
  for (int kind = 0; kind < 4; ++kind) {
    const std::string& tag = PackKindTag(kind);
    // Equal lengths are required first, so a record holding only the beginning of a tag does not
    // match, and memcmp stays inside both buffers.
    if (tag.size() == length && std::memcmp(tag.data(), text, length) == 0) return kind;
  }
  return kPackKindNone;
}

// A full read leaves the stream just past the record, where the header starts.
int ReadPackKind(CPackFile& stream) {
  char record[kPackTagRecordSize];
  if (stream.Read(kPackTagRecordSize, record) != kPackTagRecordSize) return kPackKindNone;
  return PackKindOfRecord(record, sizeof(record));
}

bool PackRecordReader::ReadU32(uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadBytes(bytes, 4)) return false;
  value = GetU32(bytes);
  return true;
}

bool PackRecordReader::ReadString(std::string& out, uint32_t maximum) {
  uint32_t length = 0;
  // The limit is tested before the resize, so a damaged length cannot cause a huge allocation.
  if (!ReadU32(length) || length > maximum) return false;
  out.resize(length);
  if (!ReadBytes(out.data(), length)) return false;
  // All length bytes are consumed even when a NUL cuts the text, so the next field is still read
  // from its right place: length 5 with "ab", NUL, "cd" yields "ab".
  out.resize(strnlen(out.data(), length));
  return true;
}

bool PackStreamReader::ReadBytes(void* out, uint32_t n) {
  return n == 0 || m_stream.Read(static_cast<int32_t>(n), out) == static_cast<int32_t>(n);
}

bool PackBytesReader::ReadBytes(void* out, uint32_t n) {
  // Comparing with what remains avoids a sum that could wrap; a refused read leaves the position
  // unchanged.
  if (n > Remaining()) return false;
  if (n != 0) std::memcpy(out, m_bytes + m_position, n);
  m_position += n;
  return true;
}

bool ReadPackHeader(PackRecordReader& in, PackInfo& info) {
  return in.ReadString(info.mType, MAX_STRING_LENGTH) && in.ReadU32(info.mVersion) &&
         in.ReadU32(info.mTableOffset) && in.ReadU32(info.mTableSize) && in.ReadU32(info.mFileCount) &&
         in.ReadU32(info.mBlockCount);
}

bool IsNormalPackType(const std::string& type, uint32_t version) {
  return type == kNormalPackType && version >= kPackVersion100 && version <= kPackVersion101;
}

bool ReadFileInfo(PackRecordReader& in, FileInfo& entry) {
  if (!in.ReadString(entry.Name, MAX_STRING_LENGTH)) return false;
  // The name's length field was already consumed by ReadString, so 44 - 4 = 40 bytes remain: 24 of
  // integers, then the 16-byte digest at offset 24.
  uint8_t fields[kFileInfoFixedSize - 4];
  if (!in.ReadBytes(fields, sizeof(fields))) return false;
  entry.Offset = GetU32(fields);
  entry.SizeInPack = GetU32(fields + 4);
  entry.OriginSize = GetU32(fields + 8);
  entry.CompressMode = GetU32(fields + 12);
  entry.CompressVersion = GetU32(fields + 16);
  entry.WriteTime = GetU32(fields + 20);
  std::memcpy(entry.MD5, fields + 24, sizeof(entry.MD5));
  return true;
}

bool ReadBlockInfo(PackRecordReader& in, BlockInfo& block) { return in.ReadU32(block.Offset) && in.ReadU32(block.Size); }

void AppendU32(std::string& out, uint32_t value) {
  // Each cast keeps the low eight bits, so 300 becomes 2C 01 00 00 (hex).
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 24)};
  out.append(bytes, 4);
}

void AppendPackHeader(std::string& out, const PackInfo& info) {
  // With the 16-character default type the header takes 4 + 16 + 20 = 40 bytes; another length
  // would move the end of the header.
  AppendText(out, info.mType);
  AppendU32(out, kPackVersion101);
  AppendU32(out, info.mTableOffset);
  AppendU32(out, info.mTableSize);
  AppendU32(out, info.mFileCount);
  AppendU32(out, info.mBlockCount);
}

void AppendPackUserInfo(std::string& out, const PackInfo& info) {
  AppendText(out, info.mMainContentVersion);
  AppendText(out, info.mSubContentVersion);
  AppendU32(out, info.mStartTime);
  AppendU32(out, info.mEndTime);
}

// The order must mirror ReadFileInfo. A five-character name gives 44 + 5 = 49 bytes.
void AppendFileInfo(std::string& out, const FileInfo& entry) {
  AppendText(out, entry.Name);
  AppendU32(out, entry.Offset);
  AppendU32(out, entry.SizeInPack);
  AppendU32(out, entry.OriginSize);
  AppendU32(out, entry.CompressMode);
  AppendU32(out, entry.CompressVersion);
  AppendU32(out, entry.WriteTime);
  out.append(reinterpret_cast<const char*>(entry.MD5), sizeof(entry.MD5));
}

void AppendBlockInfo(std::string& out, const BlockInfo& block) {
  AppendU32(out, block.Offset);
  AppendU32(out, block.Size);
}
