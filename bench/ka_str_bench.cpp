// KaStr against std::string: building a text by appending pieces, for a short text that stays in
// KaStr's inline buffer and a long one that grows through the block allocator. After the runs the
// program prints the time of KaStr divided by that of std::string for each text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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

// The console output, plus each run's time kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* text : {"short", "long"}) {
    auto ka = reporter.times.find(std::string("KaStrAppend/") + text);
    auto std = reporter.times.find(std::string("StdStringAppend/") + text);
    if (ka == reporter.times.end() || std == reporter.times.end() || std->second <= 0) continue;
    printf("KaStr / std::string append, %s text: %.2f\n", text, ka->second / std->second);
  }
  benchmark::Shutdown();
  return 0;
}
