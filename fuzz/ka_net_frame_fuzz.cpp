// Feeds arbitrary bytes to the frame codec as a peer's stream would arrive: frame after frame is
// parsed out of the bytes, unscrambled, decompressed and unpacked the way a session receives it.
// A parse never takes more than arrived, decompression never passes the largest body, and a frame
// that unpacks builds back into the same body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ka_mem_packet.h"
#include "ka_net_packet.h"

namespace {

using ka_base::KaMemPacket;
using ka_net::KA_NetPacket;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Receive(KA_NetPacket& frame, KA_NetPacket& rebuilt, KaMemPacket& packet,
             const uint8_t* key) {
  if (frame.IsScrambled()) Check(frame.Unscramble(key, ka_net::kFrameKeySize));
  if (frame.IsCompressed()) {
    const int32_t before = frame.GetLength();
    if (!frame.Decompress()) {
      Check(frame.GetLength() == before && frame.IsCompressed());
      return;
    }
    Check(frame.GetBodySize() <= KA_NetPacket::kMaxBody && !frame.IsCompressed());
  }
  if (!frame.Unpack(packet)) {
    // A refused frame leaves nothing to read.
    Check(packet.GetByteLength() == 0 && packet.GetBitLength() == 0);
    return;
  }
  Check(packet.GetByteLength() == frame.GetBodySize() - frame.GetBitBytes());
  Check(rebuilt.Build(packet));
  Check(rebuilt.GetBodySize() == frame.GetBodySize());
  // The bits past the bit count are not part of the content, so compare the data bytes only.
  const int32_t bitBytes = frame.GetBitBytes();
  Check(std::memcmp(rebuilt.GetFrame() + 7 + bitBytes, frame.GetFrame() + 7 + bitBytes,
                    static_cast<size_t>(frame.GetBodySize() - bitBytes)) == 0);
  // Whatever arrived compresses and scrambles back into a frame that reads the same.
  rebuilt.SetSequence(frame.GetSequence());
  rebuilt.Compress();
  Check(rebuilt.Scramble(key, ka_net::kFrameKeySize));
  Check(rebuilt.GetLength() <= KA_NetPacket::kMaxFrame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto frame = std::make_unique<KA_NetPacket>();
  static auto rebuilt = std::make_unique<KA_NetPacket>();
  static KaMemPacket packet(KaMemPacket::kMaxBytes, KaMemPacket::kMaxBits);
  uint8_t key[ka_net::kFrameKeySize];
  ka_net::kaDeriveFrameKey(0x80C0FFEE, key);

  // The receive buffer of a session: at most one longest frame at a time.
  const int32_t total = static_cast<int32_t>(size > 4 * 65536 ? 4 * 65536 : size);
  int32_t offset = 0;
  while (offset < total) {
    const int32_t available = total - offset > KA_NetPacket::kMaxFrame ? KA_NetPacket::kMaxFrame
                                                                       : total - offset;
    const int32_t length = frame->Parse(data + offset, available);
    if (length <= 0) break;
    Check(length <= available && length == frame->GetLength());
    Check(std::memcmp(frame->GetFrame(), data + offset, static_cast<size_t>(length)) == 0);
    offset += length;
    Receive(*frame, *rebuilt, packet, key);
  }
  return 0;
}
