/*
 * Checks how scripts load other scripts through include and require, and how script files are read
 * and released. Tests write small files, run Lua text that loads them, and inspect the globals
 * left behind. The fixture's script keeps two of these: runs, which included files increase, and
 * alerts, which gathers messages sent to _ALERT. File access goes to the file system unless hooks
 * are set; the hook test serves files from a map and counts reads and releases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "ka_script_fixture.h"

namespace ka_script {
namespace {

class IncludeTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before LoadText can create a script in it.
    ScriptHostTest::SetUp();
    // Each message is followed by '|', so the collected text shows how many alerts arrived and
    // where each ended.
    script = LoadText("runs = 0\nfunction _ALERT(m) alerts = (alerts or '') .. m .. '|' end\n");
    ASSERT_NE(script, nullptr);
    L = script->GetState();
  }

  KaLuaScript* script = nullptr;
  lua_State* L = nullptr;
};

TEST_F(IncludeTest, PlainNameIsTriedBeforeTheLuaSuffix) {
  Write("both", "runs = runs + 1; which = 'plain'");
  Write("both.lua", "runs = runs + 1; which = 'suffixed'");
  ASSERT_EQ(RunLua(L, "answer = include('both')"), "");
  EXPECT_EQ(Eval(L, "answer"), "string both");
  EXPECT_EQ(Eval(L, "which"), "string plain");
  // One run proves that the suffixed file was not executed as well.
  EXPECT_EQ(Eval(L, "runs"), "number 1");
}

// Of several results the last one counts, so the table is the answer and not the 1. A chunk
// without results gives the name of the file actually opened, suffix included.
TEST_F(IncludeTest, AnswersTheChunksLastResultOrTheFileName) {
  Write("config.lua", "return 1, {width = 640, title = 'skin'}");
  Write("nothing.lua", "x = 1");
  ASSERT_EQ(RunLua(L, "t = include('config')"), "");
  EXPECT_EQ(Eval(L, "t.width"), "number 640");
  EXPECT_EQ(Eval(L, "t.title"), "string skin");
  EXPECT_EQ(Eval(L, "include('nothing')"), "string nothing.lua");
  // include records nothing in _LOADED.
  EXPECT_EQ(Eval(L, "next(_LOADED)"), "nil nil");
}

TEST_F(IncludeTest, IncludedTwiceRunsTwice) {
  Write("count.lua", "runs = runs + 1");
  ASSERT_EQ(RunLua(L, "include('count') include('count')"), "");
  EXPECT_EQ(Eval(L, "runs"), "number 2");
}

TEST_F(IncludeTest, MissingNameAnswersNilAndTheScriptGoesOn) {
  ASSERT_EQ(RunLua(L, "missing = include('nowhere'); after = true"), "");
  EXPECT_EQ(Eval(L, "missing"), "nil nil");
  EXPECT_EQ(Eval(L, "after"), "boolean true");
}

TEST_F(IncludeTest, SyntaxErrorNamesTheFileNotLuasMessage) {
  Write("bad.lua", "function (");
  // The script sees only a general error with the package and file names; the detail travels
  // separately through _ALERT.
  EXPECT_EQ(RunLua(L, "include('bad')"), "test:1: error loading package `bad' (bad.lua)");
  // Lua's own message went to the script's _ALERT.
  EXPECT_EQ(Eval(L, "alerts"), "string [string \"bad.lua\"]:1: '<name>' expected near '('|");
  // A run-time error of the included file, with no _ALERT: the message goes to standard error.
  Write("boom.lua", "error('boom')");
  ASSERT_EQ(RunLua(L, "_ALERT = nil"), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunLua(L, "include('boom')"), "test:1: error loading package `boom' (boom.lua)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[string \"boom.lua\"]:1: boom\n");
}

// An error inside _ALERT goes to standard error and does not replace the include error, which
// still reaches the caller.
TEST_F(IncludeTest, FailingAlertIsReportedWithoutEndingAnything) {
  Write("bad.lua", "x = = 1");
  ASSERT_EQ(RunLua(L, "function _ALERT(m) error('alert broke') end"), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunLua(L, "include('bad')"), "test:1: error loading package `bad' (bad.lua)");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "test:1: alert broke\n");
}

// include consults _LOADED, which require fills, so all three loads yield the same table and the
// file runs once.
TEST_F(IncludeTest, NameThatRequireLoadedIsNotReadAgain) {
  Write("mod.lua", "runs = runs + 1; return {name = _REQUIREDNAME}");
  ASSERT_EQ(RunLua(L, "LUA_PATH = '?.lua'; m = require('mod')"), "");
  EXPECT_EQ(Eval(L, "m.name"), "string mod");
  EXPECT_EQ(Eval(L, "_REQUIREDNAME"), "nil nil");
  EXPECT_EQ(Eval(L, "_LOADED.mod == m"), "boolean true");
  EXPECT_EQ(Eval(L, "include('mod') == m"), "boolean true");
  EXPECT_EQ(Eval(L, "require('mod') == m"), "boolean true");
  EXPECT_EQ(Eval(L, "runs"), "number 1");
  EXPECT_EQ(RunLua(L, "require('nope')"), "test:1: could not load package `nope' from path `?.lua'");
  Write("broken.lua", "x = = 1");
  // Unlike include, require places Lua's own message inside its error.
  EXPECT_EQ(RunLua(L, "require('broken')"),
            "test:1: error loading package `broken' (broken.lua:1: unexpected symbol near '=')");
}

TEST_F(IncludeTest, ArgumentMustBeAString) {
  EXPECT_EQ(RunLua(L, "include()"), "test:1: bad argument #1 to 'include' (string expected, got no value)");
  EXPECT_EQ(RunLua(L, "include({})"), "test:1: bad argument #1 to 'include' (string expected, got table)");
}

TEST_F(IncludeTest, LoadedTableMustBeATable) {
  // The table is looked up in the registry, so removing the entry there is what triggers the
  // error.
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, "_LOADED");
  EXPECT_EQ(RunLua(L, "include('x')"), "test:1: `_LOADED' is not a table");
}

// Files served from memory, as the launcher serves them from the skin archive.
std::map<std::string, std::string> g_files;
// Counts every attempt, misses included.
int g_reads = 0;
int g_frees = 0;

// The caller owns the returned buffer and gives it back through FreeFromMemory. One extra byte
// holds the terminating NUL and is not part of the size. A miss returns null and leaves size
// unset.
char* ReadFromMemory(const char* name, int32_t* size) {
  ++g_reads;
  auto found = g_files.find(name);
  if (found == g_files.end()) return nullptr;
  char* buffer = static_cast<char*>(std::malloc(found->second.size() + 1));
  std::memcpy(buffer, found->second.c_str(), found->second.size() + 1);
  *size = static_cast<int32_t>(found->second.size());
  return buffer;
}

void FreeFromMemory(char* buffer) {
  ++g_frees;
  std::free(buffer);
}

TEST_F(IncludeTest, HooksServeIncludedFiles) {
  g_files = {{"ui.lua", "return 'from the archive'"}};
  g_reads = g_frees = 0;
  // A different file of the same name on disk shows which source was used.
  Write("ui.lua", "return 'from the disk'");
  KaScriptMgr::SetFileHooks(&ReadFromMemory, &FreeFromMemory);
  ASSERT_EQ(RunLua(L, "answer = include('ui')"), "");
  EXPECT_EQ(Eval(L, "answer"), "string from the archive");
  EXPECT_EQ(g_reads, 2);  // "ui" misses, "ui.lua" is read
  // The miss produced no buffer, so there is just one to release.
  EXPECT_EQ(g_frees, 1);
  // Without hooks the file system serves it again.
  KaScriptMgr::SetFileHooks(nullptr, nullptr);
  // The hooks are set on the class, not on one script, so they have to be cleared or later loads
  // would still use the map.
  EXPECT_EQ(Eval(L, "include('ui')"), "string from the disk");
}

TEST_F(ScriptHostTest, ReadScriptFileThroughTheFileSystem) {
  // The explicit length is needed because the content has a NUL in the middle.
  Write("a.lua", std::string("x\0y", 3));
  int32_t size = -1;
  char* buffer = ReadScriptFile("a.lua", &size);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 3);
  // Reads one byte past the reported size to confirm the terminating NUL.
  EXPECT_EQ(std::string(buffer, 4), std::string("x\0y\0", 4));
  FreeScriptFile(buffer);
  // Presetting -1 shows that a failed read leaves the size untouched.
  size = -1;
  EXPECT_EQ(ReadScriptFile("none.lua", &size), nullptr);
  EXPECT_EQ(size, -1);
  FreeScriptFile(nullptr);
}

}  // namespace
}  // namespace ka_script
