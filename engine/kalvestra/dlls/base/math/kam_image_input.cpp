/*
 * Serves bytes to the decoders from one block buffer that slides forward over the archive. While
 * the reader has not failed, block[0] is the byte at offset blockStart, cursor never passes
 * filled, and the archive itself stands just behind the buffered bytes, at origin + blockStart +
 * filled. A refill, a direct read or a seek therefore has to move these fields together. Read,
 * Fetch and SkipTo test failed before anything else.
 */
#include "kam_image_input.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "ka_archive.h"
#include "kam_image.h"

namespace ka_base {

bool KamStartDecode(KaArchive* archive, KaImage* image) {
  if (archive == nullptr || image == nullptr) return false;
  image->FreePixels();
  return true;
}

KamImageInput::KamImageInput(KaArchive& source)
    : archive(source), origin(std::max<int32_t>(source.Tell(), 0)), block(new (std::nothrow) uint8_t[kBlockSize]) {
  // Without a block the reader starts out failed, so no later call touches the null pointer.
  failed = block == nullptr;
}

size_t KamImageInput::ReadArchive(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Serialize counts in int32_t, so a larger request goes in pieces. A short answer leads to
    // another call; only 0 or less ends the loop.
    const int32_t asked = static_cast<int32_t>(std::min<size_t>(count - done, INT32_MAX));
    const int32_t got = archive.Serialize(out + done, asked);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool KamImageInput::Fill(size_t count) {
  if (filled - cursor >= count) return true;
  // With cursor 65530 and filled 65536, a request for 12 bytes moves the last 6 to the front,
  // advances blockStart by 65530 and reads behind them. count must not exceed kBlockSize.
  std::memmove(block.get(), block.get() + cursor, filled - cursor);
  blockStart += cursor;
  filled -= cursor;
  cursor = 0;
  filled += ReadArchive(block.get() + filled, kBlockSize - filled);
  return filled >= count;
}

bool KamImageInput::Read(void* out, size_t count) {
  if (failed) return false;
  uint8_t* target = static_cast<uint8_t*>(out);
  const size_t buffered = std::min(count, filled - cursor);
  std::memcpy(target, block.get() + cursor, buffered);
  cursor += buffered;
  const size_t rest = count - buffered;
  if (rest >= kBlockSize) {
    // Large reads go straight into their destination.
    blockStart += filled;
    cursor = filled = 0;
    const size_t got = ReadArchive(target + buffered, rest);
    blockStart += got;
    failed = got < rest;
    return !failed;
  }
  if (rest == 0) return true;
  if (!Fill(rest)) {
    failed = true;
    return false;
  }
  std::memcpy(target + buffered, block.get() + cursor, rest);
  cursor += rest;
  return true;
}

bool KamImageInput::Fetch(size_t count, const uint8_t*& run) {
  if (failed || count > kBlockSize || !Fill(count)) {
    failed = true;
    return false;
  }
  run = block.get() + cursor;
  cursor += count;
  return true;
}

bool KamImageInput::SkipTo(uint64_t offset) {
  if (failed) return false;
  // The end of the buffered bytes counts as inside: the next read simply refills from there.
  if (offset >= blockStart && offset <= blockStart + filled) {
    cursor = static_cast<size_t>(offset - blockStart);
    return true;
  }
  if (offset > blockStart) {
    // Forward by reading whole blocks; the last one stays buffered for what follows.
    if (!MayHold(offset - Position())) {
      failed = true;
      return false;
    }
    while (offset > blockStart + filled) {
      blockStart += filled;
      cursor = 0;
      filled = ReadArchive(block.get(), kBlockSize);
      if (filled == 0) {
        failed = true;
        return false;
      }
    }
    cursor = static_cast<size_t>(offset - blockStart);
    return true;
  }
  // Behind what is still buffered: only a real seek of the archive gets there.
  const uint64_t target = static_cast<uint64_t>(origin) + offset;
  failed = target > INT32_MAX;
  if (!failed) {
    archive.Seek(static_cast<int32_t>(target), 0);
    // An archive that cannot seek may stay where it was, so the landing position is compared too.
    failed = archive.HasError() || archive.Tell() != static_cast<int32_t>(target);
  }
  blockStart = offset;
  cursor = filled = 0;
  return !failed;
}

bool KamImageInput::MayHold(uint64_t count) const {
  const int32_t length = archive.GetLength();
  if (length < 0) return true;
  const uint64_t here = static_cast<uint64_t>(origin) + Position();
  // Testing here first keeps the subtraction from wrapping below zero, and no sum with a huge
  // count can overflow.
  return here <= static_cast<uint64_t>(length) && count <= static_cast<uint64_t>(length) - here;
}

}  // namespace ka_base
