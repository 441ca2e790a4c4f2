// Helpers of the pack tests. Packs are built here byte by byte from the layout of the ".kap"
// format (tag record, header, table of version 100 or 101, entry records, free blocks), with each
// storage method's stored form made by hand (zlib and LZO called directly, TEA from the reference
// in pack_codec_bytes.h), so that the reader is never checked against the writer under test
// alone. The fixture opens such bytes as packs, in memory or on disk.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compress.h"
#include "ka_compress.h"
#include "ka_md5.h"
#include "normal_pack.h"
#include "pack_codec_bytes.h"
#include "pack_format.h"
#include "platform/temp_dir.h"
#include "unpack_file.h"

namespace pack_test {

// Little-endian fields appended to a byte string.
struct ByteWriter {
  std::string bytes;
  ByteWriter& U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return *this;
  }
  ByteWriter& Text(const std::string& text) {
    U32(static_cast<uint32_t>(text.size()));
    bytes += text;
    return *this;
  }
  ByteWriter& Raw(const std::string& raw) {
    bytes += raw;
    return *this;
  }
};

inline uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return value;
}

// TEA over the 8-byte blocks at b = 0, 8, ... while b < limit and b + 8 < the data's length.
inline std::string TeaPrefix(std::string data, size_t limit, int codec) {
  for (size_t b = 0; b < limit && b + 8 < data.size(); b += 8) {
    ReferenceTeaBlock(reinterpret_cast<uint8_t*>(data.data()) + b, KeyOfCodec(codec));
  }
  return data;
}

inline std::string ZlibOf(const std::string& content) {
  uLongf size = compressBound(content.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
           content.size());
  out.resize(size);
  return out;
}

inline std::string LzoOf(const std::string& content) {
  std::string out(ka_base::kaCompressLZOBound(static_cast<uint32_t>(content.size())), '\0');
  out.resize(static_cast<size_t>(
      ka_base::kaCompressLZO(content.data(), static_cast<uint32_t>(content.size()), out.data())));
  return out;
}

// The bytes a pack stores for content under storage method 1 to 7.
inline std::string StoredForm(int method, const std::string& content) {
  switch (method) {
    case 2: return LzoOf(content);
    case 3: return ZlibOf(content);
    case 4: return TeaPrefix(LzoOf(content), 64, 4);
    case 5: return TeaPrefix(ZlibOf(content), 64, 5);
    case 6: return TeaPrefix(content, 128, 6);
    case 7: {
      std::string out = content;
      if (out.size() < 8) return out;
      for (size_t b = 8; b + 8 < out.size(); b += 8) {
        for (size_t i = 0; i < 8; ++i) out[b + i] = static_cast<char>(content[b - 8 + i] ^ content[b + i]);
      }
      ReferenceTeaBlock(reinterpret_cast<uint8_t*>(out.data()), KeyOfCodec(7));
      return out;
    }
    default: return content;
  }
}

inline std::array<uint8_t, 16> Md5Of(const std::string& content) {
  ka_base::KaMD5 md5;
  md5.Update(content.data(), content.size());
  md5.Final();
  std::array<uint8_t, 16> digest;
  md5.GetDigest(digest.data());
  return digest;
}

// Decodes a version-101 table the way the format describes it: TEA off the first 64 bytes, then
// zlib. Empty when it does not decode.
inline std::string DecodeTable(std::string encoded, size_t originSize) {
  for (size_t b = 0; b < 64 && b + 8 < encoded.size(); b += 8) {
    uint8_t* p = reinterpret_cast<uint8_t*>(encoded.data()) + b;
    const uint32_t* k = KeyOfCodec(5);
    uint32_t y = U32At(encoded, b);
    uint32_t z = U32At(encoded, b + 4);
    uint32_t sum = 0xC6EF3720u;
    for (int n = 0; n < 32; ++n) {
      z -= ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
      y -= ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
      sum -= 0x9E3779B9u;
    }
    for (int i = 0; i < 4; ++i) {
      p[i] = static_cast<uint8_t>(y >> (8 * i));
      p[4 + i] = static_cast<uint8_t>(z >> (8 * i));
    }
  }
  std::string plain(originSize, '\0');
  uLongf size = originSize;
  if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &size, reinterpret_cast<const Bytef*>(encoded.data()),
                 encoded.size()) != Z_OK) {
    return {};
  }
  plain.resize(size);
  return plain;
}

// An entry record and the bytes stored for it. kAuto places the bytes after the previous ones.
constexpr uint32_t kAuto = 0xFFFFFFFFu;
struct SpecEntry {
  std::string name;
  std::string stored;
  uint32_t originSize = 0;
  uint32_t method = 1;
  uint32_t offset = kAuto;
  uint32_t sizeInPack = kAuto;  // kAuto: the stored bytes' length
  uint32_t writeTime = 1000;
  std::array<uint8_t, 16> md5{};
};

inline SpecEntry Entry(const std::string& name, const std::string& content, int method = 1) {
  SpecEntry entry;
  entry.name = name;
  entry.stored = StoredForm(method, content);
  entry.originSize = static_cast<uint32_t>(content.size());
  entry.method = static_cast<uint32_t>(method);
  entry.md5 = Md5Of(content);
  return entry;
}

// A record that owns the area [offset, offset + size) and nothing stored by the builder.
inline SpecEntry Area(const std::string& name, uint32_t offset, uint32_t size) {
  SpecEntry entry;
  entry.name = name;
  entry.offset = offset;
  entry.sizeInPack = size;
  entry.originSize = size;
  return entry;
}

struct PackSpec {
  int tagKind = 0;
  uint32_t version = 101;
  std::string mainVersion = "1.0";
  std::string subVersion = "7";
  uint32_t startTime = 100;
  uint32_t endTime = 200;
  std::vector<SpecEntry> entries;  // records in this order
  std::vector<BlockInfo> freeBlocks;
  uint32_t minDataEnd = 0;  // the table goes at or after this offset
  uint32_t tableSlack = 0;  // reserved table bytes beyond the encoded table
};

// The plain table: user information, the entry records, the free blocks.
inline std::string PlainTable(const PackSpec& spec, const std::vector<SpecEntry>& entries) {
  ByteWriter table;
  table.Text(spec.mainVersion).Text(spec.subVersion).U32(spec.startTime).U32(spec.endTime);
  for (const SpecEntry& e : entries) {
    table.Text(e.name).U32(e.offset).U32(e.sizeInPack).U32(e.originSize).U32(e.method).U32(0).U32(e.writeTime);
    table.Raw(std::string(reinterpret_cast<const char*>(e.md5.data()), 16));
  }
  for (const BlockInfo& b : spec.freeBlocks) table.U32(b.Offset).U32(b.Size);
  return table.bytes;
}

// Where a pack's table lies, as BuildPack placed it.
struct BuiltPack {
  std::string bytes;
  uint32_t tableOffset = 0;
  uint32_t tableSize = 0;
};

inline BuiltPack BuildPack(const PackSpec& spec) {
  std::string file(36, '\0');
  if (spec.tagKind < 4) std::memcpy(file.data(), PackKindTag(spec.tagKind).data(), 35);
  file += std::string(40, '\0');  // the header, filled in last
  std::vector<SpecEntry> entries = spec.entries;
  for (SpecEntry& e : entries) {
    if (e.offset == kAuto) e.offset = static_cast<uint32_t>(file.size());
    if (e.sizeInPack == kAuto) e.sizeInPack = static_cast<uint32_t>(e.stored.size());
    if (file.size() < e.offset + e.stored.size()) file.resize(e.offset + e.stored.size(), '\0');
    file.replace(e.offset, e.stored.size(), e.stored);
  }
  if (file.size() < spec.minDataEnd) file.resize(spec.minDataEnd, '\0');
  BuiltPack built;
  built.tableOffset = static_cast<uint32_t>(file.size());
  const std::string plain = PlainTable(spec, entries);
  std::string table = plain;
  if (spec.version == 101) {
    const std::string encoded = StoredForm(5, plain);
    table = ByteWriter().U32(static_cast<uint32_t>(plain.size())).U32(static_cast<uint32_t>(encoded.size())).bytes +
            encoded;
  }
  file += table + std::string(spec.tableSlack, '\0');
  built.tableSize = static_cast<uint32_t>(table.size() + spec.tableSlack);
  ByteWriter header;
  header.Text(kNormalPackType).U32(spec.version).U32(built.tableOffset).U32(built.tableSize);
  header.U32(static_cast<uint32_t>(entries.size())).U32(static_cast<uint32_t>(spec.freeBlocks.size()));
  file.replace(36, 40, header.bytes);
  built.bytes = file;
  return built;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole content of a view, read in pieces.
inline std::string ReadView(CUnpackFile& view) {
  std::string content;
  char piece[1000];
  for (int32_t got; (got = view.Read(sizeof(piece), piece)) > 0;) content.append(piece, static_cast<size_t>(got));
  return content;
}

// The content of the named entry through a view; "<missing>" when it does not open.
inline std::string Content(CPack& pack, const std::string& name) {
  std::unique_ptr<CUnpackFile> view(pack.ReadFileByName(name));
  return view != nullptr ? ReadView(*view) : "<missing>";
}

// The pack tests' fixture: the seven storage methods, a private temporary folder, and packs
// opened over bytes in memory or over files in the folder.
class PackTest : public ::testing::Test {
 protected:
  PackTest() : folder(platform::MakeTempDirectory("ka_pack_test_")) {
    for (auto& method : owned) methods.push_back(method.get());
  }
  ~PackTest() override { std::filesystem::remove_all(folder); }

  CCompress* Method(int id) { return FindCompress(methods, static_cast<uint32_t>(id), 0); }
  std::string Path(const std::string& name) const { return folder + "/" + name; }

  // A pack attached at offset 36 of a memory stream holding bytes; opened tells Open's answer.
  std::unique_ptr<CNormalPack> OpenBytes(const std::string& bytes, bool* opened = nullptr) {
    auto* stream = new CMemoryPackFile;
    stream->Create("memory.kap");
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return Attach(stream, opened);
  }
  // A pack over the file at path, opened with mode.
  std::unique_ptr<CNormalPack> OpenDisk(const std::string& path, bool* opened = nullptr, const char* mode = "rb+") {
    auto* stream = new CAnsiPackFile;
    if (!stream->OpenFile(path.c_str(), mode)) {
      delete stream;
      if (opened != nullptr) *opened = false;
      return nullptr;
    }
    return Attach(stream, opened);
  }
  // A new pack file at path, its tag record written and its header created, as the pack manager
  // makes one.
  std::unique_ptr<CNormalPack> CreateDisk(const std::string& path) {
    auto* stream = new CAnsiPackFile;
    EXPECT_TRUE(stream->CreateFile(path.c_str()));
    std::string record = PackKindTag(1) + '\0';
    stream->Write(record.data(), 36);
    auto pack = std::make_unique<CNormalPack>();
    pack->AttachFile(stream, &methods);
    EXPECT_TRUE(pack->Create());
    pack->SetTimeRange(0, kTimeNow);
    return pack;
  }
  // Stores content under every name given, with method, and saves.
  void Fill(CNormalPack& pack, const std::vector<std::pair<std::string, std::string>>& files, int method = 1) {
    for (const auto& [name, content] : files) {
      ASSERT_TRUE(pack.AddFileData(name, content.data(), static_cast<uint32_t>(content.size()), Method(method),
                                   1234, true));
    }
    ASSERT_TRUE(pack.Save());
  }

  std::vector<std::unique_ptr<CCompress>> owned = CreateStorageMethods();
  CCompressList methods;
  std::string folder;

 private:
  std::unique_ptr<CNormalPack> Attach(CPackFile* stream, bool* opened) {
    stream->Seek(36, 0);
    auto pack = std::make_unique<CNormalPack>();
    pack->AttachFile(stream, &methods);
    const bool ok = pack->Open();
    if (opened != nullptr) *opened = ok;
    return pack;
  }
};

}  // namespace pack_test
