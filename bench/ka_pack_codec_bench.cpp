// Entry reads of each storage method against the raw codec on the same bytes. A method read goes
// through the pack (ReadEntry: check the record, copy the stored bytes out of the pack's stream
// under the stored-byte lock, decode into the caller's buffer); the raw read is the codec alone on
// the same stored bytes already in memory (a memcpy for method 1, whose stored bytes are the
// content). Methods 1, 6 and 7 copy rather than decompress, so the pack's own copy weighs most on
// them.
//
// The ratios printed are raw time / method time: the method's speed as a share of the codec's
// (1.00 means no overhead at all).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "compress.h"
#include "normal_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like content, which the compressing methods shrink several times over.
Bytes Content(size_t n) {
  const std::string line = "data\\maps\\town01.kap 4096 9e107d9d372bb6826bd81d3542a419d6\n";
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(line[i % line.size()] + (i / 997) % 3);
  return bytes;
}

// One pack in memory holding one entry of the given method and size.
struct OneEntryPack {
  OneEntryPack(uint32_t method, size_t size) : content(Content(size)) {
    owned = CreateStorageMethods();
    for (auto& m : owned) methods.push_back(m.get());
    auto* stream = new CMemoryPackFile;
    stream->CreateFile("bench.kap");
    const Bytes record(36, 0);
    stream->Write(record.data(), 36);
    pack.AttachFile(stream, &methods);
    pack.Create();
    pack.AddFileData("entry", content.data(), static_cast<uint32_t>(size), FindCompress(methods, method, 0),
                     0, false);
    entry = pack.FindEntry("entry");
  }
  CCompress& Method() { return *FindCompress(methods, entry->CompressMode, 0); }

  Bytes content;
  std::vector<std::unique_ptr<CCompress>> owned;
  CCompressList methods;
  CNormalPack pack;
  FileInfo* entry = nullptr;
};

void BM_Method(benchmark::State& state, uint32_t method, int64_t size) {
  OneEntryPack one(method, static_cast<size_t>(size));
  if (one.entry == nullptr) {
    state.SkipWithError("the entry could not be stored");
    return;
  }
  Bytes out(one.content.size());
  for (auto _ : state) {
    if (!one.Method().ReadEntry(one.pack, out.data(), *one.entry)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// The raw codec on the entry's stored bytes already in memory; a memcpy for method 1. Codecs 4 to
// 6 decipher their input in place, so they decode a fresh copy each time, as a method does.
void BM_Raw(benchmark::State& state, uint32_t id, int64_t size) {
  const Bytes content = Content(static_cast<size_t>(size));
  const std::unique_ptr<CArithmetic> codec = CreateCodec(id);
  Bytes coded = content;
  if (codec != nullptr) {
    coded.resize(codec->OutputBound(static_cast<uint32_t>(content.size())));
    auto n = static_cast<uint32_t>(coded.size());
    codec->Encode(content.data(), static_cast<uint32_t>(content.size()), coded.data(), n);
    coded.resize(n);
  }
  const bool destructive = id >= 4 && id <= 6;
  Bytes input = coded;
  Bytes out(content.size());
  for (auto _ : state) {
    if (codec == nullptr) {
      std::memcpy(out.data(), coded.data(), coded.size());
    } else {
      if (destructive) std::memcpy(input.data(), coded.data(), coded.size());
      auto n = static_cast<uint32_t>(out.size());
      if (!codec->Decode(input.data(), static_cast<uint32_t>(input.size()), out.data(), n)) {
        state.SkipWithError("decode failed");
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

}  // namespace

int main(int argc, char** argv) {
  // Each method read runs right beside its raw counterpart, so that both see the same machine.
  for (uint32_t method = 1; method <= 7; ++method) {
    for (int64_t size : {4 << 10, 64 << 10, 1 << 20}) {
      const std::string args = std::to_string(method) + "/" + std::to_string(size);
      benchmark::RegisterBenchmark(("BM_Method/" + args).c_str(), BM_Method, method, size);
      benchmark::RegisterBenchmark(("BM_Raw/" + args).c_str(), BM_Raw, method, size);
    }
  }
  return bench::RunAndCompare(argc, argv,
                              {{"BM_Raw/", "BM_Method/", "raw codec time / method read time (method/size)"}});
}
