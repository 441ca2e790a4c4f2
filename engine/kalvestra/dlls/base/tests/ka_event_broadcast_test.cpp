/*
 * Drives KaEventBroadcastImp with plain functions, object members and script callbacks, and checks
 * who is called, in what order and with which argument. The listeners append one string per call
 * to the shared g_calls, so a test compares a whole delivery with a list of strings. Send delivers
 * before it returns, while Post queues an event that waits for KaEvent::ServiceEvents. Later tests
 * change the connections from inside a listener, through g_onC, deleteSelf or onCall, to pin down
 * what a running delivery does then. The globals outlive a single test, so the fixture resets them
 * before each one.
 */
#include "ka_event_broadcast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ka_event.h"
#include "ka_object.h"
#include "ka_runtime_fixture.h"
#include "ka_time.h"

namespace ka_base {
namespace {

// Both definitions are namespace-scope objects because a KaEventDef made after the event system
// has started trips an assertion.
KaEventDef s_evPing("BcTest.Ping", "d");
KaEventDef s_evMixed("BcTest.Mixed", "dsf");

// The calls of every listener, in order, as "name:argument".
std::vector<std::string> g_calls;

// Keeps the low 32 bits of the first word as a signed number, so the name "A" with the argument 42
// gives "A:42". A pointer argument is cut to 32 bits the same way.
void RecordCall(const char* name, const uintptr_t* args) {
  g_calls.push_back(std::string(name) + ":" + std::to_string(static_cast<int32_t>(args[0])));
}
void ListenerA(const uintptr_t* args) { RecordCall("A", args); }
void ListenerB(const uintptr_t* args) { RecordCall("B", args); }

// A listener that runs an action of the test when it is called.
std::function<void()> g_onC;
// The call is recorded before the action runs, so "C:1" stands ahead of whatever a nested send
// adds.
void ListenerC(const uintptr_t* args) {
  RecordCall("C", args);
  // Calling an empty std::function throws, so C does nothing more when a test has set no action.
  if (g_onC) g_onC();
}

class BcTestListener : public KaObject {
  KA_OBJECT_DECLARE(BcTestListener)
 public:
  void OnPing(const uintptr_t* args) {
    RecordCall("member", args);
    // Must stay the last statement that runs, since no member may be touched after the delete.
    if (deleteSelf) delete this;
  }
  // Set this only on an object made with new; a listener on the stack must leave it false.
  bool deleteSelf = false;
};

// A script host's side, recording the arguments by letter.
class RecordingScript : public KaScriptEventCallback {
 public:
  // For 'd' and 'f' the entry in args is the address of the value; for other letters it is the
  // pointer word itself, read here as a C string. Use this class only with formats made of 'd',
  // 'f' and text letters.
  void OnScriptEvent(int argCount, const char* format, void* const* args, uintptr_t user1,
                     uintptr_t user2) override {
    // Puts the count, the format and both user values in front, so one 'd' event connected with 5
    // and 6 starts as "script(1,d,5,6)".
    std::string call = "script(" + std::to_string(argCount) + "," + format + "," + std::to_string(user1) +
                       "," + std::to_string(user2) + ")";
    for (int i = 0; i < argCount; ++i) {
      if (format[i] == 'd') {
        int32_t value;
        memcpy(&value, args[i], sizeof value);
        call += ":" + std::to_string(value);
      } else if (format[i] == 'f') {
        float value;
        memcpy(&value, args[i], sizeof value);
        // std::to_string writes six decimals, so 0.5 is recorded as "0.500000".
        call += ":" + std::to_string(value);
      } else {
        call += std::string(":") + static_cast<const char*>(args[i]);
      }
    }
    g_calls.push_back(call);
    // Runs after the entry is stored, so the call is on record even if the action removes this
    // very connection.
    if (onCall) onCall();
  }
  std::function<void()> onCall;
};

}  // namespace

// The first null takes the place of a handler table: OnPing is reached through ConnectMember, not
// through events posted to the object.
KA_OBJECT_IMPLEMENT(BcTestListener, KaObject, nullptr, nullptr)

namespace {

// Runs each test with a freshly initialised broadcast inside a started runtime. The broadcast is
// initialised after the runtime and shut down before it, and the recording globals are reset in
// between so that nothing from an earlier test shows up.
class BroadcastTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    g_calls.clear();
    g_onC = nullptr;
    m_broadcast.Init();
  }
  void TearDown() override {
    m_broadcast.Shutdown();
    RuntimeFixture::TearDown();
  }

  bool Ping(int value) { return m_broadcast.Send(&s_evPing, 1, KaArg::Int(value)); }

  KaEventBroadcastImp m_broadcast;
};

using Calls = std::vector<std::string>;

TEST_F(BroadcastTest, FunctionsRunInConnectionOrderBeforeScripts) {
  RecordingScript script;
  // The script is connected first and still called last, which shows that functions go before
  // scripts whatever the order of connecting.
  m_broadcast.ConnectScript(&s_evPing, &script, 5, 6);
  m_broadcast.ConnectFunction(&s_evPing, &ListenerA);
  m_broadcast.ConnectFunction(&s_evPing, &ListenerB);
  EXPECT_TRUE(Ping(42));
  EXPECT_EQ(g_calls, (Calls{"A:42", "B:42", "script(1,d,5,6):42"}));
}

TEST_F(BroadcastTest, ScriptsGetScalarsByAddressAndTheRestAsTheWord) {
  RecordingScript script;
  m_broadcast.ConnectScript(&s_evMixed, &script, 0, 0);
  // The number -9 and the float reach the script by address, the text as its own pointer. Nothing
  // arrives until the service below.
  ASSERT_TRUE(
      m_broadcast.Post(&s_evMixed, 0, 3, KaArg::Int(-9), KaArg::ShortText("text"), KaArg::Float(0.5f)));
  KaEvent::ServiceEvents();
  EXPECT_EQ(g_calls, (Calls{"script(3,dsf,0,0):-9:text:0.500000"}));
}

TEST_F(BroadcastTest, DisconnectAnswersTrueOnce) {
  int32_t a = m_broadcast.ConnectFunction(&s_evPing, &ListenerA);
  RecordingScript script;
  int32_t s = m_broadcast.ConnectScript(&s_evPing, &script, 0, 0);
  EXPECT_NE(a, s);
  // An id works only with the disconnect of its own kind. The two refused calls leave both
  // connections in place, as the successful ones after them prove.
  EXPECT_FALSE(m_broadcast.DisconnectScript(a));
  EXPECT_FALSE(m_broadcast.Disconnect(s));
  EXPECT_TRUE(m_broadcast.Disconnect(a));
  EXPECT_FALSE(m_broadcast.Disconnect(a));
  EXPECT_TRUE(m_broadcast.DisconnectScript(s));
  EXPECT_FALSE(m_broadcast.DisconnectScript(s));
  // Sending to an event that has lost its listeners still answers true.
  EXPECT_TRUE(Ping(1));
  EXPECT_TRUE(g_calls.empty());
  // Ids are not used again.
  EXPECT_GT(m_broadcast.ConnectFunction(&s_evPing, &ListenerA), s);
  EXPECT_EQ(m_broadcast.GetConnectionCount(), 1);
}

TEST_F(BroadcastTest, EventsWithoutConnectionsCostNothing) {
  int freeEvents = KaEvent::GetFreeCount();
  // With nobody connected, Send and Post both report success, and Post takes no event from the
  // pool: the queue stays empty and the free count is unchanged.
  EXPECT_TRUE(SendEventNoArgs(&m_broadcast, &g_evEngineTickBegin));
  EXPECT_TRUE(m_broadcast.Post(&g_evEngineTickBegin, 0, 0));
  EXPECT_EQ(KaEvent::GetQueuedCount(), 0);
  EXPECT_EQ(KaEvent::GetFreeCount(), freeEvents);
  EXPECT_FALSE(m_broadcast.HasConnections(&g_evEngineTickBegin));
}

TEST_F(BroadcastTest, PostedEventsArriveAtTheNextService) {
  m_broadcast.ConnectFunction(&s_evPing, &ListenerA);
  // Even a delay of 0 waits for the next service; Post itself calls nobody.
  ASSERT_TRUE(m_broadcast.Post(&s_evPing, 0, 1, KaArg::Int(7)));
  EXPECT_TRUE(g_calls.empty());
  KaEvent::ServiceEvents();
  EXPECT_EQ(g_calls, (Calls{"A:7"}));
}

TEST_F(BroadcastTest, PostAnswersFalseWhenNothingWasQueued) {
  m_broadcast.ConnectFunction(&s_evPing, &ListenerA);
  g_wallClock = {100, 0};
  // Takes every event of the pool. Nothing is serviced in between, so the next Post finds none
  // free and logs one line.
  for (int i = 0; i < KaEvent::kPoolSize; ++i)
    ASSERT_TRUE(m_broadcast.Post(&s_evPing, 1000, 1, KaArg::Int(i)));
  EXPECT_FALSE(m_broadcast.Post(&s_evPing, 0, 1, KaArg::Int(-1)));
  EXPECT_EQ(Count("KaEvent::Alloc : 事件队列已满。\n"), 1);
  kaEventShutdown();
  EXPECT_FALSE(m_broadcast.Post(&s_evPing, 0, 1, KaArg::Int(-1)));
  // Starts the system again so that the teardown finds it running, as the setup left it.
  kaEventStartup();
}

TEST_F(BroadcastTest, DestroyingAnObjectRemovesItsMemberConnections) {
  BcTestListener* listener = new BcTestListener();
  int32_t id = m_broadcast.ConnectMember(&s_evPing, listener, kaEventMember(&BcTestListener::OnPing));
  m_broadcast.ConnectFunction(&s_evPing, &ListenerA);
  Ping(1);
  // The destructor takes the connection out of the broadcast. The second ping therefore reaches
  // only A, and the old id can no longer be disconnected.
  delete listener;
  Ping(2);
  EXPECT_EQ(g_calls, (Calls{"member:1", "A:1", "A:2"}));
  EXPECT_FALSE(m_broadcast.Disconnect(id));
  EXPECT_EQ(m_broadcast.GetConnectionCount(), 1);
}

TEST_F(BroadcastTest, SendEventWithArgCarriesOneArgument) {
  m_broadcast.ConnectFunction(&g_evVarModified, &ListenerA);
  int variable = 0;
  EXPECT_TRUE(SendEventWithArg(&m_broadcast, &g_evVarModified, KaArg::Pointer(&variable)));
  ASSERT_EQ(g_calls.size(), 1u);
  // The expected text goes through the same cut to 32 bits as RecordCall, so the two agree where
  // pointers are wider.
  EXPECT_EQ(g_calls[0], "A:" + std::to_string(static_cast<int32_t>(reinterpret_cast<uintptr_t>(&variable))));
}

// A listener may change the connections of the event it is called for; the walk goes on with
// what is connected when each turn comes.
TEST_F(BroadcastTest, ListenersMayDisconnectDuringADelivery) {
  // The action gets the ids in calling order A, C, B. The lists first and second hold the calls
  // expected from sends with the arguments 1 and 2.
  struct Case {
    const char* what;
    std::function<void(KaEventBroadcastImp&, int32_t a, int32_t c, int32_t b)> action;
    Calls first;
    Calls second;
  };
  const Case cases[] = {
      {"itself",
       [](KaEventBroadcastImp& bc, int32_t, int32_t c, int32_t) { bc.Disconnect(c); },
       {"A:1", "C:1", "B:1"},
       {"A:2", "B:2"}},
      {"the next one",
       [](KaEventBroadcastImp& bc, int32_t, int32_t, int32_t b) { bc.Disconnect(b); },
       {"A:1", "C:1"},
       {"A:2", "C:2"}},
      {"the one before",
       [](KaEventBroadcastImp& bc, int32_t a, int32_t, int32_t) { bc.Disconnect(a); },
       {"A:1", "C:1", "B:1"},
       {"C:2", "B:2"}},
      {"everything",
       [](KaEventBroadcastImp& bc, int32_t a, int32_t c, int32_t b) {
         bc.Disconnect(a);
         bc.Disconnect(c);
         // B has not had its turn yet, so removing it here keeps it out of the running delivery as
         // well.
         bc.Disconnect(b);
       },
       {"A:1", "C:1"},
       {}},
      {"itself, connecting another",
       [](KaEventBroadcastImp& bc, int32_t, int32_t c, int32_t) {
         bc.Disconnect(c);
         // The new connection goes to the end, and the running walk still reaches it: "A:1"
         // appears again after "B:1".
         bc.ConnectFunction(&s_evPing, &ListenerA);
       },
       {"A:1", "C:1", "B:1", "A:1"},
       {"A:2", "B:2", "A:2"}},
      {"itself from a nested send",
       [](KaEventBroadcastImp& bc, int32_t, int32_t c, int32_t) {
         // C is already gone when the nested send starts, so it is not entered again. The nested
         // delivery finishes with A:9 and B:9 before the outer one goes on to B:1.
         if (bc.Disconnect(c)) bc.Send(&s_evPing, 1, KaArg::Int(9));
       },
       {"A:1", "C:1", "A:9", "B:9", "B:1"},
       {"A:2", "B:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own broadcast, so connections left by one do not reach the next.
    KaEventBroadcastImp broadcast;
    broadcast.Init();
    int32_t a = broadcast.ConnectFunction(&s_evPing, &ListenerA);
    // C sits between A and B so that an action can remove a neighbour on either side.
    int32_t cId = broadcast.ConnectFunction(&s_evPing, &ListenerC);
    int32_t b = broadcast.ConnectFunction(&s_evPing, &ListenerB);
    g_onC = [&] { c.action(broadcast, a, cId, b); };
    g_calls.clear();
    broadcast.Send(&s_evPing, 1, KaArg::Int(1));
    EXPECT_EQ(g_calls, c.first);
    g_calls.clear();
    broadcast.Send(&s_evPing, 1, KaArg::Int(2));
    EXPECT_EQ(g_calls, c.second);
    // The action holds references to locals of this loop pass and must not outlive them.
    g_onC = nullptr;
    broadcast.Shutdown();
  }
}

TEST_F(BroadcastTest, AMemberListenerMayDeleteItsObjectDuringADelivery) {
  BcTestListener* listener = new BcTestListener();
  listener->deleteSelf = true;
  // Counted with the listener alive, so the self-deletion must leave exactly one object fewer.
  int live = KaObject::GetLiveCount();
  int32_t id = m_broadcast.ConnectMember(&s_evPing, listener, kaEventMember(&BcTestListener::OnPing));
  // B comes after the object that vanishes, so "B:1" shows that the walk survives the loss of the
  // entry it was on.
  m_broadcast.ConnectFunction(&s_evPing, &ListenerB);
  Ping(1);
  Ping(2);
  EXPECT_EQ(g_calls, (Calls{"member:1", "B:1", "B:2"}));
  EXPECT_EQ(KaObject::GetLiveCount(), live - 1);
  EXPECT_FALSE(m_broadcast.Disconnect(id));
}

TEST_F(BroadcastTest, ScriptsMayDisconnectDuringADelivery) {
  RecordingScript first;
  RecordingScript second;
  int32_t firstId = m_broadcast.ConnectScript(&s_evPing, &first, 1, 0);
  int32_t secondId = m_broadcast.ConnectScript(&s_evPing, &second, 2, 0);
  // Removes the running connection and the one still to come: the second script is never called,
  // and the ping with 4 reaches nobody.
  first.onCall = [&] {
    m_broadcast.DisconnectScript(firstId);
    m_broadcast.DisconnectScript(secondId);
  };
  Ping(3);
  Ping(4);
  EXPECT_EQ(g_calls, (Calls{"script(1,d,1,0):3"}));
  EXPECT_FALSE(m_broadcast.HasConnections(&s_evPing));
}

TEST_F(BroadcastTest, ShutdownTakesConnectionsOutOfLiveObjects) {
  BcTestListener listener;
  m_broadcast.ConnectMember(&s_evPing, &listener, kaEventMember(&BcTestListener::OnPing));
  m_broadcast.Shutdown();
  // The object outlives the connection, so its ring must no longer link to anything of the
  // broadcast.
  EXPECT_TRUE(listener.ConnectionRing()->IsAlone());
  EXPECT_EQ(m_broadcast.GetConnectionCount(), 0);
  // Gives the Shutdown in TearDown an initialised broadcast again.
  m_broadcast.Init();
}

}  // namespace
}  // namespace ka_base
