/*
 * Exercises the logger tree by sending messages through the static writers or `Log` and comparing
 * the exact lines that recording outputs kept. The fixture builds a root with one child, "Base",
 * gives both an output, and pins the clock so that formatted times are predictable. A message
 * meets the level check first, then the outputs of its own logger, then those of each ancestor
 * until a logger refuses to pass it on. The tests without the fixture cover the engine-wide logger
 * pointer, the priority names and several threads writing to one shared output.
 */
#include "ka_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ka_log_imp.h"
#include "ka_log_recording_output.h"
#include "platform/clock.h"

namespace ka_base {
namespace {

using Lines = std::vector<std::string>;

// A constant time keeps the "%s" pattern testable: RecordTimeComesFromTheClock expects exactly
// this number as its text.
int64_t FixedSeconds() { return 1710504000; }

// A root with a child "Base", each with a recording output.
class LogTree : public ::testing::Test {
 protected:
  // The clock is static because only its address is installed, and it must stay valid until
  // TearDown takes it out again. It goes in before any logger exists, so no record is stamped with
  // real time.
  void SetUp() override {
    static const platform::TestClock clock{nullptr, FixedSeconds};
    platform::SetTestClock(&clock);
    root = CreateLog("root");
    base = root->GetChild("Base");
    rootOut = Attach(root, "rootOut", "%c:%m");
    baseOut = Attach(base, "baseOut", "%c:%m");
  }
  void TearDown() override { platform::SetTestClock(nullptr); }

  // Hands the new output to the logger and returns a plain pointer for looking at the kept lines.
  // That pointer owns nothing and is good only while the logger holds the output, so tests that
  // remove an output don't read it afterwards.
  RecordingOutput* Attach(SmartPtr<KaLog>& log, const char* name, const char* pattern) {
    RecordingOutput* output = new RecordingOutput(name, pattern);
    EXPECT_TRUE(log->AddOutput(SmartPtr<KaLogOutput>(output)));
    return output;
  }

  SmartPtr<KaLog> root;
  SmartPtr<KaLog> base;
  RecordingOutput* rootOut = nullptr;
  RecordingOutput* baseOut = nullptr;
};

// The child's message appears in both outputs, the root's own message only at the root, because
// records climb and never descend.
TEST_F(LogTree, MessagesGoToTheLoggerAndThenUpTheTree) {
  KaLog::Warn(base.Get(), "w%d", 1);
  KaLog::Error(root.Get(), "e");
  EXPECT_EQ(baseOut->lines, Lines({"Base:w1"}));
  EXPECT_EQ(rootOut->lines, Lines({"Base:w1", "root:e"}));  // the category stays the child's name
}

// A record passes when its priority number is not above the level. With the root at 4, Warn (4)
// and Error (3) pass, while Info (6) and Debug (7) are dropped even for Base, whose own level is
// 7.
TEST_F(LogTree, TheRootLevelDecidesForTheWholeTree) {
  root->SetLevel(4);
  base->SetLevel(7);  // has no effect while Base has a parent
  EXPECT_EQ(base->GetLevel(), 4);
  KaLog::Info(base.Get(), "info");
  KaLog::Debug(base.Get(), "debug");
  KaLog::Info(root.Get(), "info");
  KaLog::Warn(base.Get(), "warn");
  KaLog::Error(root.Get(), "error");
  EXPECT_EQ(baseOut->lines, Lines({"Base:warn"}));
  EXPECT_EQ(rootOut->lines, Lines({"Base:warn", "root:error"}));

  // Once unlinked, Base's own level counts again.
  EXPECT_TRUE(root->RemoveChild("Base"));
  // The 7 set while Base was linked had been stored, not discarded, so it shows up as soon as the
  // parent is gone.
  EXPECT_EQ(base->GetLevel(), 7);
  KaLog::Debug(base.Get(), "alone");
  EXPECT_EQ(baseOut->lines.back(), "Base:alone");
  EXPECT_EQ(rootOut->lines.size(), 2u);
}

// Error, Warn, Info and Debug carry 3, 4, 6 and 7. Level 2 therefore silences all four, and level
// 5 lets through no more than Error and Warn, since none of the writers uses 5.
TEST_F(LogTree, LevelTableOfTheFourWriters) {
  struct Case {
    int level;
    Lines expected;
  } cases[] = {{2, {}}, {3, {"E"}}, {5, {"E", "W"}}, {6, {"E", "W", "I"}}, {7, {"E", "W", "I", "D"}}};
  // A fresh logger and output for each case keep lines of an earlier level out of the comparison.
  for (const Case& c : cases) {
    SmartPtr<KaLog> log = CreateLog("l");
    RecordingOutput* out = new RecordingOutput("o");
    log->AddOutput(SmartPtr<KaLogOutput>(out));
    log->SetLevel(c.level);
    KaLog::Error(log.Get(), "E");
    KaLog::Warn(log.Get(), "W");
    KaLog::Info(log.Get(), "I");
    KaLog::Debug(log.Get(), "D");
    EXPECT_EQ(out->lines, c.expected) << "level " << c.level;
  }
}

TEST_F(LogTree, NullLoggerWritesNothing) {
  KaLog::Error(nullptr, "x");
  KaLog::Debug(nullptr, "x");
  EXPECT_TRUE(rootOut->lines.empty());
}

// The flag belongs to the logger that would pass the record on, not to the one where it started:
// Net's message reaches Base and ends there.
TEST_F(LogTree, ToParentFlagStopsTheClimb) {
  SmartPtr<KaLog> net = base->GetChild("Net");
  RecordingOutput* netOut = Attach(net, "netOut", "%c:%m");
  base->SetToParent(false);
  KaLog::Error(net.Get(), "a");  // Net passes on to Base; Base keeps it from the root
  EXPECT_EQ(netOut->lines, Lines({"Net:a"}));
  EXPECT_EQ(baseOut->lines, Lines({"Net:a"}));
  EXPECT_TRUE(rootOut->lines.empty());

  net->SetToParent(false);
  EXPECT_FALSE(net->GetToParent());
  KaLog::Error(net.Get(), "b");
  // Still the one line from "a": with its own flag off, Net no longer hands "b" even to Base.
  EXPECT_EQ(baseOut->lines.size(), 1u);
}

// The priority set on an output is a second limit besides the level. At 3 the root's output drops
// Warn (4) and keeps Error (3), and Base's output is not affected.
TEST_F(LogTree, AncestorMasksStillApply) {
  rootOut->SetPriority(3);
  KaLog::Warn(base.Get(), "w");
  KaLog::Error(base.Get(), "e");
  EXPECT_EQ(baseOut->lines, Lines({"Base:w", "Base:e"}));
  EXPECT_EQ(rootOut->lines, Lines({"Base:e"}));
}

// Asking for a known name gives back the same object, while a name differing only in case creates
// a second child. A mere prefix such as "Bas" matches nothing.
TEST_F(LogTree, GetChildAnswersTheSameLoggerAndNamesAreCaseSensitive) {
  SmartPtr<KaLog> again = root->GetChild("Base");
  EXPECT_EQ(again.Get(), base.Get());
  SmartPtr<KaLog> lower = root->GetChild("base");
  EXPECT_NE(lower.Get(), base.Get());
  EXPECT_TRUE(root->HasChild("Base"));
  EXPECT_TRUE(root->HasChild("base"));
  EXPECT_FALSE(root->HasChild("BASE"));
  EXPECT_FALSE(root->HasChild("Bas"));
  EXPECT_EQ(std::string(lower->GetName().c_str()), "base");
  EXPECT_EQ(lower->GetLevel(), 7);
  EXPECT_TRUE(lower->GetToParent());
}

// A logger has at most one parent and the tree has no loops. Both matter because records and level
// lookups follow the parent links upwards, and a loop would leave that climb without an end.
TEST_F(LogTree, AddChildRefusals) {
  EXPECT_FALSE(root->AddChild(CreateLog("Base")));  // the name is taken
  EXPECT_FALSE(root->AddChild(SmartPtr<KaLog>()));
  EXPECT_FALSE(base->AddChild(base));  // itself
  EXPECT_FALSE(base->AddChild(root));  // an ancestor: a loop
  SmartPtr<KaLog> other = CreateLog("other");
  EXPECT_FALSE(other->AddChild(base));  // already has a parent
  EXPECT_TRUE(other->AddChild(CreateLog("fresh")));
  EXPECT_TRUE(root->RemoveChild("Base"));
  EXPECT_FALSE(root->RemoveChild("Base"));
  EXPECT_TRUE(other->AddChild(base));  // free again
}

// The handles held by the test keep both loggers alive after unlinking. Each then falls back from
// the root's 3 to its own 7, and its records no longer reach the root.
TEST_F(LogTree, ClearChildrenUnlinksThem) {
  SmartPtr<KaLog> second = root->GetChild("Second");
  root->SetLevel(3);
  EXPECT_EQ(second->GetLevel(), 3);
  root->ClearChildren();
  EXPECT_FALSE(root->HasChild("Base"));
  EXPECT_EQ(second->GetLevel(), 7);
  EXPECT_EQ(base->GetLevel(), 7);
  KaLog::Error(base.Get(), "e");
  EXPECT_TRUE(rootOut->lines.empty());
}

// After the reset, rootOut must not be read, as its owner has been let go. Base has to behave as a
// top logger, with its own level and no climb into the released parent.
TEST_F(LogTree, ChildrenOutliveAReleasedParent) {
  root.reset();  // the root goes; Base is still held here
  EXPECT_EQ(base->GetLevel(), 7);
  KaLog::Debug(base.Get(), "d");
  EXPECT_EQ(baseOut->lines, Lines({"Base:d"}));
}

// Output names are the keys within one logger, compared with case. A refused duplicate leaves the
// first output in place, which FindOutput confirms by address, and AddConsoleOutput obeys the same
// rule.
TEST_F(LogTree, SecondOutputOfTheSameNameIsRefused) {
  SmartPtr<KaLogOutput> first = CreateConsoleOutput("console", 0);
  SmartPtr<KaLogOutput> second = CreateConsoleOutput("console", 0);
  EXPECT_TRUE(root->AddOutput(first));
  EXPECT_FALSE(root->AddOutput(second));
  EXPECT_EQ(root->FindOutput("console").Get(), first.Get());
  EXPECT_FALSE(root->AddOutput(SmartPtr<KaLogOutput>()));
  EXPECT_TRUE(root->FindOutput("Console").IsNull());
  EXPECT_FALSE(AddConsoleOutput(root.Get(), "console", 0));
  EXPECT_FALSE(AddConsoleOutput(nullptr, "console", 0));
  EXPECT_TRUE(AddConsoleOutput(root.Get(), "console2", 0));
}

// Removing answers whether something was there to remove, so the second attempt with the same name
// fails.
TEST_F(LogTree, RemoveAndClearOutputs) {
  EXPECT_FALSE(root->RemoveOutput("missing"));
  EXPECT_TRUE(root->RemoveOutput("rootOut"));
  EXPECT_TRUE(root->FindOutput("rootOut").IsNull());
  EXPECT_FALSE(root->RemoveOutput("rootOut"));
  base->ClearOutputs();
  EXPECT_TRUE(base->FindOutput("baseOut").IsNull());
  KaLog::Error(base.Get(), "nowhere");  // no outputs left anywhere: nothing to see, nothing breaks
}

// onWrite runs while Base is still delivering "outer". Dropping "inner" is what ends the
// recursion: if it were delivered, its write would call onWrite again, and so on without end.
TEST_F(LogTree, MessageLoggedFromInsideAnOutputToTheSameLoggerIsDropped) {
  int calls = 0;
  baseOut->onWrite = [&] {
    ++calls;
    KaLog::Error(base.Get(), "inner");
  };
  KaLog::Error(base.Get(), "outer");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(baseOut->lines, Lines({"Base:outer"}));
  EXPECT_EQ(rootOut->lines, Lines({"Base:outer"}));
  // The logger is free again afterwards.
  baseOut->onWrite = nullptr;
  KaLog::Error(base.Get(), "later");
  EXPECT_EQ(baseOut->lines.back(), "Base:later");
}

TEST_F(LogTree, OutputMayLogToAnotherLogger) {
  // Only the logger being written to is busy: a message to another logger from inside the write
  // goes through.
  SmartPtr<KaLog> other = CreateLog("other");
  RecordingOutput* otherOut = Attach(other, "otherOut", "%c:%m");
  // The other logger is not linked to this tree, so "inner" shows up in its output alone.
  baseOut->onWrite = [&] { KaLog::Error(other.Get(), "inner"); };
  KaLog::Error(base.Get(), "outer");
  EXPECT_EQ(otherOut->lines, Lines({"other:inner"}));
}

// "%f" prints file and line joined by a colon and "%p" the priority name, so priority 5 with
// "engine.cpp" and 12 gives "engine.cpp:12|NOTICE|direct".
TEST_F(LogTree, ErrorCarriesFileTestAndLineZero) {
  RecordingOutput* position = Attach(root, "position", "%f|%p|%m");
  KaLog::Error(root.Get(), "boom %s", "now");
  EXPECT_EQ(position->lines, Lines({"test:0|ERRO|boom now"}));
  root->Log(5, "direct", "engine.cpp", 12);
  EXPECT_EQ(position->lines.back(), "engine.cpp:12|NOTICE|direct");
  root->Log(5, nullptr, nullptr, 1);  // missing texts are empty
  EXPECT_EQ(position->lines.back(), ":1|NOTICE|");
}

TEST_F(LogTree, RecordTimeComesFromTheClock) {
  RecordingOutput* seconds = Attach(root, "seconds", "%s");
  KaLog::Error(root.Get(), "x");
  EXPECT_EQ(seconds->lines, Lines({"1710504000"}));
}

// The limit counts the message text only. The prefix "root:" comes on top, so the longest line
// here has 5 + 1023 = 1028 characters, and a text of exactly 1023 loses nothing.
TEST_F(LogTree, MessagesAreCutAt1023Characters) {
  std::string longText(1500, 'a');
  KaLog::Error(root.Get(), "%s", longText.c_str());
  ASSERT_EQ(rootOut->lines.size(), 1u);
  EXPECT_EQ(rootOut->lines[0], "root:" + std::string(1023, 'a'));
  std::string exact(1023, 'b');
  KaLog::Error(root.Get(), "%s", exact.c_str());
  EXPECT_EQ(rootOut->lines[1], "root:" + exact);
}

TEST_F(LogTree, OutputOfTheWrongPriorityOrAFilterDropsTheRecord) {
  struct DropWarnings : KaLogOutput::Filter {
    // A result of -1 drops the record and 0 lets it go on.
    int Apply(const KaLogRecord& record) override { return record.priority == 4 ? -1 : 0; }
  };
  rootOut->SetFilter(SmartPtr<KaLogOutput::Filter>(new DropWarnings));
  KaLog::Warn(root.Get(), "w");
  KaLog::Error(root.Get(), "e");
  // The filter answers 0 for 8 and -1, so these two are dropped for lying outside the priorities 0
  // to 7.
  root->Log(8, "out of range", "f", 0);
  root->Log(-1, "out of range", "f", 0);
  EXPECT_EQ(rootOut->lines, Lines({"root:e"}));
}

// Expects that no earlier test left an engine logger installed. A null engine logger is a valid
// state in which messages simply vanish.
TEST(EngineLog, HostInstallsTheRoot) {
  EXPECT_EQ(GetEngineLog(), nullptr);
  KaLog::Error(GetEngineLog(), "nobody listens");
  SmartPtr<KaLog> root = CreateLog("root");
  RecordingOutput* out = new RecordingOutput("o");
  root->AddOutput(SmartPtr<KaLogOutput>(out));
  kaSetEngineLog(root.Get());
  EXPECT_EQ(GetEngineLog(), root.Get());
  KaLog::Error(GetEngineLog(), "malloc failure for %i", 64);
  // Uninstalled before root leaves scope, because the engine was given a plain pointer.
  kaSetEngineLog(nullptr);
  EXPECT_EQ(out->lines, Lines({"malloc failure for 64"}));
}

// The position in the array is the priority number, so both directions are checked against one
// table. Anything that is not an exact match, including "ERROR" and a trailing space, becomes 7,
// DEBUG.
TEST(PriorityNames, ExactNamesAndTheDefault) {
  const char* names[] = {"FATAL", "ALERT", "CRIT", "ERRO", "WARN", "NOTICE", "INFO", "DEBUG"};
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(PriorityFromName(names[p]), p);
    EXPECT_STREQ(PriorityName(p), names[p]);
  }
  for (const char* other : {"warn", "ERROR", "WARN ", "", "x"})
    EXPECT_EQ(PriorityFromName(other), 7) << other;
  EXPECT_EQ(PriorityFromName(nullptr), 7);
}

// Loggers on several threads whose messages meet at the root's output: each write is whole and
// none overlaps another.
TEST(LogThreads, SharedOutputTakesOneRecordAtATime) {
  SmartPtr<KaLog> root = CreateLog("root");
  RecordingOutput* shared = new RecordingOutput("shared", "%c %f %m");
  root->AddOutput(SmartPtr<KaLogOutput>(shared));
  const int kThreads = 4;
  const int kLines = 5000;
  std::vector<SmartPtr<KaLog>> children;
  // All children exist before the first thread starts and the vector is not changed afterwards, so
  // the threads can index it without a lock.
  for (int t = 0; t < kThreads; ++t) children.push_back(root->GetChild(("c" + std::to_string(t)).c_str()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      std::string file = "f" + std::to_string(t);
      std::string message(100, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i)
        children[static_cast<size_t>(t)]->Log(3, message.c_str(), file.c_str(), t);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(shared->overlapped);
  // Read only after every join: 4 x 5000 = 20,000 lines, so none was lost.
  ASSERT_EQ(shared->lines.size(), static_cast<size_t>(kThreads * kLines));
  for (const std::string& line : shared->lines) {
    // The digit in the category tells which thread wrote the line, which works while there are at
    // most ten. For t = 2 the whole line must read "c2 f2:2 " and a hundred times 'c'; a mix of
    // two threads would differ somewhere.
    int t = line[1] - '0';
    ASSERT_EQ(line, "c" + std::to_string(t) + " f" + std::to_string(t) + ":" + std::to_string(t) + " " +
                        std::string(100, static_cast<char>('a' + t)));
  }
}

}  // namespace
}  // namespace ka_base
