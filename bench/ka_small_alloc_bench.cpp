// The small-block allocators against malloc/free, each on the pattern it serves: string buffers
// (sizes in 32-byte steps, fitted with Resize, many alive at once) for KaDynamicBlockAlloc, small
// records for KaNanoMemAllocator and fixed-size nodes for KaBlockPool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "ka_block_pool.h"
#include "ka_dynamic_block_alloc.h"
#include "ka_nano_alloc.h"

namespace {

using ka_base::KaBlockPool;
using ka_base::KaDynamicBlockAlloc;
using ka_base::KaNanoMemAllocator;

constexpr size_t kLive = 4096;

// Keeps kLive objects alive and replaces them in turn: each step gives back the object of a slot
// and takes a new one for it. take(step) answers an object, give(object, slot) releases one.
template <class T, class Take, class Give>
void Churn(benchmark::State& state, Take take, Give give) {
  std::vector<T> live(kLive, nullptr);
  size_t step = 0;
  for (auto _ : state) {
    T& object = live[step % kLive];
    if (object != nullptr) give(object, step % kLive);
    object = take(step);
    benchmark::DoNotOptimize(object);
    ++step;
  }
  for (size_t slot = 0; slot < kLive; ++slot) {
    if (live[slot] != nullptr) give(live[slot], slot);
  }
}

// Sizes the way strings ask: 32 to 1024 bytes in 32-byte steps, the same for every run.
int StringSize(size_t step) {
  static const std::vector<int> sizes = [] {
    std::mt19937 random(7);
    std::vector<int> drawn(kLive * 4);
    for (int& size : drawn) size = 32 * (1 + static_cast<int>(random() % 32));
    return drawn;
  }();
  return sizes[step % sizes.size()];
}

// Small records of 8 to 64 bytes; a slot always holds the same size.
uint32_t RecordSize(size_t slot) { return 8 + static_cast<uint32_t>(slot % 8) * 8; }

struct Node {
  void* links[4];
};

void DynamicBlocks(benchmark::State& state) {
  KaDynamicBlockAlloc alloc;
  Churn<KaDynamicBlockAlloc::Block*>(
      state,
      [&alloc](size_t step) {
        const int size = StringSize(step);
        return alloc.Resize(alloc.Alloc(size), size);
      },
      [&alloc](KaDynamicBlockAlloc::Block* block, size_t) { alloc.Free(block); });
}

void MallocStrings(benchmark::State& state) {
  Churn<void*>(
      state, [](size_t step) { return std::malloc(static_cast<size_t>(StringSize(step))); },
      [](void* p, size_t) { std::free(p); });
}

void NanoRecords(benchmark::State& state) {
  KaNanoMemAllocator nano;
  Churn<void*>(
      state, [&nano](size_t step) { return nano.Alloc(RecordSize(step % kLive)); },
      [&nano](void* p, size_t slot) { nano.Free(p, RecordSize(slot)); });
}

void MallocRecords(benchmark::State& state) {
  Churn<void*>(
      state, [](size_t step) { return std::malloc(RecordSize(step % kLive)); },
      [](void* p, size_t) { std::free(p); });
}

void PoolNodes(benchmark::State& state) {
  KaBlockPool<Node, 128> pool;
  Churn<Node*>(
      state, [&pool](size_t) { return pool.Alloc(); }, [&pool](Node* node, size_t) { pool.Free(node); });
}

void MallocNodes(benchmark::State& state) {
  Churn<void*>(
      state, [](size_t) { return std::malloc(sizeof(Node)); }, [](void* p, size_t) { std::free(p); });
}

BENCHMARK(DynamicBlocks);
BENCHMARK(MallocStrings);
BENCHMARK(NanoRecords);
BENCHMARK(MallocRecords);
BENCHMARK(PoolNodes);
BENCHMARK(MallocNodes);

}  // namespace

BENCHMARK_MAIN();
