/*
 * Checks variables that read and write storage the test hands them, and then the registry that
 * finds them by name and privilege. A value set as text, number or flag goes through type check
 * and clamp into the storage, and the tests read both the storage and the getter. The registry
 * tests add variables by hand or through RegisterStatics and follow what happens when either side
 * is destroyed first. Static variables are shared by the whole process, so a test that changes one
 * puts it back. The last test starts a base, because a change is announced through that base's
 * event broadcast.
 */
#include "ka_var.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ka_base.h"
#include "ka_event.h"
#include "ka_event_broadcast.h"

namespace ka_base {

// Two static declarations of one name: the registry keeps the later one.
KaStaticVar g_dupEarlier("test_dup", 0, 1, 0, -1);
// Holds 2 where the earlier one holds 1, so the value found under the name tells which declaration
// was kept.
KaStaticVar g_dupLater("test_dup", 0, 2, 0, -1);

namespace {

// ---- values from text ----

TEST(KaVarTest, BoolFromText) {
  bool value = false;
  KaVar var("t", KaVar::kBool, &value);
  // A text gives true when it begins with "true" in either case or is a nonzero number such as
  // "-2"; "yes" and the cut-off "tru" are neither and give false.
  const std::pair<const char*, bool> cases[] = {
      {"TRUE", true}, {"true1", true}, {"1", true},        {"-2", true}, {"False", false},
      {"0", false},   {"yes", false},  {"falsely", false}, {"", false},  {"tru", false},
  };
  for (const auto& [text, expected] : cases) {
    // Starting from the opposite value makes a set that does nothing fail the row.
    value = !expected;
    EXPECT_TRUE(var.SetFromText(text)) << text;
    EXPECT_EQ(value, expected) << text;
  }
}

TEST(KaVarTest, NumbersAndTextFromText) {
  int32_t number = 0;
  float ratio = 0.0f;
  KaStr text;
  KaVar intVar("i", KaVar::kInt, &number);
  KaVar floatVar("f", KaVar::kFloat, &ratio);
  KaVar textVar("s", KaVar::kText, &text);

  // Reading skips leading blanks and stops at the first byte that is no digit, so "12abc" gives
  // 12. A number beyond 32 bits ends at the nearest limit and does not wrap.
  const std::pair<const char*, int32_t> ints[] = {
      {"42", 42},
      {" -7", -7},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  for (const auto& [input, expected] : ints) {
    // True means that the variable could be set, not that the text was a proper number: "abc" is
    // accepted and stores 0.
    EXPECT_TRUE(intVar.SetFromText(input)) << input;
    EXPECT_EQ(number, expected) << input;
  }
  const std::pair<const char*, float> floats[] = {
      {"1.5", 1.5f}, {"2.5e1", 25.0f}, {"-0.25x", -0.25f}, {"x", 0.0f}};
  for (const auto& [input, expected] : floats) {
    EXPECT_TRUE(floatVar.SetFromText(input)) << input;
    EXPECT_EQ(ratio, expected) << input;
  }
  EXPECT_TRUE(textVar.SetFromText("some text"));
  EXPECT_STREQ(text.c_str(), "some text");
  EXPECT_STREQ(textVar.GetText(), "some text");
}

TEST(KaVarTest, InvalidTypeAndPerObjectVariablesAreNotSet) {
  int32_t raw = 5;
  KaVar invalid("bad", 3, &raw);
  EXPECT_FALSE(invalid.SetFromText("1"));
  EXPECT_EQ(raw, 5);

  // There is no storage here, just an offset of 24 into some object, so the setters have no
  // address to write to and GetInt falls back to 0.
  KaVar perObject("member", KaVar::kInt | KaVar::kPerObject, nullptr, 24);
  EXPECT_TRUE(perObject.IsPerObject());
  EXPECT_EQ(perObject.ObjectOffset(), 24u);
  EXPECT_FALSE(perObject.SetFromText("1"));
  perObject.SetInt(3);  // must not touch anything
  EXPECT_EQ(perObject.GetInt(), 0);
}

TEST(KaVarTest, SettersOfAnotherTypeDoNothing) {
  int32_t number = 1;
  KaVar var("n", KaVar::kInt, &number);
  // The setter must match the declared type. Nothing is converted, and a getter of another type
  // gives its own empty value, which for text is "" and not null.
  var.SetBool(true);
  var.SetFloat(9.0f);
  var.SetText("9");
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(var.GetBool());
  EXPECT_EQ(var.GetFloat(), 0.0f);
  EXPECT_STREQ(var.GetText(), "");
  var.SetInt(4);
  EXPECT_EQ(var.GetInt(), 4);
}

// ---- clamping ----

TEST(KaVarTest, IntegersAreClampedToTheirRange) {
  int32_t number = 0;
  KaVar var("n", KaVar::kClamp, &number, 0, 10);
  EXPECT_EQ(var.Type(), KaVar::kInt);  // the storage decides the type
  const std::pair<const char*, int32_t> cases[] = {{"15", 10}, {"-3", 0}, {"10", 10}, {"0", 0}, {"7", 7}};
  for (const auto& [text, expected] : cases) {
    var.SetFromText(text);
    EXPECT_EQ(number, expected) << text;
  }
  // Without the clamp flag the range is not used.
  KaVar unclamped("unclamped", 0, &number, 0, 10);
  unclamped.SetInt(15);
  EXPECT_EQ(number, 15);
}

TEST(KaVarTest, StaticVariablesClampOnlyWithARange) {
  KaStaticVar ranged("ranged", 0, 5, 1, 3);
  EXPECT_EQ(ranged.GetInt(), 5);  // the initial value is kept as declared
  ranged.SetInt(9);
  EXPECT_EQ(ranged.GetInt(), 3);
  // A maximum below the minimum, here 0 and -1, means no range. The clamp flag is then dropped
  // even though it was asked for, otherwise -50 could not be stored.
  KaStaticVar open("open", KaVar::kClamp, 0, 0, -1);
  EXPECT_EQ(open.Flags() & KaVar::kClamp, 0u);
  open.SetInt(-50);
  EXPECT_EQ(open.GetInt(), -50);
  open.SetFromText("1234567");
  EXPECT_EQ(open.GetInt(), 1234567);
}

TEST(KaVarTest, FloatsAreClampedAndNaNIsKept) {
  float ratio = 0.0f;
  KaVar var("r", KaVar::kClamp, &ratio, -1.0f, 1.0f);
  var.SetFloat(2.5f);
  EXPECT_EQ(ratio, 1.0f);
  var.SetFloat(-7.0f);
  EXPECT_EQ(ratio, -1.0f);
  var.SetFloat(0.25f);
  EXPECT_EQ(ratio, 0.25f);
  // NaN is neither below -1 nor above 1, so neither bound replaces it.
  var.SetFloat(NAN);
  EXPECT_TRUE(std::isnan(ratio));
}

// ---- privileges ----

TEST(KaVarTest, PrivilegeDefaultsToNine) {
  int32_t number = 0;
  KaVar plain("plain", KaVar::kInt, &number);
  // A privilege of 0 that was given must stay distinct from none given, which reads as 9.
  KaVar zero("zero", KaVar::kInt | KaVar::Privilege(0), &number);
  KaVar bit31("bit31", KaVar::kInt | 0x80000000u, &number);  // bit 31 alone: privilege 0, given
  KaVar high("high", KaVar::kInt | KaVar::Privilege(127), &number);
  EXPECT_EQ(plain.Privilege(), 9);
  EXPECT_EQ(zero.Privilege(), 0);
  EXPECT_EQ(bit31.Privilege(), 0);
  EXPECT_EQ(high.Privilege(), 127);

  KaVarMgr registry;
  registry.Add(&plain);
  // The last argument is the caller's level, and it must reach the variable's 9: levels 0 and 8
  // fail, 9 passes.
  EXPECT_FALSE(registry.SetFromText("plain", "5", 0));
  EXPECT_EQ(number, 0);
  EXPECT_EQ(registry.Find("plain", 8), nullptr);
  EXPECT_TRUE(registry.SetFromText("plain", "5", 9));
  EXPECT_EQ(number, 5);
  EXPECT_FALSE(registry.SetFromText("missing", "5", 127));
}

// ---- the registry ----

TEST(KaVarMgrTest, FindsByWholeNamesOnly) {
  int32_t number = 0;
  KaVar var("speed", KaVar::kInt | KaVar::Privilege(0), &number);
  KaVarMgr registry;
  EXPECT_TRUE(registry.Add(&var));
  // Starts as a non-null pointer so that the check below proves Find clears it; it is compared but
  // not dereferenced.
  KaObject* object = reinterpret_cast<KaObject*>(&number);
  EXPECT_EQ(registry.Find("speed", 0, &object), &var);
  EXPECT_EQ(object, nullptr);
  for (const char* name : {"", "speed.x", "obj.speed", ".speed", "Speed", "spee"}) {
    EXPECT_EQ(registry.Find(name, 127), nullptr) << name;
  }
  EXPECT_EQ(registry.Find(nullptr, 127), nullptr);
}

TEST(KaVarMgrTest, KeepsTheFirstOfOneNameAndSkipsPerObjectVariables) {
  int32_t a = 1;
  int32_t b = 2;
  KaVar first("same", KaVar::kInt, &a);
  KaVar second("same", KaVar::kInt, &b);
  KaVar member("member", KaVar::kInt | KaVar::kPerObject, nullptr, 8);
  KaVarMgr registry;
  EXPECT_TRUE(registry.Add(&first));
  // Add keeps the variable that came first, the reverse of RegisterStatics, where the later
  // declaration of a name wins.
  EXPECT_FALSE(registry.Add(&second));
  EXPECT_FALSE(registry.Add(&member));
  EXPECT_EQ(registry.Find("same", 9), &first);
  EXPECT_EQ(registry.Count(), 1);
}

TEST(KaVarMgrTest, WalksInByteOrderAndSurvivesRemoval) {
  int32_t n = 0;
  KaVar b("b", KaVar::kInt, &n);
  KaVar upper("B", KaVar::kInt, &n);
  KaVar a("a", KaVar::kInt, &n);
  KaVar c("c", KaVar::kInt, &n);
  KaVarMgr registry;
  // Added out of order on purpose. Upper case sorts first because 'B' is 0x42 and 'a' is 0x61.
  for (KaVar* var : {&b, &upper, &a, &c}) registry.Add(var);
  std::vector<std::string> names;
  for (KaVar* var = registry.First(); var != nullptr; var = registry.Next()) {
    names.push_back(var->Name());
    // The walk stands on "a" and "b" would come next; Next must go on to "c" and not follow the
    // removed entry.
    if (var == &a) registry.Remove(&b);  // removing the next one during the walk
  }
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "c"}));
  KaVarMgr empty;
  EXPECT_EQ(empty.First(), nullptr);
}

TEST(KaVarMgrTest, VariablesAndRegistriesLetGoOfEachOther) {
  int32_t n = 0;
  auto registry = std::make_unique<KaVarMgr>();
  {
    // Leaving the scope destroys the variable, which has to take itself out of the registry.
    KaVar scoped("scoped", KaVar::kInt, &n);
    registry->Add(&scoped);
    EXPECT_EQ(registry->Count(), 1);
  }
  EXPECT_EQ(registry->Count(), 0);
  EXPECT_EQ(registry->Find("scoped", 127), nullptr);

  KaVar kept("kept", KaVar::kInt, &n);
  registry->Add(&kept);
  // Now the registry goes first. It must release the variable, or another registry could not take
  // it.
  registry.reset();
  KaVarMgr other;
  EXPECT_TRUE(other.Add(&kept));
}

TEST(KaVarMgrTest, RegisterStaticsTakesDeclarationsBeforeAndAfter) {
  auto registry = std::make_unique<KaVarMgr>();
  registry->RegisterStatics();
  KaVar* dup = registry->Find("test_dup", 9);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->GetInt(), 2);
  KaVar* opening = registry->Find("opening_files", 9);
  ASSERT_EQ(opening, &g_varOpeningFiles);
  EXPECT_EQ(opening->Privilege(), 9);
  EXPECT_EQ(opening->Type(), KaVar::kInt);
  EXPECT_EQ(opening->Flags() & KaVar::kClamp, 0u);
  EXPECT_EQ(registry->Find("opening_files", 8), nullptr);

  // A declaration while the registry lives joins it at once.
  int32_t n = 0;
  // No Add is called: constructing the variable is enough once RegisterStatics has run.
  KaVar late("late", KaVar::kInt, &n);
  EXPECT_EQ(registry->Find("late", 9), &late);
  // A second run changes nothing.
  registry->Remove(&late);
  registry->RegisterStatics();
  EXPECT_EQ(registry->Find("late", 9), nullptr);

  // A registry made after the first one is gone (a base created again) gets every declaration.
  registry.reset();
  KaVarMgr again;
  again.RegisterStatics();
  // Removing a variable concerns one registry; the declaration itself remains, so the new registry
  // takes it.
  EXPECT_EQ(again.Find("late", 9), &late);
  EXPECT_EQ(again.Find("test_dup", 9), &g_dupLater);
  EXPECT_NE(again.Find("opening_files", 9), nullptr);
}

TEST(KaVarTest, OpeningFilesCountsAtomically) {
  // Other tests may have moved this process-wide counter, so the check is relative to its present
  // value.
  int32_t before = g_varOpeningFiles.GetInt();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 10000; ++i) {
        g_varOpeningFiles.Add(1);
        // Cancels out over the loop, 5000 up and 5000 down, so each thread adds 10000 net and a
        // lost update shows in the sum.
        g_varOpeningFiles.Add(i % 2 == 0 ? 1 : -1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(g_varOpeningFiles.GetInt(), before + 4 * 10000);
  g_varOpeningFiles.Add(-4 * 10000);
}

// ---- "VarModified" ----

std::vector<uintptr_t> g_modified;
void OnVarModified(const uintptr_t* args) { g_modified.push_back(args[0]); }

TEST(KaVarTest, AnnouncesEverySet) {
  int32_t number = 0;
  bool flag = false;
  KaVar announced("announced", KaVar::kAnnounce | KaVar::kClamp, &number, 0, 3);
  KaVar boolVar("quiet", KaVar::kBool, &flag);
  // Outside the base's run a set is only kept.
  announced.SetInt(1);
  EXPECT_EQ(number, 1);

  ASSERT_TRUE(kaBaseInit("+[base]\nName=test\n", nullptr, 0)) << kaGetLastBaseError();
  KaEventBroadcast* broadcast = kaGetBase()->GetEventBroadcast();
  int32_t id = broadcast->ConnectFunction(&g_evVarModified, OnVarModified);
  g_modified.clear();
  announced.SetInt(1);          // unchanged: still announced
  announced.SetFromText("99");  // clamped
  announced.SetBool(true);      // another type: nothing set, nothing sent
  boolVar.SetBool(true);        // no announce flag
  EXPECT_EQ(number, 3);
  // Two entries, from SetInt(1) and SetFromText("99"), each carrying the variable's address as its
  // first argument.
  EXPECT_EQ(g_modified, (std::vector<uintptr_t>(2, reinterpret_cast<uintptr_t>(&announced))));
  // The broadcast was reached through the base, so the connection is dropped before the base is
  // released.
  broadcast->Disconnect(id);
  kaBaseRelease();
}

}  // namespace
}  // namespace ka_base
