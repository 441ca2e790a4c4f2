/*
 * Runs real threads against the thread functions, the event and the critical section. In the
 * thread tests a Probe on the test's stack is shared with the new thread: handleStored lets the
 * thread go on, and its results are read only after a join or a wait on done. The fields are
 * plain, so that order is what makes reading them valid.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace {

struct Probe {
  platform::ThreadHandle* handle = nullptr;
  platform::Event handleStored;
  platform::Event done;
  bool ranOnItsOwnThread = false;
  int value = 0;
};

void RecordAndFinish(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  // The thread may run before StartThread's result has been stored in the probe; waiting here
  // ensures that the handle is set before it is read.
  probe->handleStored.Wait(platform::Event::kInfinite);
  probe->ranOnItsOwnThread = platform::IsCurrentThread(probe->handle);
  probe->value = 42;
}

TEST(Thread, RunsTheEntryAndJoinWaitsForItsEnd) {
  Probe probe;
  probe.handle = platform::StartThread(&RecordAndFinish, &probe);
  ASSERT_NE(probe.handle, nullptr);
  EXPECT_FALSE(platform::IsCurrentThread(probe.handle));
  probe.handleStored.Signal();
  platform::JoinThread(probe.handle);
  // Everything the thread wrote is visible once the join returned.
  EXPECT_TRUE(probe.ranOnItsOwnThread);
  EXPECT_EQ(probe.value, 42);
}

void FinishAfterRelease(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  probe->handleStored.Wait(platform::Event::kInfinite);
  probe->value = 7;
  probe->done.Signal();
}

TEST(Thread, ADetachedThreadRunsOn) {
  Probe probe;
  platform::ThreadHandle* handle = platform::StartThread(&FinishAfterRelease, &probe);
  ASSERT_NE(handle, nullptr);
  platform::DetachThread(handle);
  probe.handleStored.Signal();
  // After the detach no join is possible, so this wait is what keeps the probe alive until the
  // thread has written its value.
  probe.done.Wait(platform::Event::kInfinite);
  EXPECT_EQ(probe.value, 7);
}

TEST(Event, LetsOneWaitThroughPerSignal) {
  platform::Event event;
  EXPECT_FALSE(event.Wait(0));
  event.Signal();
  event.Signal();  // signals do not add up
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(5));
}

TEST(Event, ResetDropsAPendingSignal) {
  platform::Event event;
  event.Signal();
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ReleasesAWaiterOnAnotherThread) {
  platform::Event request, reply;
  std::thread peer([&] {
    ASSERT_TRUE(request.Wait(platform::Event::kInfinite));
    reply.Signal();
  });
  // The signal may come before the peer starts to wait; the event keeps it pending, so the order
  // does not matter.
  request.Signal();
  EXPECT_TRUE(reply.Wait(platform::Event::kInfinite));
  peer.join();
}

TEST(CriticalSection, IsReentrantForItsHolderOnly) {
  platform::CriticalSection section;
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  bool otherGotIt = true;
  // Joining at once means the result is written before it is read.
  std::thread([&] { otherGotIt = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
  // Entered twice, so this first leave only brings the count from 2 to 1.
  section.Leave();
  std::thread([&] { otherGotIt = section.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);  // still held once
  section.Leave();
  std::thread([&] {
    otherGotIt = section.TryEnter();
    // The lock belongs to the thread that entered it, so it has to be left here, before that
    // thread ends.
    if (otherGotIt) section.Leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSection, KeepsTwoThreadsOutOfEachOther) {
  platform::CriticalSection section;
  long counter = 0;  // guarded by the section alone: a lost update shows a broken lock
  auto work = [&] {
    for (int i = 0; i < 100000; ++i) {
      platform::CriticalSectionGuard guard(section);
      // The nested guard tests reentry while another thread competes; the section becomes free
      // only when both guards are gone.
      platform::CriticalSectionGuard again(section);
      counter = counter + 1;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 200000);
}

}  // namespace
