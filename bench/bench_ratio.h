// Runs a benchmark program and then compares pairs of benchmarks: for every benchmark named
// "<ours><rest>" that has a counterpart "<reference><rest>", it prints our time divided by the
// reference's time (below 1 means we are faster). Each pair of prefixes is one comparison.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Comparison {
  const char* ours;       // name prefix of our benchmarks, e.g. "BM_Ka/"
  const char* reference;  // name prefix of the reference, e.g. "BM_Malloc/"
  const char* label;      // printed in front of each ratio, e.g. "kaMemAlloc / malloc"
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Comparison> comparisons)
      : ConsoleReporter(OO_Tabular), m_comparisons(std::move(comparisons)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    for (const Comparison& c : m_comparisons) {
      const std::string ours = c.ours;
      for (const auto& [name, time] : m_times) {
        if (name.compare(0, ours.size(), ours) != 0) continue;
        const std::string rest = name.substr(ours.size());
        const auto other = m_times.find(c.reference + rest);
        if (other == m_times.end() || other->second <= 0) continue;
        std::printf("%s, %s: %.2f\n", c.label, rest.c_str(), time / other->second);
      }
    }
  }

 private:
  std::vector<Comparison> m_comparisons;
  std::map<std::string, double> m_times;
};

// The body of main() for a program whose benchmarks are compared in pairs.
inline int RunAndCompare(int argc, char** argv, std::vector<Comparison> comparisons) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(comparisons));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
