/*
 * Checks that registered classes form a tree, hand event handlers and variable definitions down
 * from parent to child, and can be named by a short reference in an archive. The ObjTest classes
 * supply the cases and register through the KA_OBJECT_IMPLEMENT lines; InitAll then builds the
 * tree and, when given a table, adds the variables listed there. Events posted to an object wait
 * in a queue until ServiceEvents runs the handler found through its class. Tests that need other
 * tables must call ShutdownAll before InitAll, since the class state is shared by the whole
 * process.
 */
#include "ka_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ka_class_type.h"
#include "ka_csv.h"
#include "ka_event.h"
#include "ka_mem_packet.h"
#include "ka_mem_packet_archive.h"
#include "ka_memory_archive.h"
#include "ka_runtime_fixture.h"
#include "ka_time.h"

namespace ka_base {
namespace {

// A parent with a "remove" handler of its own that counts instead of deleting, and a child
// without handlers. The child is registered first: its KA_OBJECT_IMPLEMENT comes before the
// parent's.
class ObjTestParent : public KaObject {
  KA_OBJECT_DECLARE(ObjTestParent)
 public:
  void OnCountedRemove(const uintptr_t*) { ++removes; }
  int removes = 0;
};

class ObjTestChild : public ObjTestParent {
  KA_OBJECT_DECLARE(ObjTestChild)
};

// Tells its destruction.
class ObjTestMortal : public KaObject {
  KA_OBJECT_DECLARE(ObjTestMortal)
 public:
  ~ObjTestMortal() override {
    // The flag is optional: several tests create this class without setting it. It lies outside
    // the object, so it can still be read once the object is gone.
    if (destroyed != nullptr) *destroyed = true;
  }
  bool* destroyed = nullptr;
};

// Static variables of the object itself, external ones from the table.
class ObjTestVars : public KaObject {
  KA_OBJECT_DECLARE(ObjTestVars)
 public:
  int32_t speed = 3;
  KaStr title;
};

class ObjTestVarsChild : public ObjTestVars {
  KA_OBJECT_DECLARE(ObjTestVarsChild)
};

// State that survives an archive.
class ObjTestPoint : public KaObject {
  KA_OBJECT_DECLARE(ObjTestPoint)
 public:
  // One call serves both directions, since the archive decides whether the bytes are stored or
  // loaded. Success means that all 8 bytes of the two numbers moved; a short transfer answers 0.
  int32_t Serialize(KaArchive& ar) override { return ar.Serialize(xy, sizeof xy) == sizeof xy ? 1 : 0; }
  int32_t xy[2] = {0, 0};
};

// The pair of null pointers ends the table. Only "remove" is replaced here, so the handler for
// g_evImmediateRemove is still the one inherited from KaObject.
const KaEventHandlerEntry kParentHandlers[] = {
    {&g_evRemove, kaObjectHandler(&ObjTestParent::OnCountedRemove)},
    {nullptr, nullptr},
};

// A default-constructed definition ends the table. The locations are member offsets, which is why
// looking up "speed" on an object answers the address of its own member.
const KaVarDef kVarsStatics[] = {
    KaVarDef("speed", KaVarKind::Int, "9", kaMemberOffset(&ObjTestVars::speed)),
    KaVarDef("title", KaVarKind::String, "", kaMemberOffset(&ObjTestVars::title)),
    KaVarDef(),
};

}  // namespace

KA_OBJECT_IMPLEMENT(ObjTestChild, ObjTestParent, nullptr, nullptr)
KA_OBJECT_IMPLEMENT(ObjTestParent, KaObject, kParentHandlers, nullptr)
KA_OBJECT_IMPLEMENT(ObjTestMortal, KaObject, nullptr, nullptr)
KA_OBJECT_IMPLEMENT(ObjTestVars, KaObject, nullptr, kVarsStatics)
KA_OBJECT_IMPLEMENT(ObjTestVarsChild, ObjTestVars, nullptr, nullptr)
KA_OBJECT_IMPLEMENT(ObjTestPoint, KaObject, nullptr, nullptr)

namespace {

using ObjectTest = RuntimeFixture;

// Gives the bytes that a class reference takes in an archive. The length is passed explicitly
// because a reference by name starts with zero bytes, at which a plain C string would end.
std::string Stored(const KaClassType& type) {
  KaMemoryArchive archive;
  archive.Create(16);
  type.Store(archive);
  return std::string(reinterpret_cast<const char*>(archive.GetData()), archive.GetLength());
}

// The reverse of Stored: resolves a reference to the registered class, or answers null when the
// bytes are cut short or name no known class.
KaClassType* Loaded(const std::string& bytes) {
  BytesArchive archive(bytes);
  return KaClassType::Load(archive);
}

TEST_F(ObjectTest, RegistrationKeepsTheListSortedByName) {
  // B is registered before A, so A standing directly in front of B shows that the order comes from
  // the names and not from the registration.
  KaClassType b("ObjTestSortB", 0, 0, 16, nullptr, &KaObject::s_classType, nullptr, nullptr);
  KaClassType a("ObjTestSortA", 0, 0, 16, nullptr, &KaObject::s_classType, nullptr, nullptr);
  EXPECT_EQ(a.Next(), &b);
  EXPECT_EQ(KaClassType::Find("ObjTestSortA"), &a);
  EXPECT_EQ(KaClassType::Find("objtestsorta"), nullptr);
  // The loop compares neighbours and stops at the last type, which has no successor. It needs a
  // list that is not empty, and the two types above see to that. A strict "less than" also rules
  // out equal names.
  for (KaClassType* type = KaClassType::First(); type->Next() != nullptr; type = type->Next()) {
    EXPECT_LT(strcmp(type->GetName(), type->Next()->GetName()), 0);
  }
}

TEST_F(ObjectTest, RegisteringANameTwiceStopsTheProgram) {
  // The death test runs the statement in a child process, so the failed registration leaves this
  // process's list as it was. The empty pattern accepts any output.
  EXPECT_DEATH(KaClassType("ObjTestParent", 0, 0, 16, nullptr, &KaObject::s_classType, nullptr, nullptr), "");
  KaClassType withId("ObjTestWithId", 0x1234, 0, 16, nullptr, &KaObject::s_classType, nullptr, nullptr);
  // Here the name is new and the id 0x1234 is the duplicate. An id of 0 is exempt: the two types
  // of the test before this one both use it.
  EXPECT_DEATH(
      KaClassType("ObjTestOtherId", 0x1234, 0, 16, nullptr, &KaObject::s_classType, nullptr, nullptr), "");
}

TEST_F(ObjectTest, InitAllBuildsTheTreeAlsoForAChildRegisteredBeforeItsParent) {
  KaClassType& root = KaObject::s_classType;
  KaClassType& parent = ObjTestParent::s_classType;
  KaClassType& child = ObjTestChild::s_classType;
  ASSERT_TRUE(KaClassType::IsInitialised());
  EXPECT_EQ(child.GetParent(), &parent);
  EXPECT_EQ(parent.FirstChild(), &child);
  EXPECT_EQ(parent.GetDescendantCount(), 1);
  // Every class of the program derives from KaObject, the one root.
  EXPECT_EQ(root.GetIndex(), 0);
  // Indices start at 0 with the root, and a class's last index is that of its last descendant. For
  // the root this equals the number of descendants; for ObjTestParent, with its one descendant, it
  // is the child's index.
  EXPECT_EQ(root.GetLastIndex(), root.GetDescendantCount());
  EXPECT_LT(parent.GetIndex(), child.GetIndex());
  EXPECT_EQ(parent.GetLastIndex(), child.GetIndex());
  EXPECT_EQ(KaClassType::FromIndex(child.GetIndex()), &child);
  EXPECT_TRUE(child.IsKindOf(&parent));
  EXPECT_TRUE(child.IsKindOf(&root));
  EXPECT_FALSE(parent.IsKindOf(&child));
  EXPECT_FALSE(ObjTestMortal::s_classType.IsKindOf(&parent));

  // While the classes are initialised, another InitAll is answered with a log line. This is why a
  // ShutdownAll has to come first below, and in the fixture that brings its own table.
  KaClassType::InitAll(nullptr, nullptr);
  EXPECT_EQ(Count("...Already init\n"), 1);
  // Shutting down and initialising again gives the same tree.
  int index = child.GetIndex();
  KaClassType::ShutdownAll();
  // An index of -1 marks a class that has no place in a tree at the moment.
  EXPECT_EQ(child.GetIndex(), -1);
  KaClassType::InitAll(nullptr, nullptr);
  EXPECT_EQ(child.GetIndex(), index);
  EXPECT_EQ(parent.GetDescendantCount(), 1);
}

TEST_F(ObjectTest, HandlersComeFromTheMostDerivedTable) {
  // The search goes event by event and not table by table: the parent's own table answers for
  // g_evRemove, while g_evImmediateRemove, which it does not list, is found further up in
  // KaObject's.
  KaObjectEventHandler own = kaObjectHandler(&ObjTestParent::OnCountedRemove);
  KaObjectEventHandler deleting = &KaObject::OnImmediateRemove;
  EXPECT_EQ(ObjTestParent::s_classType.GetHandler(&g_evRemove), own);
  EXPECT_EQ(ObjTestParent::s_classType.GetHandler(&g_evImmediateRemove), deleting);
  // The child has no table: exactly its parent's handlers.
  EXPECT_EQ(ObjTestChild::s_classType.GetHandler(&g_evRemove), own);
  EXPECT_EQ(ObjTestChild::s_classType.GetHandler(&g_evImmediateRemove), deleting);
  EXPECT_EQ(ObjTestMortal::s_classType.GetHandler(&g_evRemove), &KaObject::OnRemove);
  // No table from ObjTestMortal up to KaObject lists this event, so the answer is null. PostEvent
  // refuses such an event.
  EXPECT_EQ(ObjTestMortal::s_classType.GetHandler(&g_evEngineTickBegin), nullptr);
}

TEST_F(ObjectTest, RemoveDeletesTheObjectWhenDueEventsAreServiced) {
  bool destroyed = false;
  // The object must come from new, because the inherited removal ends in its deletion.
  ObjTestMortal* object = new ObjTestMortal();
  object->destroyed = &destroyed;
  // The count is taken with the object alive. If it is 5 here, it is 4 after the removal; the
  // second object brings it back to 5, and its single deletion to 4 again.
  int live = KaObject::GetLiveCount();
  ASSERT_TRUE(object->PostEvent(&g_evRemove, 0, 0));
  EXPECT_FALSE(destroyed);
  // Deletion takes two steps, both within this one call: "remove" queues "<immediateremove>", and
  // the handler of that one deletes the object.
  KaEvent::ServiceEvents();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(KaObject::GetLiveCount(), live - 1);

  // Removed twice in one service, an object is deleted once: its deletion drops the second
  // "<immediateremove>" still queued behind the first.
  ObjTestMortal* twice = new ObjTestMortal();
  ASSERT_TRUE(twice->PostEvent(&g_evRemove, 0, 0));
  ASSERT_TRUE(twice->PostEvent(&g_evRemove, 0, 0));
  KaEvent::ServiceEvents();
  EXPECT_EQ(KaObject::GetLiveCount(), live - 1);
  EXPECT_EQ(KaEvent::GetQueuedCount(), 0);

  // A class that handles "remove" itself keeps its object.
  ObjTestChild child;
  // This object may live on the stack because its handler counts and does not delete.
  ASSERT_TRUE(child.PostEvent(&g_evRemove, 0, 0));
  KaEvent::ServiceEvents();
  EXPECT_EQ(child.removes, 1);
}

TEST_F(ObjectTest, PostEventNeedsAHandlerAndARunningEventSystem) {
  ObjTestMortal object;
  EXPECT_FALSE(object.PostEvent(&g_evEngineTickBegin, 0, 0));
  kaEventShutdown();
  EXPECT_FALSE(object.PostEvent(&g_evRemove, 0, 0));
  kaEventStartup();
  EXPECT_TRUE(object.PostEvent(&g_evRemove, 0, 0));
  // The two refused posts left nothing in the queue. The accepted one must not be serviced here,
  // since its handler would delete an object that lives on the stack; the object's destructor
  // drops it instead.
  EXPECT_EQ(KaEvent::GetQueuedCount(), 1);
}

TEST_F(ObjectTest, DestroyingAnObjectDropsItsQueuedEvents) {
  ObjTestChild* doomed = new ObjTestChild();
  ObjTestChild survivor;
  doomed->PostEvent(&g_evRemove, 5000, 0);
  survivor.PostEvent(&g_evRemove, 5000, 0);
  doomed->PostEvent(&g_evRemove, 0, 0);
  delete doomed;
  // Three events were queued, two of them for the doomed object: one delayed and one due at once.
  // Both go with it, and the survivor's delayed event is the one left.
  EXPECT_EQ(KaEvent::GetQueuedCount(), 1);
  // The test clock is moved by hand past the delay of 5000, so the survivor's event falls due
  // without any waiting.
  g_wallClock.seconds += 10;
  KaEvent::ServiceEvents();
  EXPECT_EQ(survivor.removes, 1);
}

TEST_F(ObjectTest, CreateObjectUsesTheFactory) {
  KaObject* object = ObjTestChild::s_classType.CreateObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetClassType(), &ObjTestChild::s_classType);
  // The caller owns what the factory made. KaObject itself has no factory, so asking its class for
  // an object gives null and a log line.
  delete object;
  EXPECT_EQ(KaObject::s_classType.CreateObject(), nullptr);
  EXPECT_EQ(Count("KaClassType: Trying to create object which is not KA_OBJECT_DECLARE: KaObject.\n"), 1);
}

TEST_F(ObjectTest, ClassReferencesByName) {
  KaClassType* engine = KaClassType::Find("KaEngine");
  ASSERT_NE(engine, nullptr);
  std::string bytes = Stored(*engine);
  // A class without an id is stored as a zero word, one length byte and the name without a
  // terminator: 2 + 1 + 8 = 11 bytes. The long form starts with 0xFFFF and has a two-byte length,
  // low byte first, which makes 2 + 2 + 8 = 12.
  EXPECT_EQ(bytes, std::string("\0\0\x08KaEngine", 11));
  EXPECT_EQ(Loaded(bytes), engine);
  // The long form, with a 16-bit length.
  EXPECT_EQ(Loaded(std::string("\xFF\xFF\x08\0KaEngine", 12)), engine);

  struct Case {
    std::string bytes;
    const char* why;
  };
  // The first row carries all 64 bytes it announces, so it is the length limit that refuses it and
  // not a lack of data. The cut rows end inside a field: "KaEng", for instance, gives 5 of the 8
  // bytes announced. The explicit sizes keep the zero bytes inside the strings.
  const Case refused[] = {
      {std::string("\0\0\x40", 3) + std::string(64, 'A'), "names longer than 63 bytes"},
      {std::string("\0\0\x07KaEngin", 10), "unknown name"},
      {std::string("\0\0\x08KaEng", 8), "cut name"},
      {std::string("\0\0", 2), "cut length"},
      {std::string("\0", 1), "cut reference"},
      {std::string("\x21\x43\x21\x43", 4), "unknown id"},
      {std::string("\xFF\xFF\x08", 3), "cut long length"},
  };
  for (const Case& c : refused) EXPECT_EQ(Loaded(c.bytes), nullptr) << c.why;
}

TEST_F(ObjectTest, ClassReferencesById) {
  KaClassType type("ObjTestById", 0x1234, 0, 16, nullptr, &KaObject::s_classType, nullptr, nullptr);
  std::string bytes = Stored(type);
  // A class with an id is stored as that id twice, low byte first, without its name. On loading,
  // the second word may hold anything but has to be there, so two bytes alone are refused.
  EXPECT_EQ(bytes, std::string("\x34\x12\x34\x12", 4));
  EXPECT_EQ(Loaded(bytes), &type);
  // The second word is read and not checked.
  EXPECT_EQ(Loaded(std::string("\x34\x12\0\0", 4)), &type);
  EXPECT_EQ(Loaded(std::string("\x34\x12", 2)), nullptr);

  // 0xFFFF cannot serve as an id because a reference that starts with it is read as the long form
  // of a name.
  KaClassType reserved("ObjTestReserved", 0xFFFF, 0, 16, nullptr, &KaObject::s_classType, nullptr, nullptr);
  KaMemoryArchive archive;
  archive.Create(16);
  // A failed assertion arrives here as a thrown text. If nothing is thrown, the next line is
  // reached and fails the test.
  try {
    reserved.Store(archive);
    ADD_FAILURE() << "the reserved id was stored";
  } catch (const char* report) {
    EXPECT_NE(strstr(report, "m_wClassTypeID!=0xFFFF"), nullptr) << report;
  }
  BytesArchive loading("");
  try {
    type.Store(loading);
    ADD_FAILURE() << "stored into a loading archive";
  } catch (const char* report) {
    EXPECT_NE(strstr(report, "ar.IsStoring()"), nullptr) << report;
  }
}

TEST(SetVarFromText, ConvertsByKind) {
  struct Case {
    const char* text;
    KaVarKind kind;
    uint64_t expected;
  };
  // Bool is true for the text "1" and for none of the other texts tried. Narrow kinds keep the low
  // bits: 70000 as Short leaves 4464, and 300 as Byte leaves 44. Int stops at the ends of its
  // range instead of wrapping, so 99999999999 becomes 0x7FFFFFFF. Digits are read up to the first
  // other character, and text without a number gives 0.
  const Case cases[] = {
      {"1", KaVarKind::Bool, 1},
      {"2", KaVarKind::Bool, 0},
      {"true", KaVarKind::Bool, 0},
      {"-1", KaVarKind::Word, 65535},
      {"70000", KaVarKind::Short, 70000 & 0xFFFF},
      {"300", KaVarKind::Byte, 300 & 0xFF},
      {"-129", KaVarKind::Char, 0x7F},
      {"abc", KaVarKind::Int, 0},
      {"  42xyz", KaVarKind::Int, 42},
      {"+7", KaVarKind::Long, 7},
      {"-5", KaVarKind::Dword, 0xFFFFFFFBu},
      {"99999999999", KaVarKind::Int, 0x7FFFFFFF},
      {"-99999999999", KaVarKind::Int, 0x80000000u},
      {"12345678901234", KaVarKind::Uint64, 12345678901234ull},
      {"-2", KaVarKind::Uint64, 0xFFFFFFFFFFFFFFFEull},
      {"", KaVarKind::Int, 0},
  };
  for (const Case& c : cases) {
    // The fill pattern shows which bytes the conversion wrote. Only the kind's own bytes are then
    // copied into a zeroed variable, so the pattern left in the others cannot disturb the
    // comparison.
    uint64_t value = 0xAAAAAAAAAAAAAAAAull;
    SetVarFromText(c.text, &value, c.kind);
    uint64_t got = 0;
    memcpy(&got, &value, kaVarKindSize(c.kind));
    EXPECT_EQ(got, c.expected) << "'" << c.text << "' as " << kaVarKindName(c.kind);
    // Only the kind's bytes are written.
    uint64_t untouched = 0xAAAAAAAAAAAAAAAAull;
    // For an 8-byte kind no bytes remain, and comparing zero bytes counts as equal.
    EXPECT_EQ(
        memcmp(reinterpret_cast<uint8_t*>(&value) + kaVarKindSize(c.kind),
               reinterpret_cast<uint8_t*>(&untouched) + kaVarKindSize(c.kind), 8 - kaVarKindSize(c.kind)),
        0);
  }

  float decimal = 0;
  // Leading blanks are skipped and reading stops at the "z", so the value is -2.5 times 10. In the
  // next conversion, 1e300 lies far beyond the range of a float and becomes infinity.
  SetVarFromText(" -2.5e1z", &decimal, KaVarKind::Float);
  EXPECT_EQ(decimal, -25.0f);
  SetVarFromText("1e300", &decimal, KaVarKind::Float);
  EXPECT_TRUE(std::isinf(decimal));
  KaStr text;
  SetVarFromText("some text", &text, KaVarKind::String);
  EXPECT_STREQ(text.c_str(), "some text");
  // Kinds without a text form stay as they are.
  for (KaVarKind kind : {KaVarKind::None, KaVarKind::ObjectRef, KaVarKind::ObjectPtr, KaVarKind::Struct}) {
    uint64_t value = 5;
    SetVarFromText("7", &value, kind);
    EXPECT_EQ(value, 5u);
  }
}

TEST(VarKinds, NamesAreMatchedWithoutCase) {
  KaVarKind kind = KaVarKind::None;
  EXPECT_TRUE(kaVarKindFromName("int", kind));
  EXPECT_EQ(kind, KaVarKind::Int);
  EXPECT_TRUE(kaVarKindFromName("OBJECTPTR", kind));
  EXPECT_EQ(kind, KaVarKind::ObjectPtr);
  EXPECT_FALSE(kaVarKindFromName("Integer", kind));
  EXPECT_FALSE(kaVarKindFromName(nullptr, kind));
  // A failed lookup leaves the caller's variable alone: it still holds the kind from the last
  // success.
  EXPECT_EQ(kind, KaVarKind::ObjectPtr);
  EXPECT_STREQ(kaVarKindName(KaVarKind::Uint64), "Uint64");
  EXPECT_EQ(kaVarKindName(static_cast<KaVarKind>(15)), nullptr);
}

// The external variable table of the next tests.
const char kExternVars[] =
    "class,name,kind,default,second,f0,f1,f2,f3,f4,f5,f6,f7\r\n"
    "ObjTestVars,enabled,Bool,1\r\n"
    "ObjTestVars,health,int,100,0,1,0,0,0,0,0,0,1\r\n"
    "ObjTestVars,label,String,a default text longer than the inline buffer,1\r\n"
    "ObjTestVars,big,Uint64,-1\r\n"
    "ObjTestVars,bogus,Integer,5\r\n"
    "ObjTestVars,link,ObjectRef,\r\n"
    "ObjTestVars,shape,Struct,\r\n"
    "ObjTestVars,speed,Int,12\r\n"
    "ObjTestVars,enabled,Int,7\r\n"
    "ObjTestVars,,Int,1\r\n"
    "ObjTestVars,nokind,,1\r\n"
    "ObjTestVarsChild,armor,Short,7\r\n"
    "ObjTestVarsChild,health,Int,5\r\n"
    "ObjTestOther,health,Int,1\r\n";

class ExternVarsTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    BytesArchive archive(kExternVars);
    ASSERT_TRUE(m_table.Load(&archive, nullptr, nullptr));
    // The classes are already initialised at this point, so they have to be shut down before
    // InitAll will take the table.
    KaClassType::ShutdownAll();
    KaClassType::InitAll(nullptr, &m_table);
  }

  KaCsv m_table;
};

TEST_F(ExternVarsTest, RowsBecomeDefinitionsOfTheirClass) {
  const KaClassType& type = ObjTestVars::s_classType;
  const KaVarDef* health = type.FindVarDef("health");
  ASSERT_NE(health, nullptr);
  EXPECT_EQ(health->kind, KaVarKind::Int);
  EXPECT_EQ(health->location, KaVarDef::kInExtension);
  // The columns f0 to f7 are the bits of the flags, lowest first. The row sets f0 and f7, which
  // gives 1 + 128 = 0x81.
  EXPECT_EQ(health->flags, 0x81);
  EXPECT_EQ(health->secondOffset, 0);
  EXPECT_STREQ(health->defaultValue.c_str(), "100");
  ASSERT_NE(type.FindVarDef("label"), nullptr);
  // The "second" column of this row is 1, so the variable has a second value stored beside the
  // first. An offset of 0, as for "health", means that there is none.
  EXPECT_NE(type.FindVarDef("label")->secondOffset, 0);
  // Unknown kinds, kinds without storage, empty names and kinds are skipped; a static name wins,
  // and so does the first row of a name given twice.
  for (const char* skipped : {"bogus", "link", "shape", "nokind", ""})
    EXPECT_EQ(type.FindVarDef(skipped), nullptr);
  EXPECT_EQ(type.FindVarDef("speed")->location, KaVarDef::kInObject);
  EXPECT_EQ(type.FindVarDef("enabled")->kind, KaVarKind::Bool);

  // The list: static definitions, then external ones in table order.
  const char* expected[] = {"speed", "title", "enabled", "health", "label", "big"};
  // Two static definitions and four rows. The other seven rows of this class are dropped: bogus,
  // link, shape, speed, the second enabled, the one without a name and nokind.
  ASSERT_EQ(type.GetVarCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(type.GetVar(i)->name.c_str(), expected[i]);

  // The child inherits the list and adds its own behind the parent's storage.
  const KaClassType& child = ObjTestVarsChild::s_classType;
  // Six inherited definitions and "armor". The child's own "health" row is dropped because the
  // name is already inherited, and entry 3 is the very definition that the parent holds.
  ASSERT_EQ(child.GetVarCount(), 7);
  EXPECT_EQ(child.GetVar(3), health);
  const KaVarDef* armor = child.GetVar(6);
  EXPECT_STREQ(armor->name.c_str(), "armor");
  // New variables start behind the parent's storage, so the offsets in inherited definitions also
  // hold for objects of the child class.
  EXPECT_GE(armor->offset, type.GetStorageSize());
  EXPECT_EQ(child.GetStorageSize(), type.GetStorageSize() + child.GetOwnStorageSize());
  // A class without variables of its own shares its parent's list.
  EXPECT_EQ(ObjTestChild::s_classType.GetVarCount(), 0);
}

TEST_F(ExternVarsTest, ObjectsFindTheirVariablesWithTheirDefaults) {
  ObjTestVarsChild object;
  KaVarRef ref;
  ASSERT_TRUE(object.FindVar("health", ref));
  EXPECT_EQ(*static_cast<int32_t*>(ref.value), 100);
  EXPECT_EQ(ref.second, nullptr);
  ASSERT_TRUE(object.FindVar("enabled", ref));
  EXPECT_EQ(*static_cast<uint8_t*>(ref.value), 1);
  ASSERT_TRUE(object.FindVar("big", ref));
  EXPECT_EQ(*static_cast<uint64_t*>(ref.value), UINT64_MAX);
  ASSERT_TRUE(object.FindVar("armor", ref));
  EXPECT_EQ(*static_cast<int16_t*>(ref.value), 7);
  ASSERT_TRUE(object.FindVar("label", ref));
  EXPECT_STREQ(static_cast<KaStr*>(ref.value)->c_str(), "a default text longer than the inline buffer");
  ASSERT_NE(ref.second, nullptr);
  EXPECT_STREQ(static_cast<KaStr*>(ref.second)->c_str(), "a default text longer than the inline buffer");
  SetVarFromText("another text that needs a heap buffer too", ref.value, KaVarKind::String);

  // Values in the extension record are aligned to their kind.
  for (int i = 0; i < object.GetClassType()->GetVarCount(); ++i) {
    const KaVarDef* def = object.GetClassType()->GetVar(i);
    ASSERT_TRUE(object.FindVar(def->name.c_str(), ref));
    int32_t size = kaVarKindSize(def->kind);
    // Number kinds are aligned to their size, such as 8 for Uint64 and 2 for Short. A KaStr is a
    // class whose size need not be its alignment, so that is asked for directly.
    size_t alignment = def->kind == KaVarKind::String ? alignof(KaStr) : static_cast<size_t>(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ref.value) % alignment, 0u) << def->name.c_str();
  }

  // Static variables lie in the object.
  ASSERT_TRUE(object.FindVar("speed", ref));
  EXPECT_EQ(ref.value, &object.speed);
  // The reference points into the object, so a write through it changes the member itself.
  SetVarFromText("44", ref.value, KaVarKind::Int);
  EXPECT_EQ(object.speed, 44);
  ASSERT_TRUE(object.FindVar("title", ref));
  EXPECT_EQ(ref.value, &object.title);
  EXPECT_FALSE(object.FindVar("bogus", ref));
  EXPECT_FALSE(object.FindVar(nullptr, ref));
}

TEST_F(ExternVarsTest, ObjectsCanCarryVariablesOfTheirOwn) {
  // Both definitions use the offset of speed, so "extra" is a second name for that member and
  // needs no storage of its own.
  static const KaVarDef extra("extra", KaVarKind::Int, "", kaMemberOffset(&ObjTestVars::speed));
  static const KaVarDef clash("health", KaVarKind::Int, "", kaMemberOffset(&ObjTestVars::speed));
  ObjTestVars object;
  KaVarRef ref;
  EXPECT_FALSE(object.FindVar("extra", ref));
  EXPECT_TRUE(object.AddVar(&extra));
  // A name the object already knows is refused, whether it was added to this object before or,
  // like "health", comes from its class.
  EXPECT_FALSE(object.AddVar(&extra));
  EXPECT_FALSE(object.AddVar(&clash));
  ASSERT_TRUE(object.FindVar("extra", ref));
  EXPECT_EQ(ref.value, &object.speed);
  // Another object of the class does not have it.
  ObjTestVars other;
  EXPECT_FALSE(other.FindVar("extra", ref));
}

TEST_F(ExternVarsTest, ARecordMadeBeforeTheTablesHasNoRoomForTheirVariables) {
  KaClassType::ShutdownAll();
  ObjTestVars early;
  // Asking for the ring makes the object's extension record exist while the classes are shut down
  // and have no external variables. The record is not enlarged later, so FindVar has to answer
  // false for "health" instead of pointing past its end.
  ASSERT_NE(early.ConnectionRing(), nullptr);
  KaClassType::InitAll(nullptr, &m_table);
  KaVarRef ref;
  EXPECT_FALSE(early.FindVar("health", ref));
  ObjTestVars late;
  EXPECT_TRUE(late.FindVar("health", ref));
}

TEST_F(ObjectTest, ObjectsTravelThroughArchivesByClassReference) {
  KaMemPacket packet;
  packet.BeginWrite();
  ObjTestPoint point;
  point.xy[0] = 17;
  point.xy[1] = -4;
  {
    KaMemPacketArchive writer(packet, false);
    EXPECT_TRUE(writer.WriteObject(&point, true));
  }
  packet.BeginRead();
  KaMemPacketArchive reader(packet, true);
  // The class reference in the packet tells which class to create, and the new object then loads
  // its own contents. The caller owns the result.
  KaObject* copy = reader.ReadObject(nullptr);
  ASSERT_NE(copy, nullptr);
  // The class is checked before the casts below rely on it.
  ASSERT_EQ(copy->GetClassType(), &ObjTestPoint::s_classType);
  EXPECT_EQ(static_cast<ObjTestPoint*>(copy)->xy[1], -4);

  // SerializeObject moves the contents alone, without the class reference.
  packet.BeginWrite();
  point.xy[1] = 99;
  {
    KaMemPacketArchive writer(packet, false);
    writer.SerializeObject(point);
  }
  packet.BeginRead();
  KaMemPacketArchive contents(packet, true);
  // Without a class reference the reader cannot know what to create, so the contents are loaded
  // into an object that already exists.
  contents.SerializeObject(*copy);
  EXPECT_EQ(static_cast<ObjTestPoint*>(copy)->xy[1], 99);
  delete copy;

  // A class whose Serialize fails is refused both ways.
  KaMemoryArchive archive;
  archive.Create(16);
  ObjTestMortal mortal;
  EXPECT_FALSE(archive.WriteObject(&mortal, true));
  EXPECT_EQ(Count("ERROR: 写入Object [ObjTestMortal]失败.\n"), 1);
  // The refused write still left the class reference in the archive. That is how the failed read
  // below can name ObjTestMortal in its message.
  BytesArchive stored(std::string(reinterpret_cast<const char*>(archive.GetData()), archive.GetLength()));
  EXPECT_EQ(stored.ReadObject(nullptr), nullptr);
  EXPECT_EQ(Count("ERROR: 读取Object [ObjTestMortal]失败.\n"), 1);
  // A well-formed reference (2 + 1 + 3 bytes) to a class that is not registered. It fails before
  // any object is made, and with a different message.
  BytesArchive unknown(std::string("\0\0\x03Xyz", 6));
  EXPECT_EQ(unknown.ReadObject(nullptr), nullptr);
  EXPECT_EQ(Count("Warning: Cannot call ReadObject.\n"), 1);
}

}  // namespace
}  // namespace ka_base
