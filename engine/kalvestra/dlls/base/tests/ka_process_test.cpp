/*
 * Runs process lists tick by tick with a process that writes its attach, detach, update and
 * destruction into a log, so that a test can compare the exact order of events. Tests usually
 * attach processes, drop their own references so that the list decides when a process is freed,
 * clear the log of set-up lines and then tick. The cases centre on changes made to the list while
 * it is being walked: successors added, duplicate entries removed, and a neighbour detached from
 * inside an update.
 */
#include "ka_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ka_base {
namespace {

using Log = std::vector<std::string>;

// A process that writes what happens to it into a shared log.
class Recorder : public KaProcess {
 public:
  // The log is held by reference and the destructor still writes to it, so a test must declare its
  // Log before the list and the pointers, which are then destroyed first.
  Recorder(const char* name, Log& log) : m_name(name), m_log(log) {}
  ~Recorder() override { m_log.push_back(m_name + " freed"); }

  void SetAttached(bool attached) override {
    KaProcess::SetAttached(attached);
    m_log.push_back(m_name + (attached ? " attached" : " detached"));
  }
  void OnUpdate(uint32_t milliseconds) override {
    m_log.push_back(m_name + " update " + std::to_string(milliseconds));
    if (m_onUpdate) m_onUpdate();
  }

  // Runs after the update line is logged, so whatever it causes appears behind that line.
  std::function<void()> m_onUpdate;

 private:
  std::string m_name;
  Log& m_log;
};

// The raw pointer owns nothing: it gives access to the Recorder after the SmartPtr has been handed
// over, and is valid only while something else still holds the process.
SmartPtr<KaProcess> Make(const char* name, Log& log, Recorder** raw = nullptr) {
  auto* process = new Recorder(name, log);
  if (raw) *raw = process;
  return SmartPtr<KaProcess>(process);
}

// The successor is attached before the dying process is detached, and it joins at the end of the
// list. With the dying process first, "other" is therefore updated before "next", yet "next" still
// gets its update in this tick.
TEST(KaProcessList, ADyingProcessIsFollowedByItsSuccessorInTheSameTick) {
  // The dying process both before another one and at the very end of the list.
  for (bool dyingLast : {false, true}) {
    SCOPED_TRACE(dyingLast ? "dying last" : "dying first");
    Log log;
    KaProcessList list;
    SmartPtr<KaProcess> other = Make("other", log);
    SmartPtr<KaProcess> dying = Make("dying", log);
    Recorder* successor = nullptr;
    dying->SetNext(Make("next", log, &successor));
    if (dyingLast) list.Attach(other);
    list.Attach(dying);
    if (!dyingLast) list.Attach(other);
    dying->Kill();
    // With this reference still held, "dying freed" would not be logged during the tick.
    dying.reset();  // the list holds it alone now
    log.clear();

    list.Tick(16);
    Log expected =
        dyingLast
            ? Log{"other update 16", "next attached", "dying detached", "dying freed", "next update 16"}
            : Log{"next attached", "dying detached", "dying freed", "other update 16", "next update 16"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(successor->IsAttached());
    EXPECT_EQ(list.Num(), 2);
  }
}

// Each dead process attaches its successor before it leaves, so "second" is attached although it
// is already dead and is then replaced by "third" in the same tick. After the resets the list
// holds "first", which alone keeps "second" alive through its next link.
TEST(KaProcessList, AChainOfDeadProcessesIsWalkedToItsLiveEnd) {
  Log log;
  KaProcessList list;
  SmartPtr<KaProcess> first = Make("first", log);
  SmartPtr<KaProcess> second = Make("second", log);
  second->SetNext(Make("third", log));
  first->SetNext(second);
  first->Kill();
  second->Kill();
  list.Attach(first);
  first.reset();
  second.reset();
  log.clear();

  list.Tick(5);
  EXPECT_EQ(log, (Log{"second attached", "first detached", "first freed", "third attached", "second detached",
                      "second freed", "third update 5"}));
  EXPECT_EQ(list.Num(), 1);
}

TEST(KaProcessList, OnlyActiveUnpausedProcessesAreUpdated) {
  struct Case {
    bool active;
    bool paused;
    bool updated;
  };
  for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false},
                        Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "active " << c.active << ", paused " << c.paused);
    Log log;
    KaProcessList list;
    Recorder* raw = nullptr;
    list.Attach(Make("p", log, &raw));
    raw->SetActive(c.active);
    raw->SetPaused(c.paused);
    log.clear();
    list.Tick(1);
    // An empty log also shows that a skipped process stays in the list, since a detach would have
    // left a line.
    EXPECT_EQ(log, c.updated ? Log{"p update 1"} : Log{});
  }
}

TEST(KaProcessList, AProcessListedTwiceIsUpdatedTwiceAndLeavesAtOnce) {
  Log log;
  KaProcessList list;
  Recorder* raw = nullptr;
  SmartPtr<KaProcess> twice = Make("twice", log, &raw);
  list.Attach(twice);
  list.Attach(twice);
  // From here the two list entries hold the only references.
  twice.reset();
  log.clear();

  list.Tick(2);
  EXPECT_EQ(log, (Log{"twice update 2", "twice update 2"}));
  log.clear();
  // Dead: the first entry's detach removes both and frees the process; the walk must not come
  // back to the second entry (the sanitizer build sees any touch after free).
  raw->Kill();
  list.Tick(2);
  EXPECT_EQ(log, (Log{"twice detached", "twice freed"}));
  EXPECT_TRUE(list.IsEmpty());
}

TEST(KaProcessList, AnUpdateMayDetachTheProcessAfterIt) {
  Log log;
  KaProcessList list;
  Recorder* first = nullptr;
  list.Attach(Make("first", log, &first));
  SmartPtr<KaProcess> second = Make("second", log);
  list.Attach(second);
  list.Attach(Make("third", log));
  // The lambda owns a reference to "second", so Detach alone does not free it; the reset does, in
  // the middle of the walk. It must be mutable because the reset changes the captured copy.
  first->m_onUpdate = [&list, target = second]() mutable {
    list.Detach(target);
    target.reset();  // the last reference: the process goes before the walk reaches its entry
  };
  second.reset();
  log.clear();

  list.Tick(3);
  EXPECT_EQ(log, (Log{"first update 3", "second detached", "second freed", "third update 3"}));
}

TEST(KaProcessList, AbortAllDetachesEverything) {
  Log log;
  KaProcessList list;
  list.AbortAll();  // an empty list: nothing happens
  EXPECT_TRUE(list.IsEmpty());

  SmartPtr<KaProcess> twice = Make("twice", log);
  list.Attach(twice);
  list.Attach(Make("other", log));
  list.Attach(twice);
  twice.reset();
  log.clear();
  list.AbortAll();
  // The process listed twice is detached once, and both its entries are gone before "other" is
  // reached.
  EXPECT_EQ(log, (Log{"twice detached", "twice freed", "other detached", "other freed"}));
  EXPECT_TRUE(list.IsEmpty());
}

// An empty pointer must not become an entry, or the tick below would have a null process to
// update.
TEST(KaProcessList, EmptyPointersAreIgnored) {
  KaProcessList list;
  list.Attach(SmartPtr<KaProcess>());
  list.Detach(SmartPtr<KaProcess>());
  EXPECT_TRUE(list.IsEmpty());
  list.Tick(1);
}

}  // namespace
}  // namespace ka_base
