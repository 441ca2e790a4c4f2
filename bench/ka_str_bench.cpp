// KaStr against std::string: building a text by appending pieces, for a short text that stays in
// KaStr's inline buffer and a long one that grows through the block allocator. After the runs the
// program prints the time of KaStr divided by that of std::string for each text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_ratio.h"
#include "ka_str.h"

namespace {

struct Workload {
  const char* piece;
  int pieces;
};
// 3 x 5 = 15 characters: inline in KaStr, within std::string's small buffer too.
const Workload kShort = {"abcde", 3};
// 100 x 24 = 2400 characters: several growths of the heap buffer.
const Workload kLong = {"a piece of a long text, ", 100};

void KaStrAppend(benchmark::State& state, Workload work) {
  for (auto _ : state) {
    ka_base::KaStr s;
    for (int i = 0; i < work.pieces; ++i) s.Append(work.piece);
    benchmark::DoNotOptimize(s.c_str());
  }
}

void StdStringAppend(benchmark::State& state, Workload work) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < work.pieces; ++i) s.append(work.piece);
    benchmark::DoNotOptimize(s.data());
  }
}

BENCHMARK_CAPTURE(KaStrAppend, short, kShort);
BENCHMARK_CAPTURE(StdStringAppend, short, kShort);
BENCHMARK_CAPTURE(KaStrAppend, long, kLong);
BENCHMARK_CAPTURE(StdStringAppend, long, kLong);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndCompare(argc, argv, {{"KaStrAppend/", "StdStringAppend/", "KaStr / std::string append time"}});
}
