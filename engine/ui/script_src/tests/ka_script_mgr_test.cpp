/*
 * Takes the script manager through startup, loading from a file or a stream, running, error
 * reporting and shutdown, and checks the globals a new script state offers. The fixture supplies a
 * manager started by a running base; a test that needs another configuration creates its own and
 * deletes it. A deferred load only compiles: native functions are then registered on the script's
 * state, and Run executes the chunk. A load with true as its last argument compiles and runs in
 * one step and reports errors differently. Log checks go through TakeLines, which empties the
 * record, so each one sees only the lines since the previous call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ka_ini.h"
#include "engine/kalvestra/dlls/base/tests/ka_runtime_fixture.h"
#include "ka_script_fixture.h"

namespace ka_script {
namespace {

using Lines = std::vector<std::string>;

// Shared by the whole process and changed by CountCall, so a test that counts must set it to 0
// first.
int g_calls = 0;
int CountCall(int step) {
  g_calls += step;
  return g_calls;
}

TEST_F(ScriptHostTest, EngineStartsFromTheConfigurationByClassName) {
  EXPECT_STREQ(mgr->GetName(), "KaScriptMgr");
  // The fixture's configuration puts its values in quotes and the startup cases below do not; both
  // forms must be read alike.
  EXPECT_EQ(mgr->GetLanguage(), KaScriptMgr::kLanguageLua);
  EXPECT_TRUE(mgr->GetLogFlag());
  EXPECT_TRUE(mgr->Reserved(nullptr, nullptr));
}

// One configuration and what Startup must make of it: its answer, the exact text in the error
// buffer ("" on success) and the log flag afterwards.
struct StartupCase {
  const char* config;
  bool ok;
  const char* error;
  bool log;
};

// Needs no running base: Startup is called directly on a new engine with a parsed configuration.
class ScriptStartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(ScriptStartupTest, ReadsTheScriptSection) {
  ka_base::KaIni ini;
  ASSERT_TRUE(ini.LoadFromBuffer(GetParam().config));
  KaScriptMgr* engine = new KaScriptMgr();
  // Zeroed, because a successful Startup is compared with "" and need not write to the buffer at
  // all.
  char error[ka_base::KaEngine::kErrorSize] = {};
  EXPECT_EQ(engine->Startup(&ini, error, sizeof error), GetParam().ok);
  EXPECT_STREQ(error, GetParam().error);
  EXPECT_EQ(engine->GetLanguage(), GetParam().ok ? KaScriptMgr::kLanguageLua : KaScriptMgr::kLanguageNone);
  EXPECT_EQ(engine->GetLogFlag(), GetParam().log);
  delete engine;
}

// The language name must match exactly, case included: "Lua" and "lua5" are unknown types, while a
// missing section or key is a read error. The last case sets log = true and still expects a clear
// flag, so a refused startup does not take the flag over.
INSTANTIATE_TEST_SUITE_P(
    Configurations, ScriptStartupTest,
    ::testing::Values(StartupCase{"[script]\nlanguage = lua\nlog = true\n", true, "", true},
                      StartupCase{"[script]\nlanguage = lua\n", true, "", false},
                      StartupCase{"[script]\nlanguage = Lua\n", false, "KaScriptMgr Init Failed: Unknown Script Type\n",
                                  false},
                      StartupCase{"[script]\nlanguage = lua5\n", false,
                                  "KaScriptMgr Init Failed: Unknown Script Type\n", false},
                      StartupCase{"[other]\nlanguage = lua\n", false, "KaScriptMgr Init Failed: Read Ini Error\n", false},
                      StartupCase{"[script]\nlog = true\n", false, "KaScriptMgr Init Failed: Read Ini Error\n", false}),
    // Named by position: the cases hold pointers, which print differently in every process.
    [](const ::testing::TestParamInfo<StartupCase>& info) { return "case" + std::to_string(info.index); });

TEST(ScriptStartup, ErrorTextIsBoundedByTheGivenSize) {
  ka_base::KaIni ini;
  ASSERT_TRUE(ini.LoadFromBuffer("[script]\nlanguage = js\n"));
  KaScriptMgr* engine = new KaScriptMgr();
  char error[12];
  // The filler makes stray writes visible. Startup is told 8 of the 12 bytes, so 7 characters and
  // the terminator fit, and index 9 must still hold 'x'.
  std::memset(error, 'x', sizeof error);
  EXPECT_FALSE(engine->Startup(&ini, error, 8));
  EXPECT_STREQ(error, "KaScrip");
  EXPECT_EQ(error[9], 'x');
  delete engine;
}

TEST_F(ScriptHostTest, DeferredLoadThenRegistrationThenRun) {
  Write("skin.lua", "calls = CountCall(2) + CountCall(3)\n");
  g_calls = 0;
  KaLuaScript* script = mgr->LoadScriptFile("skin.lua", false);
  ASSERT_NE(script, nullptr);
  EXPECT_STREQ(script->GetName(), "skin.lua");
  EXPECT_TRUE(script->IsPending());
  EXPECT_EQ(g_calls, 0);  // compiled only
  // Has to come between load and run: the chunk calls CountCall as a global, which is nil until it
  // is registered.
  ScriptRegisterFunction(script->GetState(), "CountCall", &CountCall);
  script->Run();
  EXPECT_EQ(g_calls, 5);
  // The calls return the running total, 2 and then 2 + 3 = 5, so the script's sum is 7 while
  // g_calls ends at 5.
  EXPECT_EQ(Eval(script->GetState(), "calls"), "number 7");
  // A clean run leaves nothing on the stack: the host reads null there.
  EXPECT_EQ(lua_gettop(script->GetState()), 0);
  // The chunk runs once.
  script->Run();
  // A second execution would have raised the count to 10.
  EXPECT_EQ(g_calls, 5);
  EXPECT_TRUE(TakeLines().empty());
  mgr->ReleaseScript(script);
}

TEST_F(ScriptHostTest, ErrorOfTheMainChunkIsLoggedAndLeftOnTheStack) {
  Write("skin.lua", "x = 1\nerror('no window')\n");
  KaLuaScript* script = mgr->LoadScriptFile("skin.lua", false);
  ASSERT_NE(script, nullptr);
  script->Run();
  EXPECT_EQ(TakeLines(), Lines{"Execute script error : [string \"?\"]:2: no window\n"});
  // Run leaves the message on the stack after logging it, so a host can tell a failed run from a
  // clean one by looking at the top.
  ASSERT_EQ(lua_gettop(script->GetState()), 1);
  EXPECT_STREQ(lua_tostring(script->GetState(), -1), "[string \"?\"]:2: no window");
  // A call of an undefined global, and an error object that is not a string.
  script = LoadText("local t = nil\nStartup()\n");
  EXPECT_EQ(TakeLines(), Lines{"Execute script error : [string \"?\"]:2: attempt to call global 'Startup' (a nil value)\n"});
  script = LoadText("error({})\n");
  EXPECT_EQ(TakeLines(), Lines{"Execute script error : (error object is not a string)\n"});
}

// Run logs errors of the main chunk, but a function called later through ScriptPCall only returns
// a nonzero status and leaves the message on the stack. The caller has to read and pop it; nothing
// reaches the log.
TEST_F(ScriptHostTest, ErrorOfACalledFunctionComesBackFromTheProtectedCall) {
  KaLuaScript* script = LoadText("function GetFontSize()\n  return 12\nend\nfunction Startup(w)\n  local t = w.x\nend\n");
  lua_State* L = script->GetState();
  ScriptGetGlobal(L, "GetFontSize");
  ASSERT_EQ(ScriptPCall(L, 0, 1, 0), 0);
  EXPECT_EQ(ScriptToNumber(L, -1), 12);
  ScriptPop(L, 1);
  ScriptGetGlobal(L, "Startup");
  ASSERT_NE(ScriptPCall(L, 0, 0, 0), 0);
  EXPECT_STREQ(ScriptToString(L, -1), "[string \"?\"]:5: attempt to index local 'w' (a nil value)");
  ScriptPop(L, 1);
  EXPECT_EQ(ScriptGetTop(L), 0);
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(ScriptHostTest, SyntaxErrorFailsTheLoadWithPathAndMessage) {
  Write("broken.lua", "function f(\n");
  // Loaded directly and not with LoadText, which fails the test when a load gives null.
  EXPECT_EQ(mgr->LoadScriptFile("broken.lua", false), nullptr);
  EXPECT_EQ(TakeLines(), Lines{"Script [broken.lua] loaded error: invalid script : [string \"?\"]:2: <name> or "
                               "'...' expected near '<eof>'\n"});
  // Run at once: Lua reports the error itself, and the log line has no message to show.
  EXPECT_EQ(mgr->LoadScriptFile("broken.lua", true), nullptr);
  EXPECT_EQ(TakeLines(), Lines{"Script [broken.lua] loaded error: invalid script : \n"});
  EXPECT_EQ(mgr->LoadScriptFile("missing.lua", false), nullptr);
  Lines lines = TakeLines();
  ASSERT_FALSE(lines.empty());
  // Only the last line is compared, since the file system may log the missing file before the
  // manager logs the failed load.
  EXPECT_EQ(lines.back(), "Script [missing.lua] loaded error: invalid script\n");
}

// With an immediate run, an error goes to the script's global _ALERT function instead of the log
// or the stack. The second Load works on the same state, so it finds the _ALERT that the first
// text defined; 13 is the byte length of the new text.
TEST_F(ScriptHostTest, LoadRunNowRunsAndReportsToAlert) {
  const std::string text = "seen = nil\nfunction _ALERT(m) seen = m end\n";
  ka_base::BytesArchive ok(text);
  KaLuaScript* script = mgr->LoadScript(&ok, "inline", true);
  ASSERT_NE(script, nullptr);
  EXPECT_FALSE(script->IsPending());
  // The script text names the chunk, so messages show its first line.
  EXPECT_FALSE(script->Load("error('late')", 13, true));
  EXPECT_EQ(Eval(script->GetState(), "seen"), "string [string \"error('late')\"]:1: late");
  EXPECT_EQ(lua_gettop(script->GetState()), 0);
  EXPECT_TRUE(TakeLines().empty());
}

// When _ALERT itself raises an error, that second message is written to stderr and Load still
// returns false. The message names the chunk that defined _ALERT, not the one that raised 'first';
// the dots stand for what follows its first line.
TEST_F(ScriptHostTest, FailingAlertDoesNotEndTheProcess) {
  const std::string text = "function _ALERT(m) error('alert broke') end\n";
  ka_base::BytesArchive archive(text);
  KaLuaScript* script = mgr->LoadScript(&archive, "alerting", true);
  ASSERT_NE(script, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(script->Load("error('first')", 14, true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[string \"function _ALERT(m) error('alert broke') end...\"]:1: alert broke\n");
  EXPECT_EQ(lua_gettop(script->GetState()), 0);
}

TEST_F(ScriptHostTest, LoadScriptFromAStream) {
  const std::string text = "answer = 42";
  ka_base::BytesArchive archive(text);
  const std::string longName(200, 'n');
  KaLuaScript* script = mgr->LoadScript(&archive, longName.c_str(), false);
  ASSERT_NE(script, nullptr);
  // The script keeps at most 127 characters of its name; the rest of the 200 is cut off.
  EXPECT_EQ(std::string(script->GetName()), std::string(127, 'n'));
  script->Run();
  EXPECT_EQ(Eval(script->GetState(), "answer"), "number 42");

  ka_base::BytesArchive broken("x = = 1");
  EXPECT_EQ(mgr->LoadScript(&broken, "broken", false), nullptr);
  // Unlike a deferred load from a file, a failed load from a stream logs no Lua message after
  // "invalid script".
  EXPECT_EQ(TakeLines(), Lines{"Script [broken] loaded error: invalid script\n"});
  // A null stream is the one load failure here that throws, with a string literal as the
  // exception, instead of returning null.
  EXPECT_THROW(mgr->LoadScript(nullptr, "none", false), const char*);
}

// A stream that claims another length than its bytes have.
class ClaimingArchive : public ka_base::BytesArchive {
 public:
  ClaimingArchive(const char* text, int32_t claimed) : BytesArchive(text), m_claimed(claimed) {}
  int32_t GetLength() const override { return m_claimed; }

 private:
  int32_t m_claimed;
};

TEST_F(ScriptHostTest, StreamWhoseLengthIsWrongIsRefused) {
  // Longer than what it delivers, unknown, beyond the largest script.
  for (int32_t claimed : {6, 50, -1, kaScriptMaxBytes() + 1}) {
    // The text has 5 bytes, so a claim of 6 is the smallest one that is too long.
    ClaimingArchive archive("x = 1", claimed);
    EXPECT_EQ(mgr->LoadScript(&archive, "short", false), nullptr) << claimed;
    EXPECT_EQ(TakeLines(), Lines{"Script [short] loaded error: invalid script\n"});
  }
  // Shorter: only the claimed bytes are the script.
  ClaimingArchive archive("y = 1 x = 2", 5);
  KaLuaScript* script = mgr->LoadScript(&archive, "cut", false);
  ASSERT_NE(script, nullptr);
  script->Run();
  EXPECT_EQ(Eval(script->GetState(), "y"), "number 1");
  // The claimed 5 bytes are "y = 1"; the assignment to x lies behind them and is never compiled.
  EXPECT_EQ(Eval(script->GetState(), "x"), "nil nil");
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(ScriptHostTest, EmptyScriptLoadsAndRuns) {
  Write("empty.lua", "");
  KaLuaScript* script = mgr->LoadScriptFile("empty.lua", false);
  ASSERT_NE(script, nullptr);
  script->Run();
  EXPECT_EQ(lua_gettop(script->GetState()), 0);
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(ScriptHostTest, ShutdownDeletesHeldScriptsAndLogsItsLine) {
  Write("a.lua", "");
  mgr->LoadScriptFile("a.lua", false);
  mgr->LoadScriptFile("a.lua", true);
  // Releasing null is accepted and logs nothing, as the single line expected after Shutdown shows.
  mgr->ReleaseScript(nullptr);
  // Neither script was released, so the manager still holds both and deletes them here; pointers
  // to them are dead from now on.
  mgr->Shutdown();
  EXPECT_EQ(TakeLines(), Lines{"script engine shutdown Ok\n"});
  // Nothing is left for the base's own shutdown to delete twice.
  mgr->Shutdown();
  EXPECT_EQ(TakeLines(), Lines{"script engine shutdown Ok\n"});
}

TEST_F(ScriptHostTest, WithoutTheLogFlagFailedLoadsAreSilent) {
  ka_base::KaIni ini;
  ASSERT_TRUE(ini.LoadFromBuffer("[script]\nlanguage = lua\n"));
  KaScriptMgr* quiet = new KaScriptMgr();
  // Startup accepts a null error buffer of size 0.
  ASSERT_TRUE(quiet->Startup(&ini, nullptr, 0));
  Write("broken.lua", "end");
  EXPECT_EQ(quiet->LoadScriptFile("broken.lua", false), nullptr);
  EXPECT_EQ(quiet->LoadScriptFile("missing.lua", false), nullptr);
  TakeLines();  // the file system's own line about the missing file
  ka_base::BytesArchive archive("end");
  EXPECT_EQ(quiet->LoadScript(&archive, "broken", false), nullptr);
  quiet->Shutdown();
  // The shutdown line does not depend on the log flag.
  EXPECT_EQ(TakeLines(), Lines{"script engine shutdown Ok\n"});
  delete quiet;
}

TEST_F(ScriptHostTest, NoLanguageRefusesEveryLoad) {
  KaScriptMgr* idle = new KaScriptMgr();  // never started
  // No a.lua exists, yet not even the file system's line about a missing file appears: the load is
  // refused before the file is looked for.
  EXPECT_EQ(idle->LoadScriptFile("a.lua", false), nullptr);
  ka_base::BytesArchive archive("");
  EXPECT_EQ(idle->LoadScript(&archive, "a", false), nullptr);
  EXPECT_TRUE(TakeLines().empty());  // the log flag is clear too
  delete idle;
}

TEST_F(ScriptHostTest, FixedSetOfLibraries) {
  KaLuaScript* script = LoadText("");
  lua_State* L = script->GetState();
  for (const char* present : {"coroutine", "io", "os", "string", "math", "table", "ext", "_G", "_LOADED"}) {
    // Eval puts the type of its expression in front, and type() returns a string, so the answer
    // "string table" means that the global is a table.
    EXPECT_EQ(Eval(L, std::string("type(") + present + ")"), "string table") << present;
  }
  for (const char* function : {"require", "include", "coroutine.create", "io.open", "os.time", "string.format",
                               "math.floor", "table.insert", "ext.ad", "print", "pcall",
                               "string.gfind", "table.getn", "math.mod", "gcinfo"}) {
    EXPECT_EQ(Eval(L, std::string("type(") + function + ")"), "string function") << function;
  }
  // No debug library, no package library with its native loader and C searchers.
  for (const char* absent : {"debug", "package", "loadlib", "module"}) {
    EXPECT_EQ(Eval(L, absent), "nil nil") << absent;
  }
  // _LOADED exists but is empty, so a script cannot reach a library through it that is not a
  // global.
  EXPECT_EQ(Eval(L, "next(_LOADED)"), "nil nil");
}

}  // namespace
}  // namespace ka_script
