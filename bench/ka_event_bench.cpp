// Events posted and serviced per second: a batch of events posted to the broadcaster (one function
// listener) or to an object's class handler, then delivered by one ServiceEvents call. The
// argument of the benchmark is the batch size; items per second counts events.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ka_event.h"
#include "ka_event_broadcast.h"
#include "ka_object.h"
#include "ka_time.h"

namespace ka_base {
namespace {

KaEventDef s_evBench("Bench.Event", "dd");
KaEventDef s_evBenchText("Bench.Text", "dS");

uint64_t g_sum = 0;
void Listener(const uintptr_t* args) { g_sum += args[0] + args[1]; }

class BenchTarget : public KaObject {
  KA_OBJECT_DECLARE(BenchTarget)
 public:
  void OnEvent(const uintptr_t* args) { g_sum += args[0]; }
};

const KaEventHandlerEntry kBenchHandlers[] = {
    {&s_evBench, kaObjectHandler(&BenchTarget::OnEvent)},
    {nullptr, nullptr},
};

}  // namespace

KA_OBJECT_IMPLEMENT(BenchTarget, KaObject, kBenchHandlers, nullptr)

namespace {

// The event system, the class tables and a broadcaster with one listener per event, for the
// lifetime of one benchmark run.
class EventSystem {
 public:
  EventSystem() {
    kaEventStartup();
    KaClassType::InitAll(nullptr, nullptr);
    broadcast.Init();
    broadcast.ConnectFunction(&s_evBench, &Listener);
    broadcast.ConnectFunction(&s_evBenchText, &Listener);
  }
  ~EventSystem() {
    broadcast.Shutdown();
    KaClassType::ShutdownAll();
    kaEventShutdown();
  }

  KaEventBroadcastImp broadcast;
};

// Posts batch events with post(i), moves the clock on by a second and services them, once per
// iteration.
template <class PostOne>
void PostBatchesAndService(benchmark::State& state, PostOne post) {
  const int batch = static_cast<int>(state.range(0));
  g_wallClock = {1, 0};
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) post(i);
    g_wallClock.seconds += 1;
    KaEvent::ServiceEvents();
  }
  benchmark::DoNotOptimize(g_sum);
  state.SetItemsProcessed(state.iterations() * batch);
}

void BroadcastPostAndService(benchmark::State& state) {
  EventSystem events;
  PostBatchesAndService(
      state, [&](int i) { events.broadcast.Post(&s_evBench, 0, 2, KaArg::Int(i), KaArg::Int(1)); });
}

void BroadcastPostTextAndService(benchmark::State& state) {
  EventSystem events;
  const char* text = "a text that does not fit the inline buffer of a string";
  PostBatchesAndService(
      state, [&](int i) { events.broadcast.Post(&s_evBenchText, 0, 2, KaArg::Int(i), KaArg::Text(text)); });
}

void ObjectPostAndService(benchmark::State& state) {
  EventSystem events;
  BenchTarget target;
  PostBatchesAndService(state,
                        [&](int i) { target.PostEvent(&s_evBench, 0, 2, KaArg::Int(i), KaArg::Int(1)); });
}

// Mixed delays, so that each post has to find its place in the queue.
void DelayedPostAndService(benchmark::State& state) {
  EventSystem events;
  PostBatchesAndService(state, [&](int i) {
    events.broadcast.Post(&s_evBench, static_cast<uint32_t>((i * 7919) % 997), 2, KaArg::Int(i),
                          KaArg::Int(1));
  });
}

BENCHMARK(BroadcastPostAndService)->Arg(1)->Arg(64)->Arg(1024);
BENCHMARK(BroadcastPostTextAndService)->Arg(64);
BENCHMARK(ObjectPostAndService)->Arg(64)->Arg(1024);
BENCHMARK(DelayedPostAndService)->Arg(64)->Arg(1024);

}  // namespace
}  // namespace ka_base

BENCHMARK_MAIN();
