// The seven storage methods.
#include "compress.h"

#include <algorithm>
#include <new>

#include "block_buffer.h"
#include "debug_interface.h"
#include "ka_md5.h"
#include "pack.h"
#include "unpack_file.h"

namespace {

// Stored copies pass through pieces of this size.
constexpr int32_t kCopyPiece = 4096;

// What every successful write records besides the reservation.
void FillEntry(FileInfo& entry, uint32_t originSize, CCompress& method, ka_base::KaMD5& digest) {
  entry.OriginSize = originSize;
  entry.CompressMode = method.GetMode();
  entry.CompressVersion = method.GetVersion();
  digest.Final();
  digest.GetDigest(entry.MD5);
}

// Whether the entry's stored area lies inside the pack's stream, so that a damaged record cannot
// make a method allocate for bytes that are not there. Asked under the stored-byte lock because
// taking a disk stream's size moves its position.
bool StoredAreaInStream(CPack& pack, const FileInfo& entry) {
  CPackFile* stream = pack.GetPackFile();
  if (stream == nullptr) return false;
  platform::CriticalSectionGuard guard(StoredByteLock());
  const int32_t size = stream->GetSize();
  return size >= 0 && uint64_t{entry.Offset} + entry.SizeInPack <= static_cast<uint64_t>(size);
}

// Copies the unread bytes of blocks (exactly n of them) into out; the buffer is drained.
bool GatherBlocks(CBlockBuffer& blocks, uint8_t* out, uint32_t n) {
  uint32_t gathered = 0;
  const uint8_t* chunk = nullptr;
  while (const int32_t length = blocks.ReadChunk(chunk)) {
    if (static_cast<uint32_t>(length) > n - gathered) return false;
    std::copy(chunk, chunk + length, out + gathered);
    gathered += static_cast<uint32_t>(length);
  }
  return gathered == n;
}

}  // namespace

// ---- CNULLCompress ----

bool CNULLCompress::WriteData(CPack& pack, const void* data, uint32_t size, FileInfo& entry) {
  if (!pack.WriteStoredData(data, size, &entry)) return false;
  ka_base::KaMD5 digest;
  digest.Update(data, size);
  FillEntry(entry, size, *this, digest);
  return true;
}

bool CNULLCompress::WriteBlocks(CPack& pack, CBlockBuffer& blocks, FileInfo& entry) {
  const uint32_t n = blocks.UnreadSize();
  if (!pack.BeginWriteStored(n, &entry)) return false;
  ka_base::KaMD5 digest;
  const uint8_t* chunk = nullptr;
  bool written = true;
  while (const int32_t length = blocks.ReadChunk(chunk)) {
    if (pack.WriteStoredPiece(chunk, length) != length) {
      written = false;
      break;
    }
    digest.Update(chunk, static_cast<size_t>(length));
  }
  pack.EndWriteStored();
  if (!written) return false;
  FillEntry(entry, n, *this, digest);
  return true;
}

bool CNULLCompress::WriteStream(CPack& pack, CUnpackFile& source, FileInfo& entry) {
  const uint32_t size = source.GetSize();
  if (!pack.BeginWriteStored(size, &entry)) return false;
  source.Seek(0, 0);
  ka_base::KaMD5 digest;
  uint8_t piece[kCopyPiece];
  uint64_t copied = 0;
  bool written = true;
  while (const int32_t count = source.Read(kCopyPiece, piece)) {
    if (pack.WriteStoredPiece(piece, count) != count) {
      written = false;
      break;
    }
    digest.Update(piece, static_cast<size_t>(count));
    copied += static_cast<uint64_t>(count);
  }
  pack.EndWriteStored();
  // A source that delivers less than its size would leave unwritten bytes in the entry.
  if (!written || copied != size) return false;
  FillEntry(entry, size, *this, digest);
  return true;
}

CUnpackFile* CNULLCompress::OpenEntry(CPack& pack, FileInfo& entry) {
  if (pack.GetPackFile() == nullptr) return nullptr;
  return new (std::nothrow) CMapUnpackFile(pack.GetPackFile(), &entry);
}

bool CNULLCompress::ReadEntry(CPack& pack, void* out, FileInfo& entry) {
  // out holds OriginSize bytes; stored bytes of another count are a damaged record, and reading
  // them would run past the caller's buffer.
  if (entry.SizeInPack != entry.OriginSize) return false;
  return pack.ReadStoredBytes(out, &entry);
}

// ---- CDeriveCompress ----

template <class Codec>
bool CDeriveCompress<Codec>::WriteData(CPack& pack, const void* data, uint32_t size, FileInfo& entry) {
  platform::CriticalSectionGuard guard(m_lock);
  const uint64_t bound = m_codec.OutputBound(size);
  if (bound > UINT32_MAX || !m_coded.Reserve(static_cast<size_t>(bound))) return false;
  ka_base::KaMD5 digest;
  digest.Update(data, size);
  auto codedSize = static_cast<uint32_t>(bound);
  if (!m_codec.Encode(static_cast<const uint8_t*>(data), size, m_coded.Data(), codedSize)) return false;
  if (!pack.WriteStoredData(m_coded.Data(), codedSize, &entry)) return false;
  FillEntry(entry, size, *this, digest);
  return true;
}

template <class Codec>
bool CDeriveCompress<Codec>::WriteBlocks(CPack& pack, CBlockBuffer& blocks, FileInfo& entry) {
  platform::CriticalSectionGuard guard(m_lock);
  const uint32_t n = blocks.UnreadSize();
  if (!m_content.Reserve(n) || !GatherBlocks(blocks, m_content.Data(), n)) return false;
  return WriteData(pack, m_content.Data(), n, entry);
}

template <class Codec>
bool CDeriveCompress<Codec>::WriteStream(CPack& pack, CUnpackFile& source, FileInfo& entry) {
  platform::CriticalSectionGuard guard(m_lock);
  const uint32_t n = source.GetSize();
  if (n > INT32_MAX || !m_content.Reserve(n)) return false;
  source.Seek(0, 0);
  if (source.Read(static_cast<int32_t>(n), m_content.Data()) != static_cast<int32_t>(n)) return false;
  return WriteData(pack, m_content.Data(), n, entry);
}

template <class Codec>
bool CDeriveCompress<Codec>::ReadStored(CPack& pack, FileInfo& entry) {
  // Growing the coded buffer is the one allocation a record's sizes decide: make sure first that
  // the bytes exist, and that they can decode to the size the record claims.
  if (entry.OriginSize > m_codec.MaxDecodedSize(entry.SizeInPack)) return false;
  if (entry.SizeInPack > m_coded.Capacity() && !StoredAreaInStream(pack, entry)) return false;
  return m_coded.Reserve(entry.SizeInPack) && pack.ReadStoredBytes(m_coded.Data(), &entry);
}

template <class Codec>
CUnpackFile* CDeriveCompress<Codec>::OpenEntry(CPack& pack, FileInfo& entry) {
  platform::CriticalSectionGuard guard(m_lock);
  if (!ReadStored(pack, entry)) return nullptr;
  CByteBuffer content;
  if (!content.Reserve(entry.OriginSize)) return nullptr;
  uint32_t decoded = entry.OriginSize;
  if (!m_codec.Decode(m_coded.Data(), entry.SizeInPack, content.Data(), decoded) ||
      decoded != entry.OriginSize)
    return nullptr;
  return new (std::nothrow) CMemoryUnpackFile(content, &entry);
}

template <class Codec>
bool CDeriveCompress<Codec>::ReadEntry(CPack& pack, void* out, FileInfo& entry) {
  platform::CriticalSectionGuard guard(m_lock);
  if (!ReadStored(pack, entry)) return false;
  uint32_t decoded = entry.OriginSize;
  return m_codec.Decode(m_coded.Data(), entry.SizeInPack, static_cast<uint8_t*>(out), decoded) &&
         decoded == entry.OriginSize;
}

template class CDeriveCompress<CLzoArithmetic>;
template class CDeriveCompress<CZlibArithmetic>;
template class CDeriveCompress<CLzoArithmeticEncryptType1>;
template class CDeriveCompress<CZlibArithmeticEncryptType1>;
template class CDeriveCompress<CArithmeticEncryptType1>;
template class CDeriveCompress<CArithmeticEncryptType2>;

// ---- The method list ----

std::vector<std::unique_ptr<CCompress>> CreateStorageMethods() {
  std::vector<std::unique_ptr<CCompress>> methods;
  methods.push_back(std::make_unique<CNULLCompress>());
  methods.push_back(std::make_unique<CDeriveCompress<CLzoArithmetic>>());
  methods.push_back(std::make_unique<CDeriveCompress<CZlibArithmetic>>());
  methods.push_back(std::make_unique<CDeriveCompress<CLzoArithmeticEncryptType1>>());
  methods.push_back(std::make_unique<CDeriveCompress<CZlibArithmeticEncryptType1>>());
  methods.push_back(std::make_unique<CDeriveCompress<CArithmeticEncryptType1>>());
  methods.push_back(std::make_unique<CDeriveCompress<CArithmeticEncryptType2>>());
  return methods;
}

CCompress* FindCompress(const CCompressList& list, uint32_t mode, uint32_t version) {
  for (CCompress* method : list) {
    if (method != nullptr && method->IsMode(mode, version)) return method;
  }
  return nullptr;
}
