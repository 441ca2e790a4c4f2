/*
 * Checks that LZO and zlib compression give back their input, refuse short outputs and damaged
 * data, and stay within the buffers they are given. Samples, Text and Random build the inputs, and
 * CompressLZO or CompressZlib packs them. The adapters LZO and Zlib give both decompressors one
 * signature, so DecodeInto can run either over a guarded buffer and report the outcome as a
 * Decoded. One test instead calls the LZO functions from eight threads at once.
 */
#include "ka_compress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ka_base {
namespace {

using Bytes = std::vector<uint8_t>;

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on each run and a
// failure can be repeated.
Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Repeats one line with 0, 1 or 2 added to its bytes. The shift changes every 997 bytes: 0 at the
// start, 1 from 997, 2 from 1994, and 0 again from 2991.
Bytes Text(size_t n) {
  const std::string line = "data\\maps\\town01.kap 4096 9e107d9d372bb6826bd81d3542a419d6\n";
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(line[i % line.size()] + (i / 997) % 3);
  return bytes;
}

// Inputs of the shapes the engine compresses: nothing, a single byte, text, noise.
std::vector<Bytes> Samples() {
  return {{}, {0x42}, Text(100), Text(70'000), Random(1000, 1), Random(70'000, 2)};
}

Bytes CompressLZO(const Bytes& in) {
  Bytes out(kaCompressLZOBound(static_cast<uint32_t>(in.size())));
  // The call takes no capacity, so the bound above is all that keeps the write inside out.
  const int n = kaCompressLZO(in.data(), static_cast<uint32_t>(in.size()), out.data());
  EXPECT_GT(n, 0);
  // A negative result would turn into a huge size, so it becomes an empty vector instead.
  out.resize(n > 0 ? n : 0);
  return out;
}

Bytes CompressZlib(const Bytes& in) {
  Bytes out(kaCompressZlibBound(static_cast<uint32_t>(in.size())));
  // n goes in as the room in out and comes back as the length written.
  uint32_t n = static_cast<uint32_t>(out.size());
  EXPECT_TRUE(kaCompressZlib(in.data(), static_cast<uint32_t>(in.size()), out.data(), &n));
  out.resize(n);
  return out;
}

// Decompresses into a buffer of capacity bytes followed by a guard area, and checks that the
// guard was never written, whatever the result.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardSize = 64;

// The flag is needed because a successful decode of an empty input has no bytes either.
struct Decoded {
  bool ok;
  Bytes bytes;
};

// decompress takes the input, the destination and the capacity, and returns the length or a
// negative number. It is told only capacity, although the buffer is 64 bytes longer, so a small
// overrun lands in the guard.
template <class Decompress>
Decoded DecodeInto(const Bytes& in, size_t capacity, Decompress decompress) {
  Bytes buffer(capacity + kGuardSize, kGuard);
  const int n = decompress(in, buffer.data(), static_cast<uint32_t>(capacity));
  for (size_t i = capacity; i < buffer.size(); ++i) {
    if (buffer[i] != kGuard) {
      ADD_FAILURE() << "written beyond the capacity of " << capacity << " at " << i;
      break;
    }
  }
  // Stands after the guard check so that refused inputs are checked for overruns too.
  if (n < 0) return {false, {}};
  EXPECT_LE(static_cast<size_t>(n), capacity);
  buffer.resize(n);
  return {true, buffer};
}

int LZO(const Bytes& in, uint8_t* dst, uint32_t capacity) {
  return kaDecompressLZO(in.data(), static_cast<uint32_t>(in.size()), dst, capacity);
}

int Zlib(const Bytes& in, uint8_t* dst, uint32_t capacity) {
  uint32_t n = capacity;
  if (!kaUncompressZlib(in.data(), static_cast<uint32_t>(in.size()), dst, &n)) {
    EXPECT_EQ(n, capacity) << "the length must stay as given on failure";
    return -1;
  }
  return static_cast<int>(n);
}

TEST(KaCompressLZO, RoundTripsAtExactAndLargerCapacity) {
  for (const Bytes& in : Samples()) {
    const Bytes packed = CompressLZO(in);
    EXPECT_LE(packed.size(), kaCompressLZOBound(static_cast<uint32_t>(in.size())));
    // The empty sample runs with capacity 0 here, which must count as a success with no bytes.
    for (size_t capacity : {in.size(), in.size() + 1000}) {
      const Decoded out = DecodeInto(packed, capacity, LZO);
      ASSERT_TRUE(out.ok) << in.size() << " bytes into " << capacity;
      EXPECT_EQ(out.bytes, in);
    }
  }
  EXPECT_EQ(CompressLZO({}).size(), 3u);
}

TEST(KaCompressLZO, RefusesAnOutputTooSmall) {
  for (const Bytes& in : Samples()) {
    // For an empty input in.size() - 1 would wrap round, and capacity 0 is enough for it.
    if (in.empty()) continue;
    const Bytes packed = CompressLZO(in);
    for (size_t capacity : {size_t{0}, in.size() / 2, in.size() - 1}) {
      EXPECT_FALSE(DecodeInto(packed, capacity, LZO).ok) << in.size() << " bytes into " << capacity;
    }
  }
}

TEST(KaCompressLZO, RefusesEveryCutAndTrailingBytes) {
  const Bytes in = Text(3000);
  const Bytes packed = CompressLZO(in);
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    const Bytes part(packed.begin(), packed.begin() + cut);
    // The capacity fits the whole text, so the missing input has to cause the refusal.
    EXPECT_FALSE(DecodeInto(part, in.size(), LZO).ok) << "cut at " << cut;
  }
  Bytes longer = packed;
  longer.push_back(0);
  EXPECT_FALSE(DecodeInto(longer, in.size(), LZO).ok);
}

TEST(KaCompressLZO, GarbageFailsCleanly) {
  const std::vector<Bytes> garbage = {Random(1, 3),           Random(2, 3),     Random(300, 4),
                                      Random(5000, 5),        Bytes(200, 0xFF), Bytes(200, 0x00),
                                      Bytes{0x11, 0x00, 0x01}};
  for (const Bytes& in : garbage) {
    EXPECT_FALSE(DecodeInto(in, 4096, LZO).ok) << in.size() << " bytes";
  }
}

TEST(KaCompressLZO, ThreadsCompressAtTheSameTime) {
  // Every thread compresses its own data over and over; with a work area shared between them
  // the dictionaries mix and some outputs no longer decode to their input.
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  // Each thread writes only its own element, and the vector is read after the joins, so no lock is
  // needed.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const Bytes in = t % 2 == 0 ? Text(20'000 + t * 333) : Random(20'000, t);
      Bytes packed(kaCompressLZOBound(static_cast<uint32_t>(in.size())));
      Bytes out(in.size());
      for (int round = 0; round < kRounds; ++round) {
        const int n = kaCompressLZO(in.data(), static_cast<uint32_t>(in.size()), packed.data());
        // A failed compression becomes -1, which never equals the input size and so counts as a
        // failure.
        const int m = n < 0 ? -1
                            : kaDecompressLZO(packed.data(), static_cast<uint32_t>(n), out.data(),
                                              static_cast<uint32_t>(out.size()));
        if (m != static_cast<int>(in.size()) || out != in) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

TEST(KaCompressZlib, RoundTripsAtExactAndLargerCapacity) {
  for (const Bytes& in : Samples()) {
    const Bytes packed = CompressZlib(in);
    for (size_t capacity : {in.size(), in.size() + 1000}) {
      const Decoded out = DecodeInto(packed, capacity, Zlib);
      ASSERT_TRUE(out.ok) << in.size() << " bytes into " << capacity;
      EXPECT_EQ(out.bytes, in);
    }
  }
}

TEST(KaCompressZlib, CompressRefusesADestinationTooSmall) {
  const Bytes in = Random(1000, 6);
  // The buffer has 1064 bytes while n claims 500, so a small overrun shows up as a changed guard
  // byte.
  Bytes out(in.size() + kGuardSize, kGuard);
  uint32_t n = 500;
  EXPECT_FALSE(kaCompressZlib(in.data(), static_cast<uint32_t>(in.size()), out.data(), &n));
  EXPECT_EQ(n, 500u);
  for (size_t i = 500; i < out.size(); ++i)
    ASSERT_EQ(out[i], kGuard) << "written beyond the capacity at " << i;
  EXPECT_FALSE(kaCompressZlib(in.data(), static_cast<uint32_t>(in.size()), out.data(), nullptr));
}

TEST(KaCompressZlib, UncompressRefusesAnOutputTooSmall) {
  for (const Bytes& in : Samples()) {
    if (in.empty()) continue;
    const Bytes packed = CompressZlib(in);
    for (size_t capacity : {size_t{0}, in.size() / 2, in.size() - 1}) {
      EXPECT_FALSE(DecodeInto(packed, capacity, Zlib).ok) << in.size() << " bytes into " << capacity;
    }
  }
  // Ten bytes would fit out exactly, so the null length pointer is the reason for the refusal.
  const Bytes packed = CompressZlib(Text(10));
  uint8_t out[10];
  EXPECT_FALSE(kaUncompressZlib(packed.data(), static_cast<uint32_t>(packed.size()), out, nullptr));
}

TEST(KaCompressZlib, RefusesEveryCutAndGarbage) {
  const Bytes in = Text(3000);
  const Bytes packed = CompressZlib(in);
  // The last cuts lose only part of the four-byte checksum; they must fail although the compressed
  // data before it is whole.
  for (size_t cut = 0; cut < packed.size(); ++cut) {
    const Bytes part(packed.begin(), packed.begin() + cut);
    EXPECT_FALSE(DecodeInto(part, in.size(), Zlib).ok) << "cut at " << cut;
  }
  Bytes damaged = packed;
  damaged[packed.size() - 1] ^= 0x01;  // the Adler-32 check no longer matches
  EXPECT_FALSE(DecodeInto(damaged, in.size(), Zlib).ok);
  for (const Bytes& garbage : {Random(1, 7), Random(300, 8), Bytes(200, 0xFF), Bytes(200, 0x00)}) {
    EXPECT_FALSE(DecodeInto(garbage, 4096, Zlib).ok) << garbage.size() << " bytes";
  }
}

}  // namespace
}  // namespace ka_base
