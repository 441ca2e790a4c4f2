// The cost of a log line: formatting the message, building the record and laying it out, and the
// cost of a message the level turns away.
#include <benchmark/benchmark.h>

#include "ka_log.h"
#include "ka_log_layout.h"
#include "ka_log_output.h"

namespace ka_base {
namespace {

// Lays every record out and throws the line away, so only the logging itself is measured.
class DiscardOutput : public KaLogOutput {
 public:
  explicit DiscardOutput(const char* pattern) : KaLogOutput("discard") { SetPattern(pattern); }

 protected:
  void WriteRecord(const KaLogRecord& record) override {
    char line[kLineSize];
    benchmark::DoNotOptimize(FormatRecord(record, line, sizeof line));
  }
};

void BM_LogThroughChildToRoot(benchmark::State& state) {
  SmartPtr<KaLog> root = CreateLog("root");
  root->AddOutput(SmartPtr<KaLogOutput>(new DiscardOutput("[%t %p] %m")));
  SmartPtr<KaLog> base = root->GetChild("Base");
  int i = 0;
  for (auto _ : state) {
    ++i;
    KaLog::Warn(base.Get(), "connection %d closed after %d bytes\n", i, i * 3);
  }
}
BENCHMARK(BM_LogThroughChildToRoot);

void BM_MessageBelowTheLevel(benchmark::State& state) {
  SmartPtr<KaLog> root = CreateLog("root");
  root->AddOutput(SmartPtr<KaLogOutput>(new DiscardOutput("[%t %p] %m")));
  root->SetLevel(4);
  SmartPtr<KaLog> base = root->GetChild("Base");
  int i = 0;
  for (auto _ : state) KaLog::Debug(base.Get(), "tick %d\n", ++i);
}
BENCHMARK(BM_MessageBelowTheLevel);

void BM_LayoutBaseFormat(benchmark::State& state) {
  KaLogOutput::LayoutBase layout;
  KaLogRecord record{"Base", "a message of ordinary length for a log line\n", "test", 0, 4, 1710504000};
  char line[KaLogOutput::kLineSize];
  for (auto _ : state) benchmark::DoNotOptimize(layout.Format(record, line, sizeof line));
}
BENCHMARK(BM_LayoutBaseFormat);

}  // namespace
}  // namespace ka_base

BENCHMARK_MAIN();
