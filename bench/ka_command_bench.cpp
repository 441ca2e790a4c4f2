// Console lines parsed and run per second: a short line, a line of several commands, one with
// braced arguments and one of 63 arguments, each run at once against a handler that does nothing.
// The rate shows as items_per_second (one item = one line).
#include <benchmark/benchmark.h>

#include <string>

#include "ka_command.h"
#include "ka_log.h"

namespace {

bool Ignore(const ka_base::KaCommandArgs& args, const ka_base::SmartPtr<ka_base::KaLog>&) {
  benchmark::DoNotOptimize(args.count);
  return true;
}

std::string ManyArguments() {
  std::string line = "echo";
  for (int i = 0; i < 63; ++i) line += " argument" + std::to_string(i);
  return line;
}

void ParseLine(benchmark::State& state, std::string line) {
  ka_base::KaCommandMgrInst mgr;
  mgr.Register("echo", Ignore, "echo", 0);
  ka_base::SmartPtr<ka_base::KaLog> output = ka_base::CreateLog("bench");
  for (auto _ : state) {
    benchmark::DoNotOptimize(mgr.ExecuteLine(line.c_str(), output, ka_base::KaCommandMgr::kRunNow));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(ParseLine, short, std::string("echo value"));
BENCHMARK_CAPTURE(ParseLine, four_commands, std::string("echo a b; echo c; echo d e f; echo g"));
BENCHMARK_CAPTURE(ParseLine, braces, std::string("echo {a b {c d}} {e;f} g"));
BENCHMARK_CAPTURE(ParseLine, arguments_63, ManyArguments());

}  // namespace

BENCHMARK_MAIN();
