// Storage methods: how an entry's content becomes the bytes stored in a pack, and back. Every
// entry records its method as (CompressMode, CompressVersion); there are seven, all of version 0:
//   1 CNULLCompress: the content unchanged;
//   2 to 7 CDeriveCompress<codec> over the codecs of arithmetic.h (LZO, zlib, their TEA
//     variants, the TEA copy, the XOR chain).
// A method writes content into a pack through the pack's stored-byte operations (BeginWriteStored,
// WriteStoredPiece, EndWriteStored, WriteStoredData), digests it with MD5 and fills the entry's
// fields; it reads through ReadStoredBytes and hands the content back as a view (CUnpackFile) or
// into the caller's buffer.
//
// Contract:
//  - A successful write sets the entry's Offset and SizeInPack (the pack's reservation),
//    OriginSize (the content size), CompressMode, CompressVersion and MD5 (of the content); its
//    name and WriteTime are the caller's. A write that fails after the reservation leaves Offset
//    and SizeInPack set; the pack discards the record.
//  - Content is decoded into exactly OriginSize bytes; a codec that yields another length is a
//    failed read. No decode writes beyond OriginSize.
//  - Failures answer false or null and log nothing.
//  - Each pack manager owns its own methods, shared by all its packs. Their scratch buffers are
//    reused by every call, so a method object takes a lock of its own around each call: reads of
//    entries of one or several packs may run on several threads at once (they then take turns).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "arithmetic.h"
#include "byte_buffer.h"
#include "platform/critical_section.h"

class CPack;
class CUnpackFile;
class CBlockBuffer;
struct FileInfo;

class CCompress {
 public:
  CCompress() = default;
  CCompress(const CCompress&) = delete;
  CCompress& operator=(const CCompress&) = delete;
  virtual ~CCompress() = default;

  // The method id, 1 to 7.
  virtual uint32_t GetMode() = 0;
  // The method version (0 for every method).
  virtual uint32_t GetVersion() = 0;
  // True when both equal the method's own.
  virtual bool IsMode(uint32_t mode, uint32_t version) = 0;
  // Stores size bytes of data as the content of entry.
  virtual bool WriteData(CPack& pack, const void* data, uint32_t size, FileInfo& entry) = 0;
  // Stores the unread bytes of blocks as the content of entry; blocks is drained.
  virtual bool WriteBlocks(CPack& pack, CBlockBuffer& blocks, FileInfo& entry) = 0;
  // Stores the whole content of source (typically an entry of another pack).
  virtual bool WriteStream(CPack& pack, CUnpackFile& source, FileInfo& entry) = 0;
  // A read view of the entry's content, null on failure; the caller deletes it. It must not
  // outlive the pack or the entry.
  virtual CUnpackFile* OpenEntry(CPack& pack, FileInfo& entry) = 0;
  // The entry's content into out, which holds at least OriginSize bytes.
  virtual bool ReadEntry(CPack& pack, void* out, FileInfo& entry) = 0;
};

// Method 1: the stored bytes are the content. Its views read straight from the pack's stream.
class CNULLCompress : public CCompress {
 public:
  uint32_t GetMode() override { return 1; }
  uint32_t GetVersion() override { return 0; }
  bool IsMode(uint32_t mode, uint32_t version) override { return mode == 1 && version == 0; }
  bool WriteData(CPack& pack, const void* data, uint32_t size, FileInfo& entry) override;
  bool WriteBlocks(CPack& pack, CBlockBuffer& blocks, FileInfo& entry) override;
  // Copies the source in pieces of at most 4096 bytes through the pack's write window.
  bool WriteStream(CPack& pack, CUnpackFile& source, FileInfo& entry) override;
  // A CMapUnpackFile over the pack's stream.
  CUnpackFile* OpenEntry(CPack& pack, FileInfo& entry) override;
  bool ReadEntry(CPack& pack, void* out, FileInfo& entry) override;
};

// Methods 2 to 7: the content encoded by Codec. The content and coded buffers live in the object
// and only grow, so reading many entries allocates nothing per entry but the content OpenEntry
// hands to its view; the object's lock keeps two calls from sharing them at once. Instantiated for
// the six codecs of arithmetic.h.
template <class Codec>
class CDeriveCompress : public CCompress {
 public:
  uint32_t GetMode() override { return m_codec.GetMode(); }
  uint32_t GetVersion() override { return m_codec.GetVersion(); }
  bool IsMode(uint32_t mode, uint32_t version) override { return m_codec.IsMode(mode, version); }
  bool WriteData(CPack& pack, const void* data, uint32_t size, FileInfo& entry) override;
  // Gathers the blocks into the content buffer, then WriteData.
  bool WriteBlocks(CPack& pack, CBlockBuffer& blocks, FileInfo& entry) override;
  // Reads the source whole into the content buffer (in one read), then WriteData.
  bool WriteStream(CPack& pack, CUnpackFile& source, FileInfo& entry) override;
  // A CMemoryUnpackFile owning the decoded content.
  CUnpackFile* OpenEntry(CPack& pack, FileInfo& entry) override;
  bool ReadEntry(CPack& pack, void* out, FileInfo& entry) override;

 private:
  // Reads the entry's stored bytes into the coded buffer.
  bool ReadStored(CPack& pack, FileInfo& entry);

  platform::CriticalSection m_lock;  // held by every call that uses the buffers
  CByteBuffer m_content;
  CByteBuffer m_coded;
  Codec m_codec;
};

extern template class CDeriveCompress<CLzoArithmetic>;
extern template class CDeriveCompress<CZlibArithmetic>;
extern template class CDeriveCompress<CLzoArithmeticEncryptType1>;
extern template class CDeriveCompress<CZlibArithmeticEncryptType1>;
extern template class CDeriveCompress<CArithmeticEncryptType1>;
extern template class CDeriveCompress<CArithmeticEncryptType2>;

// The method list a pack finds its entries' methods in (not owned by the list).
using CCompressList = std::vector<CCompress*>;

// One object of each of the seven methods, in id order: what a pack manager registers.
std::vector<std::unique_ptr<CCompress>> CreateStorageMethods();
// The method of (mode, version) in list, or null when none is registered.
CCompress* FindCompress(const CCompressList& list, uint32_t mode, uint32_t version);
