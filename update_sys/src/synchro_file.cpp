/*
 * Keeps two lazily measured records of one file: m_record, which SetRecord can replace, and
 * m_localRecord, which is filled here only from the object's own measurements. Subclasses supply
 * those, and each record's valid flag keeps them from being taken again.
 */
#include "synchro_file.h"

#include <cstring>

namespace {

// MD5 of the empty text.
constexpr uint8_t kEmptyDigest[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                      0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};

}  // namespace

FileRecord::FileRecord() { std::memcpy(digest, kEmptyDigest, sizeof digest); }

bool FileRecord::operator==(const FileRecord& other) const {
  // Two freshly made records would agree in kind, name and digest; the tests for unset fields keep
  // them from matching.
  return kind != 0 && other.kind != 0 && !name.empty() && !other.name.empty() && kind == other.kind &&
         name == other.name && std::memcmp(digest, other.digest, sizeof digest) == 0;
}

CSynchroFile::CSynchroFile(const std::string& name) {
  m_record.name = name;
  m_localRecord.name = name;
}

const FileRecord& CSynchroFile::GetRecord() {
  if (m_record.valid == 0) {
    m_record.valid = 1;
    m_record.kind = GetType();
    m_record.size = GetSize();
    GetMD5(m_record.digest);
  }
  return m_record;
}

const FileRecord& CSynchroFile::GetLocalRecord() {
  if (m_localRecord.valid == 0) {
    m_localRecord.valid = 1;
    m_localRecord.kind = GetType();
    m_localRecord.size = GetSize();
    GetFullMD5(m_localRecord.digest);
  }
  return m_localRecord;
}

void CSynchroFile::SetRecord(const FileRecord& record) {
  m_record = record;
  // Set after the copy, which brings over the source's flag: a 0 there would let GetRecord measure
  // over the given record.
  m_record.valid = 1;
}
