/*
 * Runs engines through starting, ticking, finding and shutting down, with small engine classes
 * that write each call into one global list, so the tests can compare the exact order.
 * Configuration text is loaded into an ini, StartEngines creates the classes named under
 * [base.engine], and the engine list owns them until ShutdownEngines. The base has to be
 * initialised before that and released after the engines are gone, because events, logs and the
 * last error are reached through it.
 */
#include "ka_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ka_base.h"
#include "ka_event.h"
#include "ka_event_broadcast.h"
#include "ka_ini.h"
#include "ka_log.h"
#include "ka_log_recording_output.h"
#include "ka_time.h"

namespace ka_base {
namespace {

// What the engines and the tick events did, in order.
std::vector<std::string> g_calls;
// The text a failing engine leaves in its error buffer ("" leaves it empty).
std::string g_failText;

class TestEngine : public KaEngine {
 public:
  // Engines are found by this name, not by their class or configuration key. The copy is
  // unchecked, so the name must fit the field of kNameSize characters.
  explicit TestEngine(const char* name) { std::strcpy(m_name, name); }
  // Records deletion apart from shutdown, so a test can tell an engine that was shut down from one
  // that was merely discarded.
  ~TestEngine() override { g_calls.push_back(std::string("delete ") + m_name); }
  bool Startup(KaIni*, char*, int32_t) override {
    g_calls.push_back(std::string("start ") + m_name);
    return true;
  }
  void Shutdown() override { g_calls.push_back(std::string("shutdown ") + m_name); }
  void Tick(uint32_t elapsed) override {
    g_calls.push_back(std::string("tick ") + m_name + " " + std::to_string(elapsed));
  }
};

class TickingA : public TestEngine {
  KA_OBJECT_DECLARE(TickingA)
 public:
  TickingA() : TestEngine("A") {}
  bool WantsTick() override { return true; }
};
// The parent is given as KaEngine because TestEngine declares no class information of its own.
// Registering the class is what lets a configuration value name it.
KA_OBJECT_IMPLEMENT(TickingA, KaEngine, nullptr, nullptr)

class QuietB : public TestEngine {
  KA_OBJECT_DECLARE(QuietB)
 public:
  QuietB() : TestEngine("B") {}
};
KA_OBJECT_IMPLEMENT(QuietB, KaEngine, nullptr, nullptr)

class TickingC : public TestEngine {
  KA_OBJECT_DECLARE(TickingC)
 public:
  TickingC() : TestEngine("C") {}
  bool WantsTick() override { return true; }
};
KA_OBJECT_IMPLEMENT(TickingC, KaEngine, nullptr, nullptr)

// Named like its class, so a second key naming the class finds it listed.
class Dup : public TestEngine {
  KA_OBJECT_DECLARE(Dup)
 public:
  Dup() : TestEngine("Dup") {}
};
KA_OBJECT_IMPLEMENT(Dup, KaEngine, nullptr, nullptr)

class Failing : public TestEngine {
  KA_OBJECT_DECLARE(Failing)
 public:
  Failing() : TestEngine("failing") {}
  bool Startup(KaIni*, char* error, int32_t size) override {
    // Fills the caller's buffer within its size. An empty text leaves just the terminator, which
    // the starter treats as no reason given.
    std::snprintf(error, static_cast<size_t>(size), "%s", g_failText.c_str());
    return false;
  }
};
KA_OBJECT_IMPLEMENT(Failing, KaEngine, nullptr, nullptr)

// An object with a factory that is not an engine.
class NotAnEngine : public KaObject {
  KA_OBJECT_DECLARE(NotAnEngine)
 public:
  ~NotAnEngine() override { g_calls.push_back("delete NotAnEngine"); }
};
KA_OBJECT_IMPLEMENT(NotAnEngine, KaObject, nullptr, nullptr)

void OnTickBegin(const uintptr_t*) { g_calls.push_back("EngineTickBegin"); }
void OnTickEnd(const uintptr_t*) { g_calls.push_back("EngineTickEnd"); }

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        kaBaseInit("+[base]\nName = \"enginetest\"\n[base.memory]\nDumpMemLeak = false\n", nullptr, 0))
        << kaGetLastBaseError();
    // Shutting down the previous test's engines in TearDown also wrote to the list, so it is
    // emptied before each test.
    g_calls.clear();
    g_failText.clear();
  }
  void TearDown() override {
    // Harmless when a test has already shut its engines down, as the list is then empty. It must
    // come before the base is released.
    ShutdownEngines(list);
    kaBaseRelease();
  }

  // StartEngines over a configuration text.
  bool Start(const std::string& text) {
    // A text that does not parse is reported with the parser's message, so it is not mistaken for
    // an engine that failed to start.
    EXPECT_TRUE(ini.LoadFromString(text.c_str())) << ini.GetErrorText();
    return StartEngines(list, &ini);
  }

  void WatchTickEvents() {
    KaEventBroadcast* broadcast = kaGetBase()->GetEventBroadcast();
    broadcast->ConnectFunction(&g_evEngineTickBegin, &OnTickBegin);
    broadcast->ConnectFunction(&g_evEngineTickEnd, &OnTickEnd);
  }

  KaEngineList list;
  KaIni ini;
};

TEST_F(EngineTest, StartsInKeyOrderAndTicksFindsAndShutsDownInReverse) {
  ASSERT_TRUE(Start(
      "[base.engine]\nfirst = \"local,TickingA\"\nsecond = \"local,QuietB\"\nthird = \"local,TickingC\"\n"));
  EXPECT_THAT(g_calls, testing::ElementsAre("start A", "start B", "start C"));
  EXPECT_STREQ(FindEngine(list, "B")->GetName(), "B");
  EXPECT_EQ(FindEngine(list, "b"), nullptr);  // names compare exactly
  EXPECT_EQ(FindEngine(list, "TickingA"), nullptr);

  g_calls.clear();
  WatchTickEvents();
  // The clock is set by hand to make the elapsed time exact. From {10, 700} to {12, 200} is 2
  // seconds less 500 milliseconds, so the second tick passes 1500.
  g_wallClock = {10, 700};
  EXPECT_TRUE(TickEngines(list));
  g_wallClock = {12, 200};
  EXPECT_TRUE(TickEngines(list));
  // B never asked for ticks; every engine of one call sees the same milliseconds, 0 at first.
  EXPECT_THAT(g_calls,
              testing::ElementsAre("EngineTickBegin", "tick C 0", "tick A 0", "EngineTickEnd",
                                   "EngineTickBegin", "tick C 1500", "tick A 1500", "EngineTickEnd"));

  g_calls.clear();
  EXPECT_TRUE(ShutdownEngines(list));
  // Each engine is shut down and deleted before the next is touched, in reverse order, so an
  // engine can still rely on those started before it.
  EXPECT_THAT(g_calls, testing::ElementsAre("shutdown C", "delete C", "shutdown B", "delete B", "shutdown A",
                                            "delete A"));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(FindEngine(list, "A"), nullptr);
}

TEST_F(EngineTest, TickFiguresFoldIntoTotals) {
  ASSERT_TRUE(Start("[base.engine]\na = \"local,TickingA\"\n"));
  KaEngine* engine = FindEngine(list, "A");
  for (int i = 0; i < 3; ++i) TickEngines(list);
  // The three ticks split into one still in the current period and two already folded into the
  // total, so no call is counted twice.
  EXPECT_EQ(engine->PeriodCalls(), 1u);
  EXPECT_EQ(engine->TotalCalls(), 2u);
}

TEST_F(EngineTest, TickEventsAreSentWithoutTickedEngines) {
  ASSERT_TRUE(Start("[base.engine]\nb = \"local,QuietB\"\n"));
  g_calls.clear();
  WatchTickEvents();
  TickEngines(list);
  EXPECT_THAT(g_calls, testing::ElementsAre("EngineTickBegin", "EngineTickEnd"));
}

TEST_F(EngineTest, MissingOrEmptySectionStartsNothing) {
  EXPECT_TRUE(Start("[base]\nName = \"x\"\n"));
  // A section without keys counts as success, just like a missing section.
  EXPECT_TRUE(Start("[base.engine]\n"));
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(EngineTest, ClassWhoseEngineIsListedIsSkipped) {
  // The second key is passed over, not treated as an error: the start still succeeds and one Dup
  // exists.
  ASSERT_TRUE(Start("[base.engine]\none = \"local,Dup\"\ntwo = \"local,Dup\"\n"));
  EXPECT_THAT(g_calls, testing::ElementsAre("start Dup"));
}

struct FailCase {
  const char* value;
  const char* failText;   // what the Failing engine writes into its error buffer
  const char* lastError;  // null: the last error is left alone
};

TEST_F(EngineTest, FailuresSetTheirLastErrorAndKeepEarlierEngines) {
  // A value needs exactly two parts, or the start fails without touching the last error. The first
  // part must be exactly "local", so "localhost" is refused too. Messages name the configuration
  // key until an engine exists; a failed startup names the engine itself and adds its reason if it
  // left one.
  const FailCase cases[] = {
      {"local,TickingC,more", "", nullptr},
      {"TickingC", "", nullptr},
      {"remote,TickingC", "", "Create engine [bad] instance failed."},
      {"localhost,TickingC", "", "Create engine [bad] instance failed."},
      {"local,NoSuchEngine", "", "Local engine [bad] class [NoSuchEngine] not found."},
      {"local,NotAnEngine", "", "Create engine [bad] instance failed."},
      {"local,Failing", "", "Startup engine [failing] failed."},
      {"local,Failing", "no port", "Startup engine [failing] failed.\n  -> no port"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.value);
    // The engine started under "ok" survives each failure, so it is removed before the next case.
    ShutdownEngines(list);
    g_calls.clear();
    g_failText = c.failText;
    // A marker text, so the cases that expect the last error to be left alone can prove it.
    kaGetBase()->SetLastError("before", true);
    EXPECT_FALSE(Start(std::string("[base.engine]\nok = \"local,TickingA\"\nbad = \"") + c.value +
                       "\"\nlater = \"local,QuietB\"\n"));
    EXPECT_STREQ(kaGetBase()->GetLastError(), c.lastError ? c.lastError : "before");
    EXPECT_NE(FindEngine(list, "A"), nullptr);
    // Starting stops at the first failure, so the key after the bad one is never reached.
    EXPECT_EQ(FindEngine(list, "B"), nullptr);
    EXPECT_EQ(FindEngine(list, "failing"), nullptr);
  }
}

TEST_F(EngineTest, RefusedObjectsAreDeleted) {
  g_failText = "reason";
  EXPECT_FALSE(Start("[base.engine]\nbad = \"local,Failing\"\n"));
  // An engine whose startup failed is deleted without a call to Shutdown, so Startup has to
  // release whatever it took before it returns false.
  EXPECT_THAT(g_calls, testing::ElementsAre("delete failing"));
  g_calls.clear();
  EXPECT_FALSE(Start("[base.engine]\nbad = \"local,NotAnEngine\"\n"));
  EXPECT_THAT(g_calls, testing::ElementsAre("delete NotAnEngine"));
}

TEST_F(EngineTest, AbstractEngineClassIsRefusedWithItsLogLine) {
  auto* output = new RecordingOutput("record");
  // The logger shares ownership through the smart pointer; the plain pointer is kept to read the
  // recorded lines while the logger holds the output.
  kaGetBase()->GetLog()->AddOutput(SmartPtr<KaLogOutput>(output));
  // KaEngine is a registered class, so the lookup succeeds and the failure comes from creating it.
  // That is why the message differs from the one for an unknown class.
  EXPECT_FALSE(Start("[base.engine]\nbad = \"local,KaEngine\"\n"));
  EXPECT_STREQ(kaGetBase()->GetLastError(), "Create engine [bad] instance failed.");
  EXPECT_THAT(output->lines, testing::Contains("Cannot instanciate abstract class KaEngine."));
}

TEST_F(EngineTest, StartInfoLogsTheFiguresOnTheBaseLogger) {
  auto* output = new RecordingOutput("record");
  kaGetBaseLog()->AddOutput(SmartPtr<KaLogOutput>(output));
  ASSERT_TRUE(Start("[base.performance]\nStartInfo = true\n[base.engine]\na = \"local,TickingA\"\n"));
  // One line is written before the engines start and one after the single engine has started. The
  // size is asserted first because the lines are then indexed.
  ASSERT_EQ(output->lines.size(), 2u);
  EXPECT_THAT(
      output->lines[0],
      testing::MatchesRegex("  engine begin startup\\. mem\\[[0-9]+\\.[0-9][0-9]\\]m, diskr\\[[0-9]+\\]kb, "
                            "diskw\\[[0-9]+\\]kb\n"));
  EXPECT_THAT(output->lines[1],
              testing::MatchesRegex("  engine \\[A\\] startup succeed mem\\[[0-9]+\\.[0-9][0-9]\\]m, "
                                    "diskr\\[[0-9]+\\]kb, diskw\\[[0-9]+\\]kb\n"));
  // The memory figure is real: the process has committed something.
  EXPECT_THAT(output->lines[0], testing::Not(testing::HasSubstr("mem[0.00]")));
}

TEST_F(EngineTest, WithoutStartInfoNothingIsLogged) {
  auto* output = new RecordingOutput("record");
  kaGetBaseLog()->AddOutput(SmartPtr<KaLogOutput>(output));
  ASSERT_TRUE(Start("[base.engine]\na = \"local,TickingA\"\n"));
  EXPECT_TRUE(output->lines.empty());
}

TEST_F(EngineTest, AddedEngineIsAskedForTicksOnce) {
  // The list takes ownership, and TearDown deletes both engines. QuietB keeps the default answer
  // of WantsTick, false, and so gets no tick.
  AddEngine(list, new TickingC());
  AddEngine(list, new QuietB());
  g_calls.clear();
  TickEngines(list);
  EXPECT_THAT(g_calls, testing::ElementsAre("tick C 0"));
}

TEST(Engine, NameStartsAsUnknownInAZeroedField) {
  // Implements just what KaEngine leaves abstract and declares no class, so the class type checked
  // below is KaEngine's own. Field exposes the protected name buffer.
  struct Bare : KaEngine {
    bool Startup(KaIni*, char*, int32_t) override { return true; }
    void Shutdown() override {}
    const char* Field() const { return m_name; }
  } engine;
  EXPECT_STREQ(engine.GetName(), "Unknown");
  // "Unknown" takes indexes 0 to 6 and its terminator index 7, so the bytes from 8 on show whether
  // the rest of the field was zeroed.
  for (int i = 8; i < KaEngine::kNameSize; ++i) ASSERT_EQ(engine.Field()[i], '\0') << i;
  EXPECT_FALSE(engine.WantsTick());
  EXPECT_STREQ(engine.GetClassType()->GetName(), "KaEngine");
  EXPECT_STREQ(engine.GetClassType()->GetParent()->GetName(), "KaObject");
}

}  // namespace
}  // namespace ka_base
