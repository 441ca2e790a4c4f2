// MD5 as RFC 1321 defines it, written for speed: the four rounds are unrolled, a block's
// sixteen words are read straight from the caller's bytes, and whole blocks of a long input
// skip the context's block buffer.
#include "ka_md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ka_archive.h"
#include "ka_file.h"
#include "ka_file_system_ref.h"
#include "ka_str.h"

namespace ka_base {
namespace {

// MD5 reads its input as little-endian 32-bit words.
inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void StoreWord(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// The round functions in forms that need fewer dependent operations than the textbook ones:
// F selects y or z by x, and G's two terms never share a bit, so they may be added.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step: a = b + ((a + f(b, c, d) + word + constant) <<< shift).
#define KA_MD5_STEP(f, a, b, c, d, word, constant, shift) \
  a += f(b, c, d) + (word) + (constant);                  \
  a = std::rotl(a, shift) + b

constexpr uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

}  // namespace

KaMD5::KaMD5() : m_digest{} { Reset(); }

void KaMD5::Reset() {
  std::copy(std::begin(kInitialState), std::end(kInitialState), m_state);
  m_byteCount = 0;
}

void KaMD5::Transform(const uint8_t* blocks, size_t count) {
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  for (; count > 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadWord(blocks + 4 * i);
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    KA_MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7);
    KA_MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12);
    KA_MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17);
    KA_MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22);
    KA_MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7);
    KA_MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12);
    KA_MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17);
    KA_MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22);
    KA_MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7);
    KA_MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12);
    KA_MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17);
    KA_MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22);
    KA_MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7);
    KA_MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12);
    KA_MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17);
    KA_MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22);

    KA_MD5_STEP(G, a, b, c, d, x[1], 0xf61e2562, 5);
    KA_MD5_STEP(G, d, a, b, c, x[6], 0xc040b340, 9);
    KA_MD5_STEP(G, c, d, a, b, x[11], 0x265e5a51, 14);
    KA_MD5_STEP(G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    KA_MD5_STEP(G, a, b, c, d, x[5], 0xd62f105d, 5);
    KA_MD5_STEP(G, d, a, b, c, x[10], 0x02441453, 9);
    KA_MD5_STEP(G, c, d, a, b, x[15], 0xd8a1e681, 14);
    KA_MD5_STEP(G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    KA_MD5_STEP(G, a, b, c, d, x[9], 0x21e1cde6, 5);
    KA_MD5_STEP(G, d, a, b, c, x[14], 0xc33707d6, 9);
    KA_MD5_STEP(G, c, d, a, b, x[3], 0xf4d50d87, 14);
    KA_MD5_STEP(G, b, c, d, a, x[8], 0x455a14ed, 20);
    KA_MD5_STEP(G, a, b, c, d, x[13], 0xa9e3e905, 5);
    KA_MD5_STEP(G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    KA_MD5_STEP(G, c, d, a, b, x[7], 0x676f02d9, 14);
    KA_MD5_STEP(G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    KA_MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4);
    KA_MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11);
    KA_MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16);
    KA_MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23);
    KA_MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4);
    KA_MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    KA_MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    KA_MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23);
    KA_MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4);
    KA_MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11);
    KA_MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16);
    KA_MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23);
    KA_MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4);
    KA_MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11);
    KA_MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    KA_MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23);

    KA_MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6);
    KA_MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10);
    KA_MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15);
    KA_MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21);
    KA_MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6);
    KA_MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    KA_MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15);
    KA_MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21);
    KA_MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    KA_MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    KA_MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15);
    KA_MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21);
    KA_MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6);
    KA_MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10);
    KA_MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    KA_MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21);

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  m_state[0] = a;
  m_state[1] = b;
  m_state[2] = c;
  m_state[3] = d;
}

#undef KA_MD5_STEP

void KaMD5::Update(const void* data, size_t length) {
  if (length == 0) return;  // data may then be null, which the copies below must not see
  const uint8_t* in = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>(m_byteCount % 64);
  m_byteCount += length;
  if (used > 0) {
    const size_t take = std::min(length, 64 - used);
    std::memcpy(m_block + used, in, take);
    in += take;
    length -= take;
    if (used + take < 64) return;
    Transform(m_block, 1);
  }
  Transform(in, length / 64);
  std::memcpy(m_block, in + (length & ~size_t{63}), length % 64);
}

void KaMD5::Final() {
  // Padding: one 1 bit, zeros up to 56 bytes into a block, then the length in bits.
  static constexpr uint8_t kPadding[64] = {0x80};
  const uint64_t bits = m_byteCount * 8;
  const size_t used = static_cast<size_t>(m_byteCount % 64);
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  uint8_t lengthBytes[8];
  StoreWord(lengthBytes, static_cast<uint32_t>(bits));
  StoreWord(lengthBytes + 4, static_cast<uint32_t>(bits >> 32));
  Update(lengthBytes, 8);
  for (int i = 0; i < 4; ++i) StoreWord(m_digest + 4 * i, m_state[i]);
  Reset();
}

const uint8_t* KaMD5::GetDigest(uint8_t* out) const {
  if (out != nullptr) std::memcpy(out, m_digest, kMD5DigestSize);
  return m_digest;
}

void KaMD5::ToHex(char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return;
  static constexpr char kDigits[] = "0123456789abcdef";
  const int digits = std::min(size - 1, kMD5HexLength);
  for (int i = 0; i < digits; ++i) {
    const uint8_t byte = m_digest[i / 2];
    buffer[i] = kDigits[i % 2 == 0 ? byte >> 4 : byte & 0x0f];
  }
  buffer[digits] = '\0';
}

KaStr KaMD5::ToString() const {
  char hex[kMD5HexLength + 1];
  ToHex(hex, sizeof(hex));
  return KaStr(hex);
}

bool KaMD5::DigestStream(uint64_t length, const ReadFn& read) {
  Reset();
  uint8_t block[kMD5FileBlockSize];
  while (length > 0) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(length, kMD5FileBlockSize));
    // A short read must not pass for the end of the input: the digest would then describe a
    // file that does not exist, and an update would keep a damaged file as current.
    if (read(block, want) != want) {
      Reset();
      return false;
    }
    Update(block, want);
    length -= want;
  }
  Final();
  return true;
}

bool KaMD5::DigestFile(KaFile& fileSystem, const char* name) {
  if (name == nullptr) return false;
  KaArchive* archive = fileSystem.OpenArchive(name, 0, nullptr);
  if (archive == nullptr) return false;
  const int32_t length = archive->GetLength();
  const bool digested =
      length >= 0 && DigestStream(static_cast<uint64_t>(length), [archive](void* buffer, uint32_t size) {
        // A failed read answers -1 or sets the archive's error: either way no whole block came.
        const int32_t got = archive->Serialize(buffer, static_cast<int32_t>(size));
        return got > 0 && !archive->HasError() ? static_cast<uint32_t>(got) : 0u;
      });
  fileSystem.ReleaseArchive(archive);
  return digested;
}

bool KaMD5::DigestFile(const char* name) {
  KaFileSystemRef fileSystem;
  return fileSystem.Get() != nullptr && DigestFile(*fileSystem.Get(), name);
}

bool MD5File(KaFile& fileSystem, const char* name, uint8_t* digest) {
  KaMD5 md5;
  if (!md5.DigestFile(fileSystem, name)) return false;
  md5.GetDigest(digest);
  return true;
}

bool MD5File(const char* name, uint8_t* digest) {
  KaFileSystemRef fileSystem;
  return fileSystem.Get() != nullptr && MD5File(*fileSystem.Get(), name, digest);
}

void MD5String(const char* text, uint8_t* digest) {
  KaMD5 md5;
  md5.Update(text, std::strlen(text));
  md5.Final();
  md5.GetDigest(digest);
}

}  // namespace ka_base
