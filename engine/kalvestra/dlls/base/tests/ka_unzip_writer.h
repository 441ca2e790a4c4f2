// ZIP archives for the ZIP reader's tests, made with minizip's writer. Raw entries are written as
// they stand with the size, CRC and flags the test declares, so that damaged and hostile entries
// can be made without writing their whole declared size.
#pragma once
#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ka_base {

struct ZipEntrySpec {
  std::string name;
  std::string data = {};
  uint32_t externalAttributes = 0;
  std::string comment = {};
  int method = Z_DEFLATED;
  // A raw entry: data holds the stored bytes, and the directory declares these.
  bool raw = false;
  uint64_t declaredSize = 0;
  uint32_t crc = 0;
  uint32_t flags = 0;
};

// A raw stored entry whose directory declares size and crc for data.
inline ZipEntrySpec RawEntry(const std::string& name, const std::string& data, uint64_t size, uint32_t crc,
                             uint32_t flags = 0, int method = 0) {
  ZipEntrySpec spec;
  spec.name = name;
  spec.data = data;
  spec.raw = true;
  spec.declaredSize = size;
  spec.crc = crc;
  spec.flags = flags;
  spec.method = method;
  return spec;
}

// The CRC-32 of data, as the archive's directory keeps it.
inline uint32_t Crc32Of(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Writes the archive at path (a plain path); false when minizip fails anywhere.
inline bool WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const ZipEntrySpec& entry : entries) {
    zip_fileinfo info = {};
    info.dosDate = 0x5A8C6000;  // a fixed date, so archives are the same at every run
    info.external_fa = entry.externalAttributes;
    const int zip64 = entry.declaredSize > 0xFFFFFFFFu ? 1 : 0;
    ok = ok && zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                       entry.comment.empty() ? nullptr : entry.comment.c_str(), entry.method,
                                       entry.raw ? 0 : Z_DEFAULT_COMPRESSION, entry.raw ? 1 : 0, -MAX_WBITS,
                                       DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, entry.flags,
                                       zip64) == ZIP_OK;
    ok = ok && (entry.data.empty() ||
                zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) == ZIP_OK);
    ok = ok && (entry.raw ? zipCloseFileInZipRaw64(zip, entry.declaredSize, entry.crc)
                          : zipCloseFileInZip(zip)) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace ka_base
