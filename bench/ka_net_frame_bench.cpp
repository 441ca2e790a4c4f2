// The frame codec's cost per packet against copying the same bytes three times (into a send
// queue, into a receive buffer and out of it, the least a framed transport does), one core. A packet goes the whole
// way a session takes it: built, numbered, compressed and scrambled, then parsed, unscrambled,
// decompressed and unpacked; the plain variant leaves out compression and scrambling. After the
// usual table the program prints each codec time as a multiple of the copies' time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "ka_mem_packet.h"
#include "ka_net_packet.h"

namespace {

using ka_base::KaMemPacket;
using ka_net::KA_NetPacket;

// A small message and the 60,000-byte pieces a download arrives in.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : {256, 60000}) b->Arg(size);
}

// Bytes that compress about as well as game data: words from a small vocabulary with noise.
std::vector<uint8_t> Content(size_t size) {
  std::mt19937 rng(static_cast<uint32_t>(size));
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = (rng() % 4 == 0) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("frame"[i % 5]);
  }
  return bytes;
}

struct Codec {
  std::unique_ptr<KA_NetPacket> send = std::make_unique<KA_NetPacket>();
  std::unique_ptr<KA_NetPacket> receive = std::make_unique<KA_NetPacket>();
  KaMemPacket packet{KaMemPacket::kMaxBytes, KaMemPacket::kMaxBits};
  KaMemPacket received{KaMemPacket::kMaxBytes, KaMemPacket::kMaxBits};
  uint8_t key[ka_net::kFrameKeySize] = {};
  std::vector<uint8_t> wire = std::vector<uint8_t>(KA_NetPacket::kMaxFrame);

  explicit Codec(const std::vector<uint8_t>& content) {
    packet.BeginWrite();
    packet.WriteBytes(content.data(), static_cast<int32_t>(content.size()));
    ka_net::kaDeriveFrameKey(0x8ABC1234, key);
  }

  bool RoundTrip(bool compressAndScramble) {
    send->Build(packet);
    send->SetSequence(1);
    if (compressAndScramble) {
      send->Compress();
      send->Scramble(key, ka_net::kFrameKeySize);
    }
    // The socket's part: the frame's bytes arrive in the session's receive buffer.
    std::memcpy(wire.data(), send->GetFrame(), static_cast<size_t>(send->GetLength()));
    if (receive->Parse(wire.data(), send->GetLength()) <= 0) return false;
    if (receive->IsScrambled() && !receive->Unscramble(key, ka_net::kFrameKeySize)) return false;
    if (receive->IsCompressed() && !receive->Decompress()) return false;
    return receive->Unpack(received);
  }
};

void RunCodec(benchmark::State& state, bool compressAndScramble) {
  const auto content = Content(static_cast<size_t>(state.range(0)));
  Codec codec(content);
  for (auto _ : state) {
    if (!codec.RoundTrip(compressAndScramble)) state.SkipWithError("round trip failed");
    benchmark::DoNotOptimize(codec.received.GetBytes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Frame(benchmark::State& state) { RunCodec(state, true); }
void BM_FramePlain(benchmark::State& state) { RunCodec(state, false); }

// The reference: the same bytes copied into a queue, into a receive buffer and out of it.
void BM_Copies(benchmark::State& state) {
  const auto content = Content(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> queue(content.size()), wire(content.size()), out(content.size());
  for (auto _ : state) {
    std::memcpy(queue.data(), content.data(), content.size());
    std::memcpy(wire.data(), queue.data(), content.size());
    std::memcpy(out.data(), wire.data(), content.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Frame)->Apply(Sizes);
BENCHMARK(BM_FramePlain)->Apply(Sizes);
BENCHMARK(BM_Copies)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndCompare(
      argc, argv,
      {{"BM_Frame/", "BM_Copies/", "frame codec with LZO and scrambling / three copies"},
       {"BM_FramePlain/", "BM_Copies/", "plain frame codec / three copies"}});
}
