#include "ka_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/sleep.h"
#include "platform/thread_id.h"

namespace ka_base {
namespace {

// What a worker did, kept outside the worker so it can be read after the worker is gone.
struct Trace {
  std::atomic<int> initCalls{0};
  std::atomic<int> runCalls{0};
  std::atomic<int> exitCalls{0};
  std::atomic<int> exitCode{-1};
  std::atomic<uint32_t> exitThread{0};
  std::atomic<int> wakeups{0};
  std::atomic<bool> runningAfterOwnStop{false};
  platform::Event woken;        // the worker came out of a wait without a stop
  platform::Event exitEntered;  // the worker is inside OnExitThread
  platform::Event exitGate;     // lets OnExitThread return, when the worker waits for it
  platform::Event destroyed;
};

enum class Work {
  ReturnSeven,   // Run answers 7 at once
  UntilStopped,  // Run waits in WaitForStop until a stop, counting the wakeups
  StopsItself,   // Run calls Stop(9) on itself and goes on to answer 1
};

class Worker : public KaThread {
 public:
  Worker(Trace& trace, Work work, int initResult = 0, bool holdExit = false)
      : m_trace(trace), m_work(work), m_initResult(initResult), m_holdExit(holdExit) {}
  // The worker's Run uses its members, so it stops the thread before they go.
  ~Worker() override {
    Stop(0);
    m_trace.destroyed.Signal();
  }

  using KaThread::IsStopRequested;

 protected:
  int OnInitThread() override {
    ++m_trace.initCalls;
    return m_initResult;
  }
  int Run() override {
    ++m_trace.runCalls;
    switch (m_work) {
      case Work::ReturnSeven:
        return 7;
      case Work::UntilStopped:
        while (!WaitForStop(platform::Event::kInfinite)) {
          ++m_trace.wakeups;
          m_trace.woken.Signal();
        }
        return 1;
      case Work::StopsItself:
        Stop(9);
        m_trace.runningAfterOwnStop = IsRunning() && IsStopRequested();
        return 1;
    }
    return 0;
  }
  int OnExitThread(int exitCode) override {
    m_trace.exitThread = platform::CurrentThreadId();
    m_trace.exitCode = exitCode;
    ++m_trace.exitCalls;
    m_trace.exitEntered.Signal();
    if (m_holdExit) m_trace.exitGate.Wait(platform::Event::kInfinite);
    return exitCode;
  }

 private:
  Trace& m_trace;
  Work m_work;
  int m_initResult;
  bool m_holdExit;
};

void ExpectAssertion(const std::function<void()>& action, const char* expression) {
  try {
    action();
    ADD_FAILURE() << "no assertion for " << expression;
  } catch (const char* report) {
    EXPECT_NE(std::strstr(report, expression), nullptr) << report;
  }
}

TEST(KaThread, RunsToItsEndOnItsOwnThread) {
  Trace trace;
  Worker worker(trace, Work::ReturnSeven, 0, /*holdExit=*/true);
  EXPECT_FALSE(worker.IsRunning());
  ASSERT_TRUE(worker.Start());
  // Run has already answered, but the thread is running until its OnExitThread is done.
  EXPECT_TRUE(worker.IsRunning());
  trace.exitEntered.Wait(platform::Event::kInfinite);
  EXPECT_TRUE(worker.IsRunning());
  trace.exitGate.Signal();
  worker.Stop(3);  // the thread ended by itself: only reaped
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(trace.exitCalls, 1);
  EXPECT_EQ(trace.exitCode, 7);
  EXPECT_EQ(trace.exitThread, worker.GetThreadId());
  EXPECT_NE(worker.GetThreadId(), platform::CurrentThreadId());
}

TEST(KaThread, StopEndsABlockedRunWithTheStopCode) {
  Trace trace;
  Worker worker(trace, Work::UntilStopped);
  ASSERT_TRUE(worker.Start());
  EXPECT_TRUE(worker.IsRunning());
  worker.Stop(5);
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(trace.exitCalls, 1);
  EXPECT_EQ(trace.exitCode, 5);
  // Never called on the stopping thread: the worker left by itself once asked.
  EXPECT_EQ(trace.exitThread, worker.GetThreadId());
  EXPECT_EQ(trace.wakeups, 0);
  worker.Stop(6);
  EXPECT_EQ(trace.exitCalls, 1);
}

TEST(KaThread, AThreadThatStopsItselfExitsOnce) {
  Trace trace;
  Worker worker(trace, Work::StopsItself);
  ASSERT_TRUE(worker.Start());
  trace.exitEntered.Wait(platform::Event::kInfinite);
  worker.Stop(0);
  EXPECT_TRUE(trace.runningAfterOwnStop);  // the stop takes effect when Run returns
  EXPECT_EQ(trace.exitCalls, 1);
  EXPECT_EQ(trace.exitCode, 9);
  EXPECT_FALSE(worker.IsRunning());
}

TEST(KaThread, AFailingInitEndsTheThreadStopped) {
  Trace trace;
  Worker worker(trace, Work::ReturnSeven, /*initResult=*/4);
  EXPECT_FALSE(worker.Start());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(trace.initCalls, 1);
  EXPECT_EQ(trace.runCalls, 0);
  EXPECT_EQ(trace.exitCalls, 0);
  worker.Stop(0);
  EXPECT_EQ(trace.exitCalls, 0);
}

TEST(KaThread, CanBeStartedAgainAfterItStopped) {
  Trace trace;
  Worker worker(trace, Work::UntilStopped);
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(worker.Start());
    EXPECT_FALSE(worker.IsStopRequested());  // an earlier stop does not carry over
    worker.Stop(round);
    EXPECT_EQ(trace.exitCalls, round);
    EXPECT_EQ(trace.exitCode, round);
  }
}

TEST(KaThread, DestroyingARunningThreadStopsItAndWaits) {
  Trace trace;
  auto* worker = new Worker(trace, Work::UntilStopped, 0, /*holdExit=*/true);
  ASSERT_TRUE(worker->Start());
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    delete worker;
    deleted = true;
  });
  // The destructor has asked for the stop, the thread has come to its OnExitThread and is held
  // there: the destructor must still be waiting for it.
  trace.exitEntered.Wait(platform::Event::kInfinite);
  EXPECT_FALSE(deleted);
  trace.exitGate.Signal();
  deleter.join();
  EXPECT_EQ(trace.exitCalls, 1);
  EXPECT_EQ(trace.exitCode, 0);
}

// Counts threads that have really gone: its destructor runs at the very end of a thread, after
// the thread's entry has returned, and lingers a little to widen the window it guards.
std::atomic<int> g_threadsGone{0};
struct ExitSentinel {
  ~ExitSentinel() {
    platform::SleepMs(2);
    ++g_threadsGone;
  }
};
thread_local ExitSentinel t_sentinel;

// Nothing of its own beyond a touch of the sentinel, so the base destructor alone is tested.
class Leaver : public KaThread {
 protected:
  int Run() override {
    (void)&t_sentinel;
    return 0;
  }
};

// Run answers at once; the base class does the rest.
class Quick : public KaThread {};

TEST(KaThread, AThreadThatEndsAtOnceStillReadsRunningRightAfterStart) {
  // Other threads keep every core busy, so the new thread often ends before its owner gets back
  // from Start. The owner must see it running all the same, and stopped once it is reaped.
  std::atomic<bool> busy{true};
  std::vector<std::thread> spinners;
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < cores; ++i)
    spinners.emplace_back([&] {
      while (busy.load(std::memory_order_relaxed)) {
      }
    });
  int seenStopped = 0;
  for (int round = 0; round < 2000; ++round) {
    Quick thread;
    ASSERT_TRUE(thread.Start());
    if (!thread.IsRunning()) ++seenStopped;
    thread.Stop(0);
    EXPECT_FALSE(thread.IsRunning());
  }
  busy = false;
  for (std::thread& spinner : spinners) spinner.join();
  EXPECT_EQ(seenStopped, 0);
}

TEST(KaThread, DestroyingAThreadThatIsStillLeavingWaitsForIt) {
  // Right after IsRunning turned false the thread is still on its way out; the object may only go
  // once the thread is gone.
  g_threadsGone = 0;
  for (int round = 1; round <= 20; ++round) {
    auto* thread = new Leaver;
    ASSERT_TRUE(thread->Start());
    while (thread->IsRunning()) platform::YieldThread();
    delete thread;
    ASSERT_EQ(g_threadsGone, round);
  }
}

TEST(KaThread, AutoDeleteFreesTheObjectWhenItsThreadEnds) {
  Trace trace;
  auto* worker = new Worker(trace, Work::ReturnSeven);
  worker->SetAutoDelete(true);
  ASSERT_TRUE(worker->Start());
  trace.destroyed.Wait(platform::Event::kInfinite);
  EXPECT_EQ(trace.exitCalls, 1);
}

TEST(KaThread, AFailedStartNeverDeletesTheObject) {
  Trace trace;
  Worker worker(trace, Work::ReturnSeven, /*initResult=*/1);
  worker.SetAutoDelete(true);
  EXPECT_FALSE(worker.Start());
  EXPECT_FALSE(trace.destroyed.Wait(0));
}

TEST(KaThread, SuspendPausesAtTheNextWaitUntilResumed) {
  Trace trace;
  Worker worker(trace, Work::UntilStopped);
  ASSERT_TRUE(worker.Start());
  worker.Suspend();
  EXPECT_FALSE(worker.IsRunning());
  ExpectAssertion([&] { worker.Start(); }, "!IsSuspended()");
  EXPECT_EQ(trace.wakeups, 0);  // woken by the suspend, it keeps waiting
  worker.Resume();
  EXPECT_TRUE(worker.IsRunning());
  // Resumed, it goes on. A wait may end early more than once (the resume's wake can still be
  // pending when the worker already came out of the pause), so the count is at least one.
  trace.woken.Wait(platform::Event::kInfinite);
  EXPECT_GE(trace.wakeups, 1);
  worker.Suspend();
  worker.Stop(8);  // a suspended thread is woken to end
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(trace.exitCode, 8);
}

TEST(KaThread, DestroyingASuspendedThreadStopsIt) {
  Trace trace;
  {
    Worker worker(trace, Work::UntilStopped);
    ASSERT_TRUE(worker.Start());
    worker.Suspend();
  }
  EXPECT_EQ(trace.exitCalls, 1);
}

TEST(KaThread, MisuseFailsItsAssertion) {
  Trace trace;
  Worker worker(trace, Work::UntilStopped);
  ExpectAssertion([&] { worker.Suspend(); }, "m_handle != 0");
  ExpectAssertion([&] { worker.Resume(); }, "m_handle != 0");
  ASSERT_TRUE(worker.Start());
  ExpectAssertion([&] { worker.Start(); }, "!IsRunning()");
  ExpectAssertion([&] { worker.Resume(); }, "m_state == SUSPEND");
  worker.Suspend();
  ExpectAssertion([&] { worker.Suspend(); }, "m_state == KaThread::RUNNING");
}

}  // namespace
}  // namespace ka_base
