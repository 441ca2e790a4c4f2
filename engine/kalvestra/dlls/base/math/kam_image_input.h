// KamImageInput: the buffered byte reader under the BMP, TGA and DDS decoders. It reads an archive
// forward in large blocks, hands out contiguous runs of bytes, and moves to an offset without a
// seek whenever it can: archive entries such as ZIP entries cannot seek at all.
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
