// A running base with the script manager started from its configuration, as the launcher starts
// it, in a private temporary folder that is the current directory; the root logger's lines are
// kept for the test. Also small helpers to run Lua text on a state and read what it left.
#pragma once
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "engine/kalvestra/dlls/base/tests/ka_log_recording_output.h"
#include "engine/kalvestra/dlls/base/tests/ka_test_file_text.h"
#include "ka_base.h"
#include "ka_engine.h"
#include "ka_log.h"
#include "ka_script_adapter.h"
#include "ka_script_mgr.h"
#include "platform/files.h"
#include "platform/temp_dir.h"

namespace ka_script {

// The configuration the launcher gives the base, without its network engine.
inline constexpr const char* kScriptConfig =
    "+[base.log]\n"
    "Console = false\n"
    "File = false\n"
    "[base.engine]\n"
    "Script = \"local,KaScriptMgr\"\n"
    "[script]\n"
    "language = \"lua\"\n"
    "log = \"true\"\n";

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = platform::CurrentDirectory();
    folder = platform::MakeTempDirectory("ka_script_test_");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(platform::SetCurrentDirectory(folder.c_str()));
    ASSERT_TRUE(ka_base::kaBaseInit(kScriptConfig, nullptr, 0)) << ka_base::kaGetLastBaseError();
    output = new ka_base::RecordingOutput("lines");
    ka_base::kaGetBase()->GetLog()->AddOutput(ka_base::SmartPtr<ka_base::KaLogOutput>(output));
    mgr = static_cast<KaScriptMgr*>(ka_base::FindEngine(*ka_base::kaGetBase()->GetEngineList(), "KaScriptMgr"));
    ASSERT_NE(mgr, nullptr);
  }
  void TearDown() override {
    KaScriptMgr::SetFileHooks(nullptr, nullptr);
    ka_base::kaBaseRelease();
    platform::SetCurrentDirectory(previous.c_str());
    EXPECT_TRUE(platform::RemoveTree(folder));
  }

  // Every root log line so far, and then none.
  std::vector<std::string> TakeLines() {
    std::vector<std::string> lines;
    lines.swap(output->lines);
    return lines;
  }

  static void Write(const std::string& name, const std::string& bytes) { ka_base::WriteWholeFile(name, bytes); }

  // A script loaded and run from text, failing the test when it does not load.
  KaLuaScript* LoadText(const std::string& text) {
    ka_base::WriteWholeFile("loaded.lua", text);
    KaLuaScript* script = mgr->LoadScriptFile("loaded.lua", false);
    EXPECT_NE(script, nullptr);
    if (script) script->Run();
    return script;
  }

  KaScriptMgr* mgr = nullptr;
  ka_base::RecordingOutput* output = nullptr;  // owned by the root logger
  std::string previous;
  std::string folder;
};

// Runs Lua text on the state in protected mode: "" when it ran, else the error message. The
// stack is left as it was.
inline std::string RunLua(lua_State* L, const std::string& text) {
  const int top = lua_gettop(L);
  std::string error;
  if (luaL_loadbuffer(L, text.data(), text.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    error = message ? message : "(not a string)";
  }
  lua_settop(L, top);
  return error;
}

// The value of a Lua expression as text (tostring), with its type name in front: "number 5".
inline std::string Eval(lua_State* L, const std::string& expression) {
  const int top = lua_gettop(L);
  std::string code = "return type(" + expression + ") .. ' ' .. tostring(" + expression + ")";
  std::string answer;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=eval") == 0 && lua_pcall(L, 0, 1, 0) == 0) {
    answer = lua_tostring(L, -1);
  } else {
    const char* message = lua_tostring(L, -1);
    answer = std::string("error ") + (message ? message : "?");
  }
  lua_settop(L, top);
  return answer;
}

}  // namespace ka_script
