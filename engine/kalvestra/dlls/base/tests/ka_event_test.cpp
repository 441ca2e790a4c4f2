/*
 * Checks event definitions, the event pool and queue, and the way arguments travel from the poster
 * to a handler. A definition's format letters fix the layout of its argument block; posting copies
 * the arguments into a pooled event, and ServiceEvents hands due events to the target, which
 * stores what it got. Time comes from g_wallClock, which the tests set by hand, so delays are
 * exact. Definitions may only be made while the event system is stopped, so most tests use the
 * static ones below, and the error cases run in child processes.
 */
#include "ka_event.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ka_class_type.h"
#include "ka_mem_packet.h"
#include "ka_object.h"
#include "ka_runtime_fixture.h"
#include "ka_time.h"

namespace ka_base {
namespace {

// Definitions of the tests, made at static initialisation like every definition. The refused
// ones are checked one by one in child processes below; these show that they stay out.
KaEventDef s_evTick("EvTest.Tick", "d");
// One argument for each of eight scalar letters, which also fills all KaArg::MAX_ARG words.
KaEventDef s_evScalars("EvTest.Scalars", "bcwdifpP");
// Letters whose handler word is an address: a 64-bit integer, two floats, three floats, a text of
// fixed room and a text of any length.
KaEventDef s_evData("EvTest.Data", "IVvsS");
// The flag is what lets a local event carry 'm'; s_evLocalPacket below lacks it and is refused.
KaEventDef s_evPacket("EvTest.Packet", "m", KaEventDef::kAllowPacket);
// The letter 'o' is refused for local events, hence the flag 0x100, which makes this a network
// event.
KaEventDef s_evNetObject("EvTest.NetObject", "o", 0x100);
KaEventDef s_evLayoutText("EvTest.LayoutText", "sdS");
KaEventDef s_evLayoutSmall("EvTest.LayoutSmall", "bwv");
KaEventDef s_evSame("EvTest.Same", "d");
KaEventDef s_evSameAgain("EvTest.Same", "d");
KaEventDef s_evLocalPacket("EvTest.LocalPacket", "m");
// Clashes with the format "d" given to the same name above. It must stay the last faulty
// definition here, because starting reports only the last error and kStaticError expects this one.
KaEventDef s_evRedefined("EvTest.Same", "f");

// Records what its handlers receive.
class EvTestTarget : public KaObject {
  KA_OBJECT_DECLARE(EvTestTarget)
 public:
  // Can post its successor from inside the delivery. With no delay the new event is due at once,
  // so the same ServiceEvents call delivers it too.
  void OnTick(const uintptr_t* args) {
    ticks.push_back(static_cast<int32_t>(args[0]));
    // The tick is stored before this check. With repostUntil at 4100 the chain stops after 4100
    // ticks, with the values 0 to 4099 if it began at 0.
    if (repostUntil > static_cast<int>(ticks.size()))
      PostEvent(&s_evTick, 0, 1, KaArg::Int(ticks.back() + 1));
  }
  // Copies all the words whatever the event's own count, so it relies on the sender passing a full
  // array.
  void OnScalars(const uintptr_t* args) { words.assign(args, args + KaArg::MAX_ARG); }
  // The words are addresses of data owned by the event, which returns to the pool after the
  // delivery, so the contents are copied out here. The address in textAddress is kept for
  // comparison only and must not be read later.
  void OnData(const uintptr_t* args) {
    memcpy(&int64, reinterpret_cast<const void*>(args[0]), sizeof int64);
    memcpy(vec2, reinterpret_cast<const void*>(args[1]), sizeof vec2);
    memcpy(vec3, reinterpret_cast<const void*>(args[2]), sizeof vec3);
    shortText = reinterpret_cast<const char*>(args[3]);
    text = reinterpret_cast<const char*>(args[4]);
    textAddress = reinterpret_cast<const char*>(args[4]);
  }
  void OnPacket(const uintptr_t* args) {
    const KaMemPacket* got = reinterpret_cast<const KaMemPacket*>(args[0]);
    packetAddress = got;
    // The length is passed on because the bytes may contain zeros.
    packetBytes.assign(reinterpret_cast<const char*>(got->GetBytes()), got->GetByteLength());
  }
  // The received object is gone once the delivery ends, so later code may compare this pointer but
  // not follow it. The live count has to be taken here for the same reason.
  void OnNetObject(const uintptr_t* args) {
    object = reinterpret_cast<KaObject*>(args[0]);
    liveDuringDelivery = KaObject::GetLiveCount();
  }

  std::vector<int32_t> ticks;
  // Zero turns reposting off.
  int repostUntil = 0;
  std::vector<uintptr_t> words;
  int64_t int64 = 0;
  float vec2[2] = {};
  float vec3[3] = {};
  std::string shortText;
  std::string text;
  const char* textAddress = nullptr;
  const KaMemPacket* packetAddress = nullptr;
  std::string packetBytes;
  KaObject* object = nullptr;
  int liveDuringDelivery = 0;
};

// Travels in 'o' arguments.
class EvTestCargo : public KaObject {
  KA_OBJECT_DECLARE(EvTestCargo)
 public:
  // Reports success only if the archive moved all four bytes of the value.
  int32_t Serialize(KaArchive& ar) override {
    return ar.Serialize(&value, sizeof value) == sizeof value ? 1 : 0;
  }
  int32_t value = 0;
};

// Pairs each definition with the method that takes it. The table is handed over without a count,
// so the null pair must stay at its end.
const KaEventHandlerEntry kTargetHandlers[] = {
    {&s_evTick, kaObjectHandler(&EvTestTarget::OnTick)},
    {&s_evScalars, kaObjectHandler(&EvTestTarget::OnScalars)},
    {&s_evData, kaObjectHandler(&EvTestTarget::OnData)},
    {&s_evPacket, kaObjectHandler(&EvTestTarget::OnPacket)},
    {&s_evNetObject, kaObjectHandler(&EvTestTarget::OnNetObject)},
    {nullptr, nullptr},
};

}  // namespace

KA_OBJECT_IMPLEMENT(EvTestTarget, KaObject, kTargetHandlers, nullptr)
KA_OBJECT_IMPLEMENT(EvTestCargo, KaObject, nullptr, nullptr)

namespace {

class EventTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    // A round starting time, so that a test can make a delay of 30 due by setting the milliseconds
    // to 30.
    g_wallClock = {1000, 0};
  }
};

// Runs check in a child process (so that the definitions it makes stay there) with the event
// system stopped; the child's exit code tells the result.
template <class Check>
void InChild(Check check) {
  // The stop has to come first, since making a definition while the system runs trips an
  // assertion. A check that returns false leaves with 1 and fails the expectation in the parent.
  EXPECT_EXIT(
      {
        kaEventShutdown();
        std::exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Keeps what a child process declares reachable to its end: definitions must outlive the event
// system, and the leak check at the child's exit is not to see them.
template <class T>
T* Keep(T* object) {
  // The vector is itself allocated and never freed, so no destructor empties it while the child
  // exits. Each type T gets a vector of its own.
  static std::vector<void*>* kept = new std::vector<void*>();
  kept->push_back(object);
  return object;
}

// Both lines belong to one log entry, so the result compares with a single element of Lines().
std::string FailedLine(const std::string& error) {
  return "Startup event system FAILED\n    -> " + error + "\n";
}

// What starting logs for the definitions of this file: the last refused one is s_evRedefined.
const std::vector<std::string> kStaticError = {
    FailedLine("事件 'EvTest.Same' 重定义，名字相同但是格式字符串不同 ('f'!='d').")};

TEST_F(EventTest, DefinitionsAreLaidOutByTheirLetters) {
  // The block holds only a pointer for 'S', so its size depends on the platform: 128 + 4 + 8 = 140
  // with 8-byte pointers.
  const int pointer = static_cast<int>(sizeof(uintptr_t));
  EXPECT_EQ(s_evLayoutText.GetArgCount(), 3);
  EXPECT_EQ(s_evLayoutText.GetBlockSize(), 128 + 4 + pointer);
  EXPECT_EQ(s_evLayoutText.GetOffset(0), 0);
  EXPECT_EQ(s_evLayoutText.GetOffset(1), 128);
  EXPECT_EQ(s_evLayoutText.GetOffset(2), 132);
  EXPECT_TRUE(s_evLayoutText.HasText());
  // Arguments are packed without padding: 1 byte for 'b', 2 for 'w' and 12 for 'v' make 15, and
  // the 'w' starts at the odd offset 1.
  EXPECT_EQ(s_evLayoutSmall.GetBlockSize(), 15);
  EXPECT_EQ(s_evLayoutSmall.GetOffset(1), 1);
  EXPECT_EQ(s_evLayoutSmall.GetOffset(2), 3);
  EXPECT_TRUE(s_evPacket.HasPacket());
  EXPECT_TRUE(s_evNetObject.HasObject());
  EXPECT_STREQ(g_evEngineTickBegin.GetFormat(), "");
  EXPECT_EQ(g_evEngineTickBegin.GetArgCount(), 0);
}

TEST_F(EventTest, DefinitionsAreNumberedInDeclarationOrder) {
  const KaEventDef* own[] = {&g_evEngineTickBegin, &g_evEngineTickEnd,  &g_evImmediateRemove,
                             &g_evRemove,          &g_evProcTimerStart, &g_evProcTimerTick,
                             &g_evProcTimerEnd,    &g_evVarModified};
  // Only distances within one group are checked. The order in which different source files
  // initialise their statics is not fixed, so absolute ids could change.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(own[i]->GetId(), own[0]->GetId() + i) << own[i]->GetName();
  for (const KaEventDef* def : own) EXPECT_EQ(KaEvent::GetDef(def->GetId()), def);
  EXPECT_EQ(s_evData.GetId(), s_evScalars.GetId() + 1);
  // A second declaration with the same format shares the first one's id.
  EXPECT_EQ(s_evSameAgain.GetId(), s_evSame.GetId());
  // The id leads to the first declaration, not to the repeated one.
  EXPECT_EQ(KaEvent::GetDef(s_evSame.GetId()), &s_evSame);
  // Refused definitions stay out of the table.
  EXPECT_EQ(s_evLocalPacket.GetId(), -1);
  EXPECT_EQ(s_evRedefined.GetId(), -1);
  // Both ends of the range are tried: one below the first id and one past the last give null.
  EXPECT_EQ(KaEvent::GetDef(-1), nullptr);
  EXPECT_EQ(KaEvent::GetDef(KaEvent::GetDefCount()), nullptr);
}

TEST_F(EventTest, StartupReportsTheLastDefinitionError) {
  // The fixture has already started the system, so this call only logs that fact and does not
  // report the definition error again.
  kaEventStartup();
  EXPECT_EQ(Count(kStaticError[0]), 1);
  EXPECT_EQ(Count("...already startup\n"), 1);
  kaEventShutdown();
  // The second stop finds nothing running and logs it. The start that follows restores the state
  // the teardown expects.
  kaEventShutdown();
  EXPECT_EQ(Count("... Not startup\n"), 1);
  kaEventStartup();
  EXPECT_TRUE(kaEventIsStarted());
}

TEST_F(EventTest, EachDefinitionErrorIsRecorded) {
  struct Case {
    const char* format;
    // In the cases below 1 admits 'm' in a local event, while 0x100 and 0x200 each bring the rules
    // of network events.
    uint32_t flags;
    const char* error;  // with the name "EvTest.Child"; null: accepted
  };
  const Case cases[] = {
      {"m", 0, "事件 'EvTest.Child' 参数错误，本地事件不允许使用指针('m')参数 ('m')."},
      {"m", 1, nullptr},
      {"p", 0x100, "事件 'EvTest.Child' 参数错误，网络事件不允许使用指针('p')参数 ('p')."},
      {"P", 0x200, "事件 'EvTest.Child' 参数错误，网络事件不允许使用指针('P')参数 ('P')."},
      {"pP", 0, nullptr},
      {"SdS", 0, "事件 'EvTest.Child' 参数错误，一个事件只允许有一个不定长字符串 ('SdS')."},
      {"mm", 0x100, "事件 'EvTest.Child' 参数错误，一个事件只允许有一个内存包 ('mm')."},
      {"om", 0x100, "事件 'EvTest.Child' 参数错误，内存包参数和对象参数冲突 ('om')."},
      {"mo", 0x100, "事件 'EvTest.Child' 参数错误，内存包参数和对象参数冲突 ('mo')."},
      {"oo", 0x100, "事件 'EvTest.Child' 参数错误，一个事件只允许有一个物件对象 ('oo')."},
      {"o", 0, "事件 'EvTest.Child' 参数错误，本地事件不允许使用对象('o')参数 ('o')."},
      {"dx", 0, "事件 'EvTest.Child' 的参数格式字符串 'dx' 错误."},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    InChild([&] {
      KaEventDef* def = Keep(new KaEventDef("EvTest.Child", c.format, c.flags));
      // Drops what was logged before, so that the comparisons below see the lines of this start
      // alone.
      Lines().clear();
      kaEventStartup();
      // An accepted definition leaves the last error of the static ones in place.
      if (c.error == nullptr) return def->GetId() == KaEvent::GetDefCount() - 1 && Lines() == kStaticError;
      // A refused definition keeps the id -1, and its error replaces the one from s_evRedefined
      // because it was made later.
      return def->GetId() == -1 && Lines() == std::vector<std::string>{FailedLine(c.error)};
    });
  }
}

TEST_F(EventTest, TheTableTakes2047Definitions) {
  InChild([&] {
    std::vector<std::string>* names = Keep(new std::vector<std::string>());
    // Reserving up front keeps the strings from moving as the vector grows, so the name pointers
    // given to earlier definitions stay valid.
    names->reserve(KaEvent::kPoolSize);
    // Fills the table up to its limit, one below the pool size: 2048 - 1 = 2047. The next
    // definition must then be refused.
    while (KaEvent::GetDefCount() < KaEvent::kPoolSize - 1) {
      names->push_back("EvTest.Fill" + std::to_string(names->size()));
      Keep(new KaEventDef(names->back().c_str()));
    }
    KaEventDef* refused = Keep(new KaEventDef("EvTest.OneTooMany"));
    Lines().clear();
    kaEventStartup();
    return refused->GetId() == -1 && KaEvent::GetDefCount() == 2047 && Lines().size() == 1 &&
           Lines()[0] == FailedLine("事件类型过多 (s_iCntEventDefs >= (KA_EVENT_MAX_EVENTS-1))");
  });
}

TEST_F(EventTest, DefinitionsAreCheckedByAssertions) {
  InChild([] {
    try {
      // Nine letters are one more than the eight allowed. The failed assertion arrives as a thrown
      // text, which the handler searches for its condition.
      KaEventDef nine("EvTest.Nine", "ddddddddd");
    } catch (const char* report) {
      return strstr(report, "iNumArgs <= KaArg::MAX_ARG") != nullptr;
    }
    return false;
  });
  try {
    // Runs in the test process itself, because here the system has to be started for the assertion
    // to fire.
    KaEventDef late("EvTest.Late");
    ADD_FAILURE() << "declared after the start";
  } catch (const char* report) {
    EXPECT_NE(strstr(report, "!s_event_bInitialized"), nullptr) << report;
  }
}

TEST_F(EventTest, EventsOfEqualFireTimeKeepTheirPostingOrder) {
  EvTestTarget target;
  ASSERT_TRUE(target.PostEvent(&s_evTick, 0, 1, KaArg::Int(1)));
  ASSERT_TRUE(target.PostEvent(&s_evTick, 0, 1, KaArg::Int(2)));
  ASSERT_TRUE(target.PostEvent(&s_evTick, 30, 1, KaArg::Int(4)));
  // Posted after the event with delay 30 but due earlier, so the queue has to order by fire time
  // and use the posting order only between equals.
  ASSERT_TRUE(target.PostEvent(&s_evTick, 20, 1, KaArg::Int(3)));
  ASSERT_TRUE(target.PostEvent(&s_evTick, 0, 1, KaArg::Int(-5)));
  EXPECT_TRUE(target.ticks.empty());
  KaEvent::ServiceEvents();
  EXPECT_EQ(target.ticks, (std::vector<int32_t>{1, 2, -5}));
  // An event is due when the clock reaches its time exactly: at 30 both remaining events go, 20
  // before 30.
  g_wallClock.milliseconds = 30;
  KaEvent::ServiceEvents();
  EXPECT_EQ(target.ticks, (std::vector<int32_t>{1, 2, -5, 3, 4}));
  EXPECT_EQ(KaEvent::GetQueuedCount(), 0);
  EXPECT_EQ(KaEvent::GetFreeCount(), KaEvent::kPoolSize);
}

TEST_F(EventTest, DelaysCarryMillisecondsIntoSeconds) {
  EvTestTarget target;
  g_wallClock = {10, 700};
  // 10 s 700 ms plus 1500 ms gives 2200 ms past second 10, that is 12 s 200 ms. One millisecond
  // earlier nothing may be delivered.
  ASSERT_TRUE(target.PostEvent(&s_evTick, 1500, 1, KaArg::Int(1)));
  g_wallClock = {12, 199};
  KaEvent::ServiceEvents();
  EXPECT_TRUE(target.ticks.empty());
  g_wallClock = {12, 200};
  KaEvent::ServiceEvents();
  EXPECT_EQ(target.ticks.size(), 1u);
}

TEST_F(EventTest, AFullPoolRefusesEvents) {
  EvTestTarget target;
  ASSERT_EQ(KaEvent::GetFreeCount(), KaEvent::kPoolSize);
  for (int i = 0; i < KaEvent::kPoolSize; ++i)
    ASSERT_TRUE(target.PostEvent(&s_evTick, 100, 1, KaArg::Int(i)));
  // Alloc and PostEvent are both refused and log one line each, which makes the two counted below.
  EXPECT_EQ(KaEvent::Alloc(&s_evTick, 1, KaArg::Int(0)), nullptr);
  EXPECT_FALSE(target.PostEvent(&s_evTick, 0, 1, KaArg::Int(0)));
  EXPECT_EQ(Count("KaEvent::Alloc : 事件队列已满。\n"), 2);
  g_wallClock.milliseconds = 100;
  KaEvent::ServiceEvents();
  // The refused events left no trace: exactly the pool's worth arrives once the clock reaches the
  // delay.
  EXPECT_EQ(target.ticks.size(), static_cast<size_t>(KaEvent::kPoolSize));
}

TEST_F(EventTest, EveryEventBeyondTheLimitOfOneServiceIsReported) {
  EvTestTarget target;
  target.repostUntil = 4100;
  ASSERT_TRUE(target.PostEvent(&s_evTick, 0, 1, KaArg::Int(0)));
  KaEvent::ServiceEvents();
  EXPECT_EQ(target.ticks.size(), 4100u);
  EXPECT_EQ(target.ticks.back(), 4099);
  // The limit of one service is 4096 events. The 4100 delivered exceed it by four, each logged
  // once, and the surplus is still delivered.
  EXPECT_EQ(Count("Event overflow.  Possible infinite loop in script.\n"), 4);
}

TEST_F(EventTest, ScalarArgumentsAreDeliveredAsWords) {
  EvTestTarget target;
  int anchor = 0;
  ASSERT_TRUE(target.PostEvent(&s_evScalars, 0, 8, KaArg::Bool(true), KaArg::Char(-3), KaArg::Word(0xFFFE),
                               KaArg::Int(-7), KaArg{'i', 123456}, KaArg::Float(2.5f),
                               KaArg::Pointer(&anchor), KaArg{'P', reinterpret_cast<uintptr_t>(&target)}));
  KaEvent::ServiceEvents();
  ASSERT_EQ(target.words.size(), 8u);
  EXPECT_EQ(target.words[0], 1u);
  // Negative values keep their sign across the full word, while the 16-bit 0xFFFE stays 65534 and
  // does not become -2.
  EXPECT_EQ(static_cast<intptr_t>(target.words[1]), -3);
  EXPECT_EQ(target.words[2], 0xFFFEu);
  EXPECT_EQ(static_cast<intptr_t>(target.words[3]), -7);
  EXPECT_EQ(target.words[4], 123456u);
  float decimal;
  // A float travels as its bit pattern in the low 32 bits of the word, so it is copied back as
  // bits and not converted.
  uint32_t bits = static_cast<uint32_t>(target.words[5]);
  memcpy(&decimal, &bits, sizeof decimal);
  EXPECT_EQ(decimal, 2.5f);
  EXPECT_EQ(target.words[6], reinterpret_cast<uintptr_t>(&anchor));
  EXPECT_EQ(target.words[7], reinterpret_cast<uintptr_t>(&target));
  // An empty log shows that each argument's letter matched the format.
  EXPECT_TRUE(Lines().empty());
}

TEST_F(EventTest, DataArgumentsAreCopiedIntoTheEvent) {
  EvTestTarget target;
  int64_t int64 = -1234567890123ll;
  float vec2[2] = {1.5f, -2};
  float vec3[3] = {3, 4, 5};
  // Longer than the 128 bytes an 's' argument has, so 127 characters and the terminator are what
  // arrives. The 'S' text of 300 comes through whole.
  std::string shortText(200, 'x');
  std::string text(300, 'y');
  ASSERT_TRUE(target.PostEvent(&s_evData, 0, 5, KaArg::Int64(&int64), KaArg::Vec2(vec2), KaArg::Vec3(vec3),
                               KaArg::ShortText(shortText.c_str()), KaArg::Text(text.c_str())));
  // The event keeps copies: changing the caller's data afterwards changes nothing.
  int64 = 0;
  vec3[2] = 0;
  text.assign(300, 'z');
  KaEvent::ServiceEvents();
  EXPECT_EQ(target.int64, -1234567890123ll);
  EXPECT_EQ(target.vec2[1], -2);
  EXPECT_EQ(target.vec3[2], 5);
  EXPECT_EQ(target.shortText, std::string(127, 'x'));
  EXPECT_EQ(target.text, std::string(300, 'y'));
  EXPECT_NE(target.textAddress, text.c_str());

  // Null addresses give zeros and empty texts.
  ASSERT_TRUE(target.PostEvent(&s_evData, 0, 5, KaArg::Int64(nullptr), KaArg::Vec2(nullptr),
                               KaArg::Vec3(nullptr), KaArg::ShortText(nullptr), KaArg::Text(nullptr)));
  KaEvent::ServiceEvents();
  EXPECT_EQ(target.int64, 0);
  EXPECT_EQ(target.vec3[0], 0);
  EXPECT_EQ(target.shortText, "");
  EXPECT_EQ(target.text, "");
}

TEST_F(EventTest, PacketsAreCopiedAndObjectsTravelSerialised) {
  EvTestTarget target;
  KaMemPacket packet;
  packet.BeginWrite();
  packet.WriteString("payload");
  ASSERT_TRUE(target.PostEvent(&s_evPacket, 0, 1, KaArg::Packet(&packet)));
  // Starts the caller's packet afresh before the delivery, so the payload can only come from the
  // event's own copy.
  packet.BeginWrite();
  KaEvent::ServiceEvents();
  // Two bytes of length, low byte first, hold 8 for "payload" and its terminator: 2 + 7 + 1 = 10
  // bytes. The explicit 10 is needed because the literal contains zeros.
  EXPECT_EQ(target.packetBytes, std::string("\x08\0payload\0", 10));
  EXPECT_NE(target.packetAddress, &packet);

  EvTestCargo cargo;
  cargo.value = 77;
  // Taken with the cargo alive, so the one extra object seen during the delivery is the event's
  // copy.
  int live = KaObject::GetLiveCount();
  ASSERT_TRUE(target.PostEvent(&s_evNetObject, 0, 1, KaArg::Object(&cargo)));
  KaEvent::ServiceEvents();
  ASSERT_NE(target.object, nullptr);
  EXPECT_NE(target.object, &cargo);
  EXPECT_EQ(target.liveDuringDelivery, live + 1);
  // The copy was the event's: it is gone after the delivery.
  EXPECT_EQ(KaObject::GetLiveCount(), live);
}

TEST_F(EventTest, MismatchedArgumentsAreLoggedAndStillDelivered) {
  EvTestTarget target;
  // The bits of 1.0f are 0x3F800000, and the handler reads them as an integer because nothing is
  // converted.
  ASSERT_TRUE(target.PostEvent(&s_evTick, 0, 1, KaArg::Float(1.0f)));
  // A missing argument arrives as 0, and in the next post the surplus 9 is dropped. Both count as
  // a wrong number of arguments.
  ASSERT_TRUE(target.PostEvent(&s_evTick, 0, 0));
  ASSERT_TRUE(target.PostEvent(&s_evTick, 0, 2, KaArg::Int(8), KaArg::Int(9)));
  KaEvent::ServiceEvents();
  EXPECT_EQ(Count("KaEvent::Alloc : 事件 'EvTest.Tick' 第 0 个参数类型 'f' 错误，应该为 'd'。\n"), 1);
  EXPECT_EQ(Count("KaEvent::Alloc : 事件 'EvTest.Tick' 的参数个数错误。\n"), 2);
  EXPECT_EQ(target.ticks, (std::vector<int32_t>{0x3F800000, 0, 8}));
  try {
    // The count is checked before any argument is read, so passing none is harmless here. The free
    // count at the end shows that the refused call kept no event.
    KaEvent::Alloc(&s_evTick, 9);
    ADD_FAILURE() << "nine arguments taken";
  } catch (const char* report) {
    EXPECT_NE(strstr(report, "(arg>=0) && (arg<KaArg::MAX_ARG)"), nullptr) << report;
  }
  EXPECT_EQ(KaEvent::GetFreeCount(), KaEvent::kPoolSize);
}

TEST_F(EventTest, ArgumentsCopiedForImmediateDeliveryKeepTheirWords) {
  uintptr_t words[KaArg::MAX_ARG];
  // CopyArgs takes a va_list, which only a function with an ellipsis can supply; count is the last
  // named parameter, as va_start requires.
  auto copy = [&](const KaEventDef* def, int count, ...) {
    va_list args;
    va_start(args, count);
    KaEvent::CopyArgs(def, count, args, words);
    va_end(args);
  };
  int anchor = 0;
  // A 'P' argument is accepted for the letter 'p' without a log line, and the words beyond the
  // count are set to 0.
  copy(&g_evVarModified, 1, KaArg{'P', reinterpret_cast<uintptr_t>(&anchor)});
  EXPECT_EQ(words[0], reinterpret_cast<uintptr_t>(&anchor));
  EXPECT_EQ(words[1], 0u);
  EXPECT_TRUE(Lines().empty());
  // A wrong letter is logged, but the word is copied all the same.
  copy(&g_evVarModified, 1, KaArg::Int(5));
  EXPECT_EQ(Count("KaEvent::CopyArgs : 事件 'VarModified' 第 0 个参数类型 'd' 错误，应该为 'p'。\n"), 1);
  EXPECT_EQ(words[0], 5u);
}

TEST_F(EventTest, StoppingReleasesQueuedEventsUndelivered) {
  EvTestTarget target;
  ASSERT_TRUE(target.PostEvent(&s_evTick, 0, 1, KaArg::Int(1)));
  // The event was already due, so only the stop can explain that the service after the restart
  // delivers nothing.
  kaEventShutdown();
  kaEventStartup();
  KaEvent::ServiceEvents();
  EXPECT_TRUE(target.ticks.empty());
  EXPECT_EQ(KaEvent::GetFreeCount(), KaEvent::kPoolSize);
}

// Needs no fixture, since a set only refers to definitions made at static initialisation. Creating
// the set makes it findable by name, and sorting closes it: later additions are refused and an
// index past the end gives null.
TEST(EventSet, ClosesOnceSorted) {
  KaEventSet set("EvTest.Set");
  EXPECT_EQ(KaEventSet::Find("EvTest.Set"), &set);
  EXPECT_EQ(KaEventSet::Find("EvTest.Other"), nullptr);
  EXPECT_TRUE(set.Add(&s_evTick));
  EXPECT_TRUE(set.Add(&s_evData));
  set.Sort();
  EXPECT_FALSE(set.Add(&s_evPacket));
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.Get(0), &s_evTick);
  EXPECT_EQ(set.Get(2), nullptr);
}

}  // namespace
}  // namespace ka_base
