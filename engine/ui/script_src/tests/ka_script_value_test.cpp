/*
 * Checks how Lua values become ScriptValue objects, which hold one kind of value at a time and
 * stay valid after the Lua stack is cleared. The plain tests cover the setters, the typed readers
 * and the order that places values as table keys. The LuaState tests put a value on a real Lua
 * stack, convert it with GetScriptArg or ReadTable and check the answer code, the result and,
 * where it matters, the stack height. Tables are converted recursively, so cycles and deep nesting
 * have tests of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <lua.hpp>
#include <string>

#include "ka_script_value.h"

namespace ka_script {
namespace {

// Gives each test a fresh state with all standard Lua libraries, so expressions can use functions
// such as print and coroutine.create.
class LuaState : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override { lua_close(L); }

  // Pushes the value of a Lua expression.
  void Push(const std::string& expression) {
    // A failed ASSERT here leaves only this helper: the test is marked as failed, but the caller
    // goes on with the error message on top of the stack.
    const std::string code = "return " + expression;
    ASSERT_EQ(luaL_loadstring(L, code.c_str()), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  }
  // Reads the value of an expression with GetScriptArg; the stack is left empty.
  ScriptValue Read(const std::string& expression, int* answer = nullptr) {
    Push(expression);
    ScriptValue value;
    int result = GetScriptArg(L, -1, &value);
    if (answer) *answer = result;
    // Clears the whole stack, including anything the test pushed before, so the returned value
    // must not depend on the Lua value it came from.
    lua_settop(L, 0);
    return value;
  }

  lua_State* L = nullptr;
};

ScriptValue Number(double n) {
  ScriptValue v;
  v.SetNumber(n);
  return v;
}
ScriptValue Text(const char* t) {
  ScriptValue v;
  v.SetString(t);
  return v;
}
ScriptValue Bool(bool b) {
  ScriptValue v;
  v.SetBool(b);
  return v;
}

// Each setter is followed by a look at the field set before it, which must be back at its default:
// "" for text, 0 for a number, false, or an empty table.
TEST(ScriptValue, SettersKeepOnlyTheirOwnField) {
  ScriptValue v;
  EXPECT_EQ(v.GetKind(), ScriptValue::kNil);
  v.SetString("abc");
  v.SetNumber(2.5);
  EXPECT_EQ(v.GetKind(), ScriptValue::kNumber);
  EXPECT_EQ(v.GetText(), "");
  v.SetBool(true);
  EXPECT_EQ(v.GetNumber(), 0.0);
  ScriptTable table;
  table[Number(1)] = Text("one");
  v.SetTable(table);
  EXPECT_FALSE(v.GetFlag());
  EXPECT_EQ(v.GetTable().size(), 1u);
  v.SetPointer(0x1234567890ull);
  EXPECT_TRUE(v.GetTable().empty());
  EXPECT_EQ(v.GetPointer(), 0x1234567890ull);

  // Copies are deep.
  ScriptValue outer;
  outer.SetTable(table);
  // Taken while the table has one entry. The second entry is added to the local table and handed
  // to outer only, so copy must stay at 1 while outer reaches 2.
  ScriptValue copy = outer;
  table[Number(2)] = Text("two");
  outer.SetTable(table);
  EXPECT_EQ(copy.GetTable().size(), 1u);
  EXPECT_EQ(outer.GetTable().size(), 2u);
}

// A reader writes its target only when the kind matches, so a caller can preset a default. Nothing
// is converted: the text "12" is not read as the integer 12.
TEST(ScriptValue, ReadersLeaveOtherKindsAlone) {
  int i = 7;
  float f = 7.0f;
  bool b = true;
  const char* t = "keep";
  Text("12").AsInt(i);
  Number(1).AsBool(b);
  Number(3).AsString(t);
  Bool(true).AsFloat(f);
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(b);
  EXPECT_STREQ(t, "keep");
  EXPECT_EQ(f, 7.0f);

  // A named value, because AsString hands out a pointer into the value's own text; that pointer is
  // good only while the value lives unchanged.
  ScriptValue text = Text("own");
  text.AsString(t);
  EXPECT_EQ(t, text.GetText().c_str());
  Number(0.1).AsFloat(f);
  EXPECT_EQ(f, 0.1f);
  // Too large for a float, so the result is infinity with the number's sign.
  Number(1e300).AsFloat(f);
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
  Number(-1e300).AsFloat(f);
  EXPECT_EQ(f, -std::numeric_limits<float>::infinity());
}

TEST(ScriptValue, AsIntTruncatesTowardZeroAndSaturates) {
  const struct {
    double number;
    int expected;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {2147483647.0, 2147483647},
               {2147483648.0, 2147483647},
               {1e300, 2147483647},
               {-2147483648.0, -2147483647 - 1},
               {-1e300, -2147483647 - 1},
               {std::numeric_limits<double>::infinity(), 2147483647},
               {std::nan(""), 0}};
  for (const auto& c : cases) {
    // Starts at a value no case expects, so the NaN case proves that 0 is really written and the
    // target not just left alone.
    int out = 99;
    Number(c.number).AsInt(out);
    EXPECT_EQ(out, c.expected) << c.number;
  }
}

TEST(ScriptValue, OrderByKindThenValue) {
  ScriptValue nil;
  ScriptValue table;
  table.SetTable(ScriptTable{});
  ScriptValue pointer;
  pointer.SetPointer(1);
  // Strictly ascending, so Less must hold exactly when i < j, and never for a value and itself.
  // The kinds rank nil, number, bool, text, table, pointer. "\xE4" after "a" requires bytes to
  // compare as unsigned; as a signed char it would be negative and come first.
  const ScriptValue ordered[] = {nil, Number(-1), Number(2), Bool(false), Bool(true), Text(""), Text("a"),
                                 Text("\xE4"), table, pointer};
  for (size_t i = 0; i < std::size(ordered); ++i) {
    for (size_t j = 0; j < std::size(ordered); ++j) {
      EXPECT_EQ(ScriptValue::Less(ordered[i], ordered[j]), i < j) << i << " " << j;
    }
  }
  // NaN is less than no number and no number is less than it.
  EXPECT_FALSE(ScriptValue::Less(Number(std::nan("")), Number(1)));
  EXPECT_FALSE(ScriptValue::Less(Number(1), Number(std::nan(""))));
  EXPECT_FALSE(ScriptValue::Less(nil, nil));
}

TEST_F(LuaState, ArgumentsTakeTheKindOfTheirLuaType) {
  // The Lua type decides, not what Lua could convert: a string of digits stays text.
  EXPECT_EQ(Read("'12'").GetKind(), ScriptValue::kText);
  EXPECT_EQ(Read("'12'").GetText(), "12");
  EXPECT_EQ(Read("12").GetKind(), ScriptValue::kNumber);
  EXPECT_EQ(Read("false").GetKind(), ScriptValue::kBool);
  // The Lua string has a zero byte in the middle, and the text ends there.
  EXPECT_EQ(Read("'a\\0b'").GetText(), "a");
  for (const char* unread : {"nil", "print", "coroutine.create(function() end)"}) {
    int answer = -1;
    EXPECT_EQ(Read(unread, &answer).GetKind(), ScriptValue::kNil) << unread;
    // A type that cannot be represented, such as a function or a coroutine, is no error: the
    // answer is kScriptOk and the value is nil.
    EXPECT_EQ(answer, kScriptOk);
  }
}

TEST_F(LuaState, ArgumentIndexOutsideTheStack) {
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  ScriptValue v = Text("unchanged");
  // With two values on the stack the usable indexes are 1, 2, -1 and -2; these are the nearest
  // ones outside. A refused index leaves the output as it was.
  for (int index : {0, 3, -3}) {
    EXPECT_EQ(GetScriptArg(L, index, &v), kScriptBadArg) << index;
  }
  EXPECT_EQ(v.GetText(), "unchanged");
  EXPECT_EQ(GetScriptArg(L, -2, nullptr), kScriptNoOut);
  EXPECT_EQ(GetScriptArg(L, -2, &v), kScriptOk);
  EXPECT_EQ(v.GetNumber(), 1);
}

TEST_F(LuaState, UserdataGivesItsPointerWord) {
  // Two words long, but only the first one is read as the pointer.
  auto* block = static_cast<uintptr_t*>(lua_newuserdata(L, sizeof(uintptr_t) * 2));
  block[0] = 0xFEDCBA9876543210ull;
  ScriptValue v;
  EXPECT_EQ(GetScriptArg(L, -1, &v), kScriptOk);
  EXPECT_EQ(v.GetKind(), ScriptValue::kPointer);
  EXPECT_EQ(v.GetPointer(), 0xFEDCBA9876543210ull);
  // A block smaller than a word gives the bytes it has.
  *static_cast<uint8_t*>(lua_newuserdata(L, 1)) = 0xAB;
  EXPECT_EQ(GetScriptArg(L, -1, &v), kScriptOk);
  // The one byte present is used and the rest of the word reads as zero; reading a full word would
  // run past the block.
  EXPECT_EQ(v.GetPointer(), 0xABu);
}

TEST_F(LuaState, ReadTableWithNestedTableAndBooleanKeys) {
  ScriptValue v = Read("{10, 20, x = {1}, [true] = 't', [false] = 'f', [print] = 5}");
  ASSERT_EQ(v.GetKind(), ScriptValue::kTable);
  const ScriptTable& t = v.GetTable();
  // The entries are 1, 2, "x", true, false and the nil that stands for the function key.
  EXPECT_EQ(t.size(), 6u);  // the function key reads as nil
  EXPECT_EQ(t.at(Number(1)).GetNumber(), 10);
  EXPECT_EQ(t.at(Number(2)).GetNumber(), 20);
  EXPECT_EQ(t.at(Bool(true)).GetText(), "t");
  EXPECT_EQ(t.at(Bool(false)).GetText(), "f");
  EXPECT_EQ(t.at(ScriptValue()).GetNumber(), 5);
  const ScriptValue& x = t.at(Text("x"));
  ASSERT_EQ(x.GetKind(), ScriptValue::kTable);
  EXPECT_EQ(x.GetTable().at(Number(1)).GetNumber(), 1);
}

TEST_F(LuaState, ReadTableAnswers) {
  lua_pushnumber(L, 1);
  ScriptValue v = Text("unchanged");
  EXPECT_EQ(ScriptValue::ReadTable(L, -1, &v), kScriptNotTable);
  EXPECT_EQ(v.GetText(), "unchanged");
  // The value on the stack is still a number, so this also shows that a missing output is reported
  // before a wrong type.
  EXPECT_EQ(ScriptValue::ReadTable(L, -1, nullptr), kScriptNoOut);
  lua_newtable(L);
  EXPECT_EQ(ScriptValue::ReadTable(L, -1, &v), kScriptOk);
  EXPECT_EQ(v.GetKind(), ScriptValue::kTable);
  // The number and the table are all that is left: the traversal has to remove every key and value
  // it pushes.
  EXPECT_EQ(lua_gettop(L), 2);
  // A positive index reads the same table.
  EXPECT_EQ(ScriptValue::ReadTable(L, 2, &v), kScriptOk);
}

TEST_F(LuaState, CyclicTableReadsTheCycleAsNil) {
  ScriptValue v = Read("(function() local t = {name = 'root'}; t.self = t; t.child = {up = t, n = 1}; return t end)()");
  const ScriptTable& t = v.GetTable();
  EXPECT_EQ(t.at(Text("name")).GetText(), "root");
  // The key is kept with a nil value; at() would throw if the entry had been dropped.
  EXPECT_EQ(t.at(Text("self")).GetKind(), ScriptValue::kNil);
  const ScriptTable& child = t.at(Text("child")).GetTable();
  EXPECT_EQ(child.at(Text("up")).GetKind(), ScriptValue::kNil);
  EXPECT_EQ(child.at(Text("n")).GetNumber(), 1);
  // The same table twice side by side is no cycle.
  ScriptValue shared = Read("(function() local s = {1}; return {a = s, b = s} end)()");
  // Only a table that is still being read counts as a cycle. One that is finished is read again in
  // full, so b gets its own copy of s.
  EXPECT_EQ(shared.GetTable().at(Text("b")).GetTable().size(), 1u);
}

TEST_F(LuaState, DepthLimitAnswersNilForTheDeeperValue) {
  const int depth = kaScriptTableDepth();
  // depth + 1 nested tables: the innermost one lies beyond the limit.
  std::string expression = "{leaf = 1}";
  // For a depth of 3 this gives {inner = {inner = {inner = {leaf = 1}}}}, four tables. The walk
  // below takes two steps to the third table, whose inner must be nil.
  for (int i = 0; i < depth; ++i) expression = "{inner = " + expression + "}";
  ScriptValue v = Read(expression);
  const ScriptValue* level = &v;
  for (int i = 1; i < depth; ++i) {
    ASSERT_EQ(level->GetKind(), ScriptValue::kTable) << i;
    level = &level->GetTable().at(Text("inner"));
  }
  ASSERT_EQ(level->GetKind(), ScriptValue::kTable);
  EXPECT_EQ(level->GetTable().at(Text("inner")).GetKind(), ScriptValue::kNil);

  // Exactly at the limit the innermost table is still read.
  std::string fits = "{leaf = 1}";
  for (int i = 1; i < depth; ++i) fits = "{inner = " + fits + "}";
  v = Read(fits);
  // Assigning v replaced the tables that level pointed into, so the walk has to start again from
  // the top.
  level = &v;
  for (int i = 1; i < depth; ++i) level = &level->GetTable().at(Text("inner"));
  EXPECT_EQ(level->GetTable().at(Text("leaf")).GetNumber(), 1);
}

TEST_F(LuaState, DeepNestingFromAScriptDoesNotOverflow) {
  // Built by a loop, because the Lua parser limits how deeply constructors may be nested in source
  // text. The read must stop at the depth limit instead of recursing 100000 levels, and still
  // answer kScriptOk with the stack as it was.
  Push("(function() local t = {}; for i = 1, 100000 do t = {t} end; return t end)()");
  ScriptValue v;
  EXPECT_EQ(GetScriptArg(L, -1, &v), kScriptOk);
  EXPECT_EQ(lua_gettop(L), 1);
}

}  // namespace
}  // namespace ka_script
