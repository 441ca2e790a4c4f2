/*
 * Checks how native functions of many signatures become Lua functions: script arguments must
 * arrive converted to the C++ parameter types, and results must return with the right Lua type and
 * count. Template targets take the place of real natives. Each call appends the target's name and
 * parameters to g_calls and returns a fixed answer chosen by its return type, so one test can
 * compare what went in and what came out. g_calls and g_nullText are shared by the targets, so the
 * tests that compare g_calls clear it first. RegisterAll has to run before any script text that
 * calls the functions.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ka_script_fixture.h"

namespace ka_script {
namespace {

// What the targets were called with, one line a call: the function's name and its parameters
// ("null" for a null text).
std::vector<std::string> g_calls;
// What text targets answer; null when g_nullText is set.
bool g_nullText = false;

// The overloads match the parameter types used by the targets exactly. An unsigned parameter would
// not compile here, because its conversions to int, float and bool rank equally.
std::string Show(int v) { return std::to_string(v); }
// %g keeps six significant digits, so the float nearest 0.1 prints as 0.1 and 16777216 prints as
// 1.67772e+07. Expected strings for float parameters must be written in that form.
std::string Show(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}
std::string Show(bool v) { return v ? "true" : "false"; }
// The null test has to come first, since a std::string cannot be built from a null pointer. The
// quotes keep an empty text ('') apart from null, and the text '12' apart from the number 12.
std::string Show(const char* v) { return v ? "'" + std::string(v) + "'" : "null"; }

// The int and unsigned answers share one 32-bit pattern, so a result pushed with the wrong
// signedness shows up as 4294967295 in place of -1, or the reverse. For void no branch is chosen
// and nothing is returned.
template <class R>
R Answer() {
  // The branches must be discarded at compile time: a plain if would still have to compile the
  // text return inside the int version, and that fails.
  if constexpr (std::is_same_v<R, int>) {
    return -1;
  } else if constexpr (std::is_same_v<R, unsigned>) {
    return 4294967295u;
  } else if constexpr (std::is_same_v<R, bool>) {
    return true;
  } else if constexpr (std::is_same_v<R, const char*>) {
    return g_nullText ? nullptr : "answer";
  }
}

// A native target of one shape: records its parameters under the name it was registered with.
template <const char* Name, class R, class... Args>
R Target(Args... args) {
  // The name is a template argument, so each name and signature pair is a separate function that
  // knows its own name without any stored state. The fold that follows runs left to right, which
  // keeps the parameters in declaration order; with no parameters it adds nothing and the line is
  // the bare name.
  std::string line = Name;
  ((line += " " + Show(args)), ...);
  g_calls.push_back(line);
  // A void function may return a void expression, so this one body serves every result type.
  return Answer<R>();
}

// The names of the script API, one for each shape of the adapter family.
#define KA_NAME(n) constexpr char n[] = #n;
// A string literal cannot be a template argument, but a named array with static storage can. Each
// array therefore serves twice: as Target's Name and as the name under which the function is
// registered.
KA_NAME(GetGameStartParams)
KA_NAME(GetUpdateStatus)
KA_NAME(WriteInstallPathToReg)
KA_NAME(UnloadDll)
KA_NAME(StopUpdate)
KA_NAME(RenderLoadImg)
KA_NAME(FileExist)
KA_NAME(GetStrWidth)
KA_NAME(Lan)
KA_NAME(LoadDll)
KA_NAME(SetAlphaType)
KA_NAME(GetKeyState)
KA_NAME(SetStrAlign)
KA_NAME(SetClip)
KA_NAME(SetStrColor)
KA_NAME(SetFont)
KA_NAME(WindowCreate)
KA_NAME(WindowCreateFromImg)
KA_NAME(OpenUrl)
KA_NAME(ChangeUrl)
KA_NAME(GetRegString)
KA_NAME(MergerPack)
KA_NAME(StartUpdate)
KA_NAME(ShowErrorMsg)
KA_NAME(ShowMessage)
KA_NAME(ExecEx)
KA_NAME(ShellExecute)
KA_NAME(DrawImg)
KA_NAME(ShowWeb)
KA_NAME(ShowWeb2)
#undef KA_NAME

using T = const char*;

// Registers one function of every shape, as the launcher registers its script API.
void RegisterAll(lua_State* L) {
  // In each template list the result type comes first after the name, then the parameters in
  // order: Target<SetFont, void, int, int, T> returns nothing and takes two ints and a text. The
  // registration call is given no other description of the signature than the pointer's type, so a
  // type changed here changes the shape under test.
  ScriptRegisterFunction(L, GetGameStartParams, &Target<GetGameStartParams, T>);
  ScriptRegisterFunction(L, GetUpdateStatus, &Target<GetUpdateStatus, int>);
  ScriptRegisterFunction(L, WriteInstallPathToReg, &Target<WriteInstallPathToReg, bool>);
  ScriptRegisterFunction(L, UnloadDll, &Target<UnloadDll, unsigned>);
  ScriptRegisterFunction(L, StopUpdate, &Target<StopUpdate, void>);
  ScriptRegisterFunction(L, RenderLoadImg, &Target<RenderLoadImg, void, T>);
  ScriptRegisterFunction(L, FileExist, &Target<FileExist, bool, T>);
  ScriptRegisterFunction(L, GetStrWidth, &Target<GetStrWidth, int, T>);
  ScriptRegisterFunction(L, Lan, &Target<Lan, T, T>);
  ScriptRegisterFunction(L, LoadDll, &Target<LoadDll, unsigned, T>);
  ScriptRegisterFunction(L, SetAlphaType, &Target<SetAlphaType, void, int>);
  ScriptRegisterFunction(L, GetKeyState, &Target<GetKeyState, bool, int>);
  ScriptRegisterFunction(L, SetStrAlign, &Target<SetStrAlign, void, int, int>);
  ScriptRegisterFunction(L, SetClip, &Target<SetClip, void, int, int, int, int>);
  ScriptRegisterFunction(L, SetStrColor, &Target<SetStrColor, void, float, float, float>);
  ScriptRegisterFunction(L, SetFont, &Target<SetFont, void, int, int, T>);
  ScriptRegisterFunction(L, WindowCreate, &Target<WindowCreate, bool, int, int, int, int, bool>);
  ScriptRegisterFunction(L, WindowCreateFromImg, &Target<WindowCreateFromImg, bool, int, int, T, bool>);
  ScriptRegisterFunction(L, OpenUrl, &Target<OpenUrl, void, T, int>);
  ScriptRegisterFunction(L, ChangeUrl, &Target<ChangeUrl, void, T, T>);
  ScriptRegisterFunction(L, GetRegString, &Target<GetRegString, T, T, T>);
  ScriptRegisterFunction(L, MergerPack, &Target<MergerPack, bool, T, T>);
  ScriptRegisterFunction(L, StartUpdate, &Target<StartUpdate, void, T, T, int>);
  ScriptRegisterFunction(L, ShowErrorMsg, &Target<ShowErrorMsg, int, T, T, int>);
  ScriptRegisterFunction(L, ShowMessage, &Target<ShowMessage, bool, T, T, bool>);
  ScriptRegisterFunction(L, ExecEx, &Target<ExecEx, bool, T, T, T>);
  ScriptRegisterFunction(L, ShellExecute, &Target<ShellExecute, void, T, T, T, T, int>);
  ScriptRegisterFunction(L, DrawImg, &Target<DrawImg, void, T, int, int, int, int, float>);
  ScriptRegisterFunction(L, ShowWeb, &Target<ShowWeb, void, T, int, int, int, int, T>);
  ScriptRegisterFunction(L, ShowWeb2, &Target<ShowWeb2, void, T, int, int, int, int, T, int>);
}

// A skin in small: it is loaded without running, the native functions are registered, and its
// main chunk and its event functions call every one of them.
constexpr const char* kSkin = R"(
results = {}
local function keep(name, ...)
  local n = select('#', ...)
  local value = ...
  results[#results + 1] = name .. ' ' .. n .. ' ' .. type(value) .. ' ' .. tostring(value)
end

keep('GetGameStartParams', GetGameStartParams())
keep('GetUpdateStatus', GetUpdateStatus())
keep('WriteInstallPathToReg', WriteInstallPathToReg())
keep('UnloadDll', UnloadDll())
keep('StopUpdate', StopUpdate())

function GetFontSize()
  return 12
end

function Startup()
  RenderLoadImg('bg.tga')
  keep('FileExist', FileExist('render.lua'))
  keep('GetStrWidth', GetStrWidth('Hello'))
  keep('Lan', Lan('msg_title'))
  keep('LoadDll', LoadDll('plugin.so'))
  SetAlphaType(2)
  keep('GetKeyState', GetKeyState(27))
  SetStrAlign(1, 2)
  SetClip(0, 0, 640, 480)
  SetStrColor(1, 0.5, 0.25)
  SetFont(14, 700, 'Sans')
  keep('WindowCreate', WindowCreate(10, 20, 640, 480, true))
  keep('WindowCreateFromImg', WindowCreateFromImg(0, 0, 'frame.tga', false))
  OpenUrl('http://example.invalid/news', 1)
  ChangeUrl('news', 'http://example.invalid/other')
  keep('GetRegString', GetRegString('Software\\Game', 'Path'))
  keep('MergerPack', MergerPack('a.kap', 'b.kap'))
  StartUpdate('list', '127.0.0.1', 7000)
  keep('ShowErrorMsg', ShowErrorMsg('title', 'text', 3))
  keep('ShowMessage', ShowMessage('title', 'text', true))
  keep('ExecEx', ExecEx('client.exe', '-a', '.'))
  ShellExecute('open', 'readme.txt', '', '.', 1)
end

function OnRender()
  DrawImg('bg.tga', 0, 0, 640, 480, 0.75)
  ShowWeb('news', 10, 10, 300, 200, 'http://example.invalid/')
  ShowWeb2('news', 10, 10, 300, 200, 'http://example.invalid/', 1)
end
)";

TEST_F(ScriptHostTest, SkinCallsEveryAdapterShape) {
  g_calls.clear();
  g_nullText = false;
  Write("render.lua", kSkin);
  // The false argument loads the file without running it. The main chunk calls natives straight
  // away, so they must be registered between loading and Run.
  KaLuaScript* script = mgr->LoadScriptFile("render.lua", false);
  ASSERT_NE(script, nullptr);
  lua_State* L = script->GetState();
  RegisterAll(L);
  script->Run();
  // An empty stack shows that the run left nothing behind; if something is there, its text is
  // printed with the failure.
  ASSERT_EQ(lua_gettop(L), 0) << lua_tostring(L, -1);
  // The expected list below depends on this order. GetFontSize calls no native function and so
  // adds no entry.
  for (const char* event : {"GetFontSize", "Startup", "OnRender"}) {
    ScriptGetGlobal(L, event);
    // Asking for zero results discards the 12 that GetFontSize returns, so the stack is level
    // again for the next event.
    ASSERT_EQ(ScriptPCall(L, 0, 0, 0), 0) << ScriptToString(L, -1);
  }
  // One entry for each of the registered functions, in call order: first the main chunk's five,
  // then Startup's, then OnRender's. A function added to RegisterAll needs a call in kSkin and a
  // line here.
  const std::vector<std::string> calls = {
      "GetGameStartParams",
      "GetUpdateStatus",
      "WriteInstallPathToReg",
      "UnloadDll",
      "StopUpdate",
      "RenderLoadImg 'bg.tga'",
      "FileExist 'render.lua'",
      "GetStrWidth 'Hello'",
      "Lan 'msg_title'",
      "LoadDll 'plugin.so'",
      "SetAlphaType 2",
      "GetKeyState 27",
      "SetStrAlign 1 2",
      "SetClip 0 0 640 480",
      "SetStrColor 1 0.5 0.25",
      "SetFont 14 700 'Sans'",
      "WindowCreate 10 20 640 480 true",
      "WindowCreateFromImg 0 0 'frame.tga' false",
      "OpenUrl 'http://example.invalid/news' 1",
      "ChangeUrl 'news' 'http://example.invalid/other'",
      "GetRegString 'Software\\Game' 'Path'",
      "MergerPack 'a.kap' 'b.kap'",
      "StartUpdate 'list' '127.0.0.1' 7000",
      "ShowErrorMsg 'title' 'text' 3",
      "ShowMessage 'title' 'text' true",
      "ExecEx 'client.exe' '-a' '.'",
      "ShellExecute 'open' 'readme.txt' '' '.' 1",
      "DrawImg 'bg.tga' 0 0 640 480 0.75",
      "ShowWeb 'news' 10 10 300 200 'http://example.invalid/'",
      "ShowWeb2 'news' 10 10 300 200 'http://example.invalid/' 1",
  };
  // Comparing whole vectors also catches a missing, repeated or reordered call.
  EXPECT_EQ(g_calls, calls);
  // Each text is what keep stored: name, number of results, type and value. The count separates no
  // result from one nil: StopUpdate gives 0 with type nil, whereas a function that pushed nil
  // would give 1.
  const char* results[] = {
      "GetGameStartParams 1 string answer", "GetUpdateStatus 1 number -1",
      "WriteInstallPathToReg 1 boolean true", "UnloadDll 1 number 4294967295",
      "StopUpdate 0 nil nil",              "FileExist 1 boolean true",
      "GetStrWidth 1 number -1",           "Lan 1 string answer",
      "LoadDll 1 number 4294967295",       "GetKeyState 1 boolean true",
      "WindowCreate 1 boolean true",       "WindowCreateFromImg 1 boolean true",
      "GetRegString 1 string answer",      "MergerPack 1 boolean true",
      "ShowErrorMsg 1 number -1",          "ShowMessage 1 boolean true",
      "ExecEx 1 boolean true",
  };
  // Lua arrays start at 1, hence i + 1. Eval puts the Lua type before the value, and the entries
  // are strings, hence the prefix.
  for (size_t i = 0; i < std::size(results); ++i) {
    EXPECT_EQ(Eval(L, "results[" + std::to_string(i + 1) + "]"), std::string("string ") + results[i]);
  }
  // Guards against extra entries, which the loop above would not notice.
  EXPECT_EQ(Eval(L, "#results"), "number " + std::to_string(std::size(results)));
}

struct MappingCase {
  const char* call;      // Lua text of the call
  const char* recorded;  // what the target received
  const char* answer;    // type and value of the result, or "none"
};

// Joins the script host fixture with gtest's parameters, so each case runs with its own fixture
// object.
class AdapterMappingTest : public ScriptHostTest, public ::testing::WithParamInterface<MappingCase> {};

// Runs one call and describes what it answered: "none", or the first result's type and value.
std::string Call(lua_State* L, const std::string& call) {
  // The added return leaves the call's results on the stack, where they can be counted.
  const std::string code = "return " + call;
  // LUA_MULTRET keeps the true number of results; a fixed count of 1 would pad a void function's
  // answer with nil and hide the difference. The stack must be empty on entry, because slot 1 is
  // later taken as the first result.
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    std::string error = lua_tostring(L, -1);
    lua_settop(L, 0);
    return "error " + error;
  }
  std::string answer = "none";
  if (lua_gettop(L) > 0) {
    // Lua's own tostring is needed because lua_tostring gives null for a boolean or nil, and those
    // are answers to be described too.
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    // Slot 1 still holds the original result, so its type is read there, while the converted text
    // is on top. Both are copied before the stack is cleared.
    answer = std::string(luaL_typename(L, 1)) + " " + lua_tostring(L, -1);
  }
  lua_settop(L, 0);
  return answer;
}

// Arguments are matched to parameters from the right. DrawImg takes a text, four ints and a float;
// given ('img', 1, 2), these fall on the last three parameters. 'img' meets an int and becomes 0,
// 1 fills the last int, 2 the float, and the leading text and ints get null and 0. The record is
// "DrawImg null 0 0 0 1 2".
TEST_P(AdapterMappingTest, ArgumentsMapFromTheEnd) {
  g_calls.clear();
  g_nullText = false;
  KaLuaScript* script = LoadText("");
  lua_State* L = script->GetState();
  RegisterAll(L);
  EXPECT_EQ(Call(L, GetParam().call), GetParam().answer);
  // Must follow the call above. The one-element vector also requires that the target ran exactly
  // once.
  EXPECT_EQ(g_calls, std::vector<std::string>{GetParam().recorded});
}

// Some expected values need working out. ShowMessage's 1 is a number, not a boolean, so the flag
// arrives as false. 16777217 has no single-precision form and becomes 16777216. The text 'a\0b'
// stops at its NUL and arrives as 'a'.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AdapterMappingTest,
    ::testing::Values(
        // Fewer arguments than parameters: the last ones take them, the leading ones get zeros.
        MappingCase{"DrawImg('img', 1, 2)", "DrawImg null 0 0 0 1 2", "none"},
        MappingCase{"ShowWeb2(5)", "ShowWeb2 null 0 0 0 0 null 5", "none"},
        MappingCase{"SetFont()", "SetFont 0 0 null", "none"},
        // Surplus leading arguments are ignored.
        MappingCase{"RenderLoadImg('first', 'second')", "RenderLoadImg 'second'", "none"},
        MappingCase{"GetKeyState(true, 'x', 5)", "GetKeyState 5", "boolean true"},
        // A value of another kind arrives as that kind's zero.
        MappingCase{"ShowMessage('a', 'b', 1)", "ShowMessage 'a' 'b' false", "boolean true"},
        MappingCase{"WindowCreate(1, 2, 3, 4, true)", "WindowCreate 1 2 3 4 true", "boolean true"},
        MappingCase{"SetAlphaType('12')", "SetAlphaType 0", "none"},
        MappingCase{"RenderLoadImg(12)", "RenderLoadImg null", "none"},
        MappingCase{"RenderLoadImg({'a'})", "RenderLoadImg null", "none"},
        MappingCase{"SetStrColor(false, 'x', nil)", "SetStrColor 0 0 0", "none"},
        // Numbers: ints truncate toward zero and saturate, floats round to single precision.
        MappingCase{"SetClip(1.9, -1.9, 1e300, -1e300)", "SetClip 1 -1 2147483647 -2147483648", "none"},
        MappingCase{"SetStrColor(0.1, 16777217, -0.5)", "SetStrColor 0.1 1.67772e+07 -0.5", "none"},
        // Results: unsigned and signed keep their values.
        MappingCase{"LoadDll('x')", "LoadDll 'x'", "number 4294967295"},
        MappingCase{"ShowErrorMsg('t', 'm', 0)", "ShowErrorMsg 't' 'm' 0", "number -1"},
        MappingCase{"GetStrWidth('a\\0b')", "GetStrWidth 'a'", "number -1"}),
    // Named by position: the cases hold pointers, which print differently in every process.
    [](const ::testing::TestParamInfo<MappingCase>& info) { return "case" + std::to_string(info.index); });

// A null text must still count as one result: select('#', ...) answers 1, so the script receives a
// real nil and not an empty result list.
TEST_F(ScriptHostTest, NullTextResultReachesTheScriptAsNil) {
  g_calls.clear();
  g_nullText = true;
  KaLuaScript* script = LoadText("");
  RegisterAll(script->GetState());
  EXPECT_EQ(Eval(script->GetState(), "Lan('msg_none')"), "nil nil");
  EXPECT_EQ(Eval(script->GetState(), "select('#', GetGameStartParams())"), "number 1");
  // The flag is global and outlives this test, so it is put back for targets called later.
  g_nullText = false;
}

// A target that answers the text it was given: the argument must still live when it is pushed.
const char* Echo(const char* text) { return text; }

// Echo returns the very pointer it received, so the storage behind the argument has to last until
// the result is pushed. The text is 80 characters, too long for the small buffer inside common
// std::string objects; a copy held in one would be on the heap and gone once destroyed.
TEST_F(ScriptHostTest, TextResultMayPointIntoTheArguments) {
  KaLuaScript* script = LoadText("");
  ScriptRegisterFunction(script->GetState(), "Echo", &Echo);
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "ab";
  EXPECT_EQ(Eval(script->GetState(), "Echo(string.rep('ab', 40))"), "string " + expected);
}

TEST_F(ScriptHostTest, ClosureHoldsTheFullWidthAddress) {
  KaLuaScript* script = LoadText("");
  lua_State* L = script->GetState();
  ScriptPushFunction(L, &Echo);
  ASSERT_TRUE(lua_iscfunction(L, -1));
  // lua_getupvalue pushes the closure's first upvalue, so from here on index -1 is the upvalue and
  // no longer the function.
  ASSERT_NE(lua_getupvalue(L, -1, 1), nullptr);
  // LUA_TUSERDATA means a full userdata, a block owned by Lua; a light userdata would report a
  // different type.
  ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  EXPECT_EQ(lua_objlen(L, -1), sizeof(void*));
  const char* (*stored)(const char*) = nullptr;
  // The block holds the bytes of a function pointer, so they are copied out instead of casting
  // between data and function pointers.
  std::memcpy(&stored, lua_touserdata(L, -1), sizeof stored);
  EXPECT_EQ(stored, &Echo);
  lua_settop(L, 0);
}

}  // namespace
}  // namespace ka_script
