/*
 * Checks that RegisterScriptApi puts the skin's functions into a Lua state as globals, and what
 * they answer when there is little to work with. The first tests look at names, order and closure
 * layout and at registering a second time. The later ones call the functions without a host, or
 * with absent or wrong arguments, and expect a plain zero value instead of a script error. Results
 * are compared as the text that Answer builds from type and value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/script_api_fixture.h"

namespace {

// The skin's functions in the order the launcher has always registered them.
const std::vector<std::string> kExpectedNames = {
    "GetGameStartParams", "RenderLoadImg", "RenderUnloadImg", "FileExist", "SetAlphaType", "SetStrAlign",
    "SetStrColor", "SetFont", "SetStrFont", "DrawImg", "DrawFrame", "DrawFrame2", "DrawStr", "GetStrWidth",
    "GetStrHeight", "SetClip", "GetUpdateStatus", "GetUpdateInfo", "StartUpdate", "StopUpdate", "SetLogServer",
    "StartGame", "StartGame_old", "WindowCreate", "WindowCreateFromImg", "WindowMini", "WindowClose",
    "WindowCenter", "WindowSetPos", "WindowResize", "ExecEx", "GetRegString", "SetRegString",
    "WriteInstallPathToReg", "OnBeginRender", "OnEndRender", "ShowWeb", "ShowWeb2", "ChangeUrl", "HideWeb",
    "ShowMessage", "PostErrorMsg", "ShowErrorMsg", "GetKeyState", "ShellExecute", "OpenUrl", "Lan", "MergerPack",
    "SetVersionPos", "SetVersionStr", "LoadDll", "UnloadDll", "SetAPI1", "SetAPI2", "CallAPI1", "CallAPI2",
    "LoadPlugin", "UnloadPlugin",
};

using ScriptApiRegistration = ScriptApiTest;

TEST_F(ScriptApiRegistration, AllFunctionsAreGlobalClosuresInTheirOrder) {
  // The counts are compared first and end the test when they differ, before the names are read and
  // matched one by one.
  ASSERT_EQ(kExpectedNames.size(), kScriptApiCount);
  std::vector<std::string> names(ScriptApiNames(), ScriptApiNames() + kScriptApiCount);
  EXPECT_EQ(names, kExpectedNames);
  for (const std::string& name : kExpectedNames) {
    // The call itself answers a string, the word "function", so Answer puts that string's own type
    // in front of it.
    EXPECT_EQ(Answer("type(" + name + ")"), "string function") << name;
    EXPECT_EQ(Answer("debug.getinfo(" + name + ").what"), "string C") << name;
    // The one upvalue is a block as wide as the target's address, not a 32-bit word of it.
    lua_getglobal(L, name.c_str());
    // The function is on top of the stack at -1. A successful lua_getupvalue pushes the value
    // above it, which is why the next query has to reach for the function at -2.
    ASSERT_NE(lua_getupvalue(L, -1, 1), nullptr) << name;
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA) << name;
    EXPECT_EQ(lua_objlen(L, -1), sizeof(void (*)())) << name;
    // A null result means there is no second upvalue.
    EXPECT_EQ(lua_getupvalue(L, -2, 2), nullptr) << name;
    lua_settop(L, 0);
  }
}

TEST_F(ScriptApiRegistration, RegisteringAgainReplacesTheGlobalsWithoutError) {
  // Skin code can overwrite the API's globals like any others; one becomes a number here and the
  // other disappears.
  ASSERT_EQ(Run("DrawImg = 5 SetAlphaType = nil"), "");
  RegisterScriptApi(L, &host());
  EXPECT_EQ(Answer("type(DrawImg)"), "string function");
  // Calling the restored function and reading the host's state shows that it is connected again,
  // not merely defined.
  ASSERT_EQ(Run("SetAlphaType(4)"), "");
  EXPECT_EQ(host().list.State().blendMode, 4);
  // Other globals stay.
  ASSERT_EQ(Run("Mine = 1"), "");
  RegisterScriptApi(L, &host());
  EXPECT_EQ(Answer("Mine"), "number 1");
}

TEST_F(ScriptApiRegistration, WithoutAHostTheRendererFunctionsAnswerZeroValues) {
  // This takes the host away from the functions alone. The fixture's host object lives on, so the
  // checks after the loop can show that no call reached it.
  RegisterScriptApi(L, nullptr);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FileExist('x')", "boolean false"},
      {"GetStrWidth('abc')", "number 0"},
      {"GetStrHeight('abc')", "number 0"},
      {"RenderLoadImg('x')", "nil nil"},
      {"DrawImg('x', 0, 0, 10, 10, 1)", "nil nil"},
      {"DrawStr('x', 0, 0, 10, 10, 1)", "nil nil"},
      {"OnBeginRender()", "nil nil"},
      {"OnEndRender()", "nil nil"},
      {"SetFont(0, 12, 'Sans')", "nil nil"},
      {"ShowWeb('w', 0, 0, 10, 10, 'http://x/')", "nil nil"},
      {"WindowCreateFromImg(0, 0, 'shape.tga', false)", "boolean false"},
  };
  // A function that returns nothing also reads as "nil nil", because Answer stores the result in a
  // local first.
  for (const auto& [call, answer] : cases) EXPECT_EQ(Answer(call), answer) << call;
  EXPECT_TRUE(host().web.empty());
  EXPECT_EQ(host().list.GetPos(), 0);
}

TEST_F(ScriptApiRegistration, SystemAndModuleFunctionsWithAbsentOrWrongArgumentsAnswerZeroValues) {
  // Whatever reaches the registry stays in this test's folder.
  const std::filesystem::path config = std::filesystem::current_path() / "config";
  // The environment belongs to the whole process, so the variable is removed again at the end. The
  // loop uses EXPECT, which carries on after a mismatch and still reaches that line.
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Lan()", "string "},
      {"Lan({})", "string "},
      {"GetRegString()", "string "},
      {"GetRegString(1, 2)", "string "},
      {"SetRegString()", "boolean false"},
      {"ExecEx()", "boolean false"},
      {"ShellExecute()", "nil nil"},
      {"OpenUrl()", "nil nil"},
      {"OpenUrl(5, 'x')", "nil nil"},
      {"PostErrorMsg()", "nil nil"},
      // Native modules and plug-ins: addresses are numbers, none without a module.
      {"LoadDll()", "number 0"},
      {"LoadDll('missing.so')", "number 0"},
      {"SetAPI1('f')", "number 0"},
      {"SetAPI2()", "number 0"},
      {"CallAPI1()", "number 0"},
      {"CallAPI2()", "number 0"},
      {"UnloadDll()", "number 0"},
      {"LoadPlugin()", "boolean false"},
      {"UnloadPlugin()", "nil nil"},
  };
  for (const auto& [call, answer] : cases) EXPECT_EQ(Answer(call), answer) << call;
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
