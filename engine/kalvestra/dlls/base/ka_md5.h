// MD5 digests (RFC 1321): every comparison of files with the servers' lists, the digests
// stored for pack entries and the pack directory digests rest on them.
//
// A KaMD5 object holds one running context and the 16-byte digest its last Final produced.
// Bytes are added in any number of Update calls, so a large input (a file read block by block)
// is digested without ever being held in memory. Objects are independent of each other; one
// object is not to be used by two threads at once.
//
// Files are digested through the engine's file system (ka_file.h), so a name means what it means
// to every other reader: a Windows name on disk, or an entry of a pack when the pack file system
// is installed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace ka_base {

class KaFile;
class KaStr;

// Bytes in a digest, and characters in its hex form without the terminating NUL.
constexpr int kMD5DigestSize = 16;
constexpr int kMD5HexLength = 32;

// Files are digested in blocks of this many bytes, through a buffer on the stack.
constexpr uint32_t kMD5FileBlockSize = 10240;

class KaMD5 {
 public:
  // Reads up to size bytes of a stream into buffer and answers how many it read; fewer than
  // asked for means the stream ended early or failed.
  using ReadFn = std::function<uint32_t(void* buffer, uint32_t size)>;

  // A fresh context; the digest is all zero until the first Final.
  KaMD5();

  // Starts a new digest; the digest of the last Final stays readable.
  void Reset();
  // Adds length bytes. Null data is allowed with a length of 0.
  void Update(const void* data, size_t length);
  // Finishes the digest of everything added since the last Reset (or Final) into the object's
  // 16 bytes and starts a new context, so the object is ready for the next input.
  void Final();

  // The digest of the last Final. When out is given, the 16 bytes are also copied there.
  const uint8_t* GetDigest(uint8_t* out = nullptr) const;
  // Writes the digest as lower-case hex, two digits a byte in byte order, and a NUL: 33 bytes
  // in all. A smaller buffer takes as many digits as fit before the NUL; a size of 0 or less
  // (or a null buffer) writes nothing.
  void ToHex(char* buffer, int size) const;
  // The 32-digit hex form of the digest.
  KaStr ToString() const;

  // Digests a stream of exactly length bytes from a new context: reads it in blocks of
  // kMD5FileBlockSize with read and adds only the bytes each read answered. True with the
  // digest finished; false, and the digest of the last Final left as it was, when a read comes
  // back short (the stream ended early or failed). This is how files are digested.
  bool DigestStream(uint64_t length, const ReadFn& read);
  // Digests the named file as read through fileSystem (OpenArchive without flags, so from the
  // cache when it holds the file): exactly the length the archive tells, in blocks, with
  // DigestStream. True with the digest finished; false, and the digest of the last Final left as
  // it was, when the file does not open (the file system logs that) or delivers fewer bytes than
  // its length (it was cut while being read, or a read failed). The archive is always released.
  bool DigestFile(KaFile& fileSystem, const char* name);
  // DigestFile through the base's file system, or a disk one while the base has none
  // (ka_file_system_ref.h).
  bool DigestFile(const char* name);

 private:
  // Runs the compression function over count consecutive 64-byte blocks.
  void Transform(const uint8_t* blocks, size_t count);

  uint32_t m_state[4];
  uint64_t m_byteCount;  // bytes added since the context started; the bit count is 8 times it
  uint8_t m_block[64];   // the bytes of a block not yet full
  uint8_t m_digest[kMD5DigestSize];
};

// The digest of a NUL-terminated text's bytes, without the NUL, into digest (16 bytes).
void MD5String(const char* text, uint8_t* digest);
// The digest of a file's contents into digest (16 bytes), as KaMD5::DigestFile reads it: through
// the base's file system (a disk one while there is none), or through the given one. False, with
// digest untouched, when the file does not open or is shorter than its length.
bool MD5File(const char* name, uint8_t* digest);
bool MD5File(KaFile& fileSystem, const char* name, uint8_t* digest);

}  // namespace ka_base
