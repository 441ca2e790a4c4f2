// KamImageInput: the buffered byte reader under the BMP, TGA and DDS decoders. It reads an archive
// forward in large blocks, hands out contiguous runs of bytes, and moves to an offset without a
// seek whenever it can: archive entries such as ZIP entries cannot seek at all. Beside it, the
// small pieces those decoders share: little-endian fields, the B, G, R pixel order, the start.
//
// Contract:
//  - Offsets count from where the archive stood when the reader was made (its start, for the
//    decoders' archives).
//  - Every answer is all or nothing: a read that cannot be served whole answers false, and from
//    then on the reader stays failed.
//  - The archive is not owned; it must outlive the reader and is read by nobody else meanwhile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ka_base {

class KaArchive;
class KaImage;

// Little-endian fields of a file header.
inline uint32_t KamU16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
inline uint32_t KamU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Pixels stored B, G, R (3 bytes) or B, G, R, A (4 bytes) become R, G, B, A; 3-byte pixels are opaque.
inline void KamFromBgr(const uint8_t* in, uint8_t* out, size_t count, size_t bytesPerPixel) {
  for (size_t i = 0; i < count; ++i, in += bytesPerPixel, out += 4) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = bytesPerPixel == 4 ? in[3] : 255;
  }
}

// What every decoder does first: false for a null archive or image; otherwise the image's pixels
// are freed, so that a refused file leaves none, also none of an earlier load.
bool KamStartDecode(KaArchive* archive, KaImage* image);

class KamImageInput {
 public:
  // The largest run Fetch hands out.
  static constexpr size_t kBlockSize = 64 * 1024;

  explicit KamImageInput(KaArchive& archive);

  // Copies the next count bytes into out.
  bool Read(void* out, size_t count);
  // Points run at the next count (at most kBlockSize) bytes, valid until the next call.
  bool Fetch(size_t count, const uint8_t*& run);
  // Moves to offset: forward by reading, back inside the bytes still buffered, else by a seek of
  // the archive that must land there.
  bool SkipTo(uint64_t offset);
  // The offset of the next byte.
  uint64_t Position() const { return blockStart + cursor; }
  // Whether the archive can still hold count bytes from here: always true when it cannot tell
  // its length (then short reads are the only check).
  bool MayHold(uint64_t count) const;

 private:
  // Keeps the unread bytes and reads behind them until at least count are buffered.
  bool Fill(size_t count);
  // Reads up to count bytes from the archive; fewer only at its end.
  size_t ReadArchive(uint8_t* out, size_t count);

  KaArchive& archive;
  int64_t origin;  // the archive's position when the reader was made
  std::unique_ptr<uint8_t[]> block;
  uint64_t blockStart = 0;  // the offset of block[0]
  size_t cursor = 0;        // the next byte in block
  size_t filled = 0;        // bytes valid in block
  bool failed = false;
};

}  // namespace ka_base
