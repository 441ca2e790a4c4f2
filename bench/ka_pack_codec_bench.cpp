// Entry reads of each storage method against the raw codec on the same bytes. A method read goes
// through the pack (ReadEntry: find the stored bytes, copy them out of the pack's stream under the
// stored-byte lock, undo the TEA head, decode into the caller's buffer); the raw read is the bare
// library call on the same stored bytes already in memory. Methods 1, 6 and 7 have no codec but a
// copy, so their reference is a plain memcpy of the entry.
//
// The ratios printed are raw time / method time: the method's speed as a share of the codec's
// (1.00 means no overhead at all).
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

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
    pack.AddFileData("entry", content.data(), static_cast<uint32_t>(size), FindCompress(methods, method, 0), 0, false);
    entry = pack.FindEntry("entry");
  }
  CCompress& Method() { return *FindCompress(methods, entry->CompressMode, 0); }

  Bytes content;
  std::vector<std::unique_ptr<CCompress>> owned;
  CCompressList methods;
  CNormalPack pack;
  FileInfo* entry = nullptr;
};

void BM_Method(benchmark::State& state) {
  OneEntryPack one(static_cast<uint32_t>(state.range(0)), static_cast<size_t>(state.range(1)));
  if (one.entry == nullptr) {
    state.SkipWithError("the entry could not be stored");
    return;
  }
  Bytes out(one.content.size());
  for (auto _ : state) {
    if (!one.Method().ReadEntry(one.pack, out.data(), *one.entry)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(1));
}

// The raw codec: the library's decoder (or a copy) on the entry's plain stored form.
void BM_Raw(benchmark::State& state) {
  const auto method = static_cast<uint32_t>(state.range(0));
  const Bytes content = Content(static_cast<size_t>(state.range(1)));
  Bytes coded;
  if (method == 2 || method == 4) {
    lzo_init();
    coded.resize(content.size() + content.size() / 16 + 67);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint n = 0;
    lzo1x_1_compress(content.data(), content.size(), coded.data(), &n, work.data());
    coded.resize(n);
  } else if (method == 3 || method == 5) {
    coded.resize(compressBound(content.size()));
    uLongf n = coded.size();
    compress(coded.data(), &n, content.data(), content.size());
    coded.resize(n);
  } else {
    coded = content;
  }
  Bytes out(content.size());
  for (auto _ : state) {
    if (method == 2 || method == 4) {
      lzo_uint n = out.size();
      lzo1x_decompress_safe(coded.data(), coded.size(), out.data(), &n, nullptr);
    } else if (method == 3 || method == 5) {
      uLongf n = out.size();
      uncompress(out.data(), &n, coded.data(), coded.size());
    } else {
      std::memcpy(out.data(), coded.data(), coded.size());
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(1));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int method = 1; method <= 7; ++method)
    for (int size : {4 << 10, 64 << 10, 1 << 20}) b->Args({method, size});
}

BENCHMARK(BM_Method)->Apply(Sizes);
BENCHMARK(BM_Raw)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndCompare(
      argc, argv, {{"BM_Raw/", "BM_Method/", "raw codec time / method read time (method/size)"}});
}
