// Thread and process-list costs: a full start, cooperative stop and join of a KaThread whose Run
// waits for the stop (items = threads), and one tick of a process list of 16 to 4096 live
// processes (items = process updates).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ka_process.h"
#include "ka_thread.h"
#include "platform/event.h"

namespace {

class Waiter : public ka_base::KaThread {
 public:
  ~Waiter() override { Stop(0); }

 protected:
  int Run() override {
    while (!WaitForStop(platform::Event::kInfinite)) {
    }
    return 0;
  }
};

void StartAndStop(benchmark::State& state) {
  Waiter thread;
  for (auto _ : state) {
    benchmark::DoNotOptimize(thread.Start());
    thread.Stop(0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StartAndStop);

class Counter : public ka_base::KaProcess {
 public:
  void OnUpdate(uint32_t milliseconds) override { m_total += milliseconds; }
  uint64_t m_total = 0;
};

void TickProcesses(benchmark::State& state) {
  ka_base::KaProcessList list;
  for (int64_t i = 0; i < state.range(0); ++i)
    list.Attach(ka_base::SmartPtr<ka_base::KaProcess>(new Counter));
  for (auto _ : state) list.Tick(16);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TickProcesses)->RangeMultiplier(16)->Range(16, 4096);

}  // namespace

BENCHMARK_MAIN();
