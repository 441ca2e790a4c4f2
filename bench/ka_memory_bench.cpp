// The memory API against the C run-time heap: batches of requests of one size mix, allocated and
// then released in an interleaved order, on one thread and on two threads at once. After the
// usual table the program prints, for every case, the time of kaMemAlloc/kaMemFree divided by the
// time of malloc/free (below 1 means the engine heap is faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "ka_memory.h"

namespace {

enum SizeMix { kSmall, kMedium, kLarge, kMixed };

// 4096 request sizes of a mix, the same sequence on every run.
std::vector<uint32_t> MakeSizes(SizeMix mix) {
  std::vector<uint32_t> sizes(4096);
  uint32_t seed = 2024u + static_cast<uint32_t>(mix);
  for (uint32_t& size : sizes) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = seed >> 8;
    const uint32_t small = 8 + r % 185;  // stays small with the debug header
    const uint32_t medium = 300 + r % 30000;
    const uint32_t large = 40000 + r % 200000;
    switch (mix) {
      case kSmall:
        size = small;
        break;
      case kMedium:
        size = medium;
        break;
      case kLarge:
        size = large;
        break;
      case kMixed:
        size = r % 100 < 75 ? small : r % 100 < 97 ? medium : large;
        break;
    }
  }
  return sizes;
}

const std::vector<uint32_t>& Sizes(SizeMix mix) {
  static const std::vector<uint32_t> tables[] = {MakeSizes(kSmall), MakeSizes(kMedium), MakeSizes(kLarge),
                                                 MakeSizes(kMixed)};
  return tables[mix];
}

constexpr int kBatch = 64;

template <class Allocate, class Release>
void Churn(benchmark::State& state, SizeMix mix, Allocate allocate, Release release) {
  const std::vector<uint32_t>& sizes = Sizes(mix);
  void* blocks[kBatch];
  size_t next = static_cast<size_t>(state.thread_index()) * 977;
  for (auto _ : state) {
    for (void*& block : blocks) {
      block = allocate(sizes[next++ % sizes.size()]);
      benchmark::DoNotOptimize(block);
    }
    // Every other block first, then the rest, so releases do not simply undo the last request.
    for (int i = 0; i < kBatch; i += 2) release(blocks[i]);
    for (int i = 1; i < kBatch; i += 2) release(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Ka(benchmark::State& state, SizeMix mix) {
  Churn(
      state, mix, [](uint32_t size) { return KA_MALLOC(size); }, [](void* p) { KA_FREE(p); });
}

void BM_Malloc(benchmark::State& state, SizeMix mix) {
  Churn(
      state, mix, [](uint32_t size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

#define KA_MEMORY_CASES(function)                                                      \
  BENCHMARK_CAPTURE(function, small, kSmall)->Threads(1)->Threads(2)->UseRealTime();   \
  BENCHMARK_CAPTURE(function, medium, kMedium)->Threads(1)->Threads(2)->UseRealTime(); \
  BENCHMARK_CAPTURE(function, large, kLarge)->Threads(1)->Threads(2)->UseRealTime();   \
  BENCHMARK_CAPTURE(function, mixed, kMixed)->Threads(1)->Threads(2)->UseRealTime()

KA_MEMORY_CASES(BM_Ka);
KA_MEMORY_CASES(BM_Malloc);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndCompare(argc, argv, {{"BM_Ka/", "BM_Malloc/", "kaMemAlloc+kaMemFree / malloc+free time"}});
}
