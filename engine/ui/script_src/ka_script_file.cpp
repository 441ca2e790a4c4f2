/*
 * Reads whole script files into NUL-terminated buffers and runs them for "include". A read goes to
 * the installed hook or, without one, through an engine archive, and the release picks its route
 * the same way, so the hooks must not change while a buffer is out. The include function tries its
 * candidate names in turn, keeping the current one in Lua stack slot 3, and runs the first that
 * can be read.
 */
#include "ka_script_file.h"

#include <lua.hpp>
#include <new>

#include "ka_archive.h"
#include "ka_file.h"
#include "ka_lua_compat.h"
#include "ka_settings.h"

namespace ka_script {

namespace {

ScriptReadHook g_readHook = nullptr;
ScriptFreeHook g_freeHook = nullptr;

// The candidates "include" tries, in order.
constexpr const char* kIncludePath = "?;?.lua";

}  // namespace

void kaSetScriptFileHooks(ScriptReadHook read, ScriptFreeHook release) {
  g_readHook = read;
  g_freeHook = release;
}

int32_t kaScriptMaxBytes() { return ka_settings::kScriptMaxBytes; }

char* kaReadScriptArchive(ka_base::KaArchive& archive, int32_t* size) {
  const int32_t length = archive.GetLength();
  if (length < 0 || length > kaScriptMaxBytes()) return nullptr;
  char* buffer = new (std::nothrow) char[static_cast<size_t>(length) + 1];
  if (!buffer) return nullptr;
  // An empty file skips the read and yields a buffer holding just the NUL.
  if (length > 0 && archive.Serialize(buffer, length) != length) {
    delete[] buffer;
    return nullptr;
  }
  buffer[length] = '\0';
  *size = length;
  return buffer;
}

char* ReadScriptFile(const char* name, int32_t* size) {
  // The hook receives the arguments unchecked; the null tests below cover the file system route
  // alone.
  if (g_readHook) return g_readHook(name, size);
  ka_base::KaFile* fs = ka_base::kaGetBaseFileSystem();
  if (!fs || !name || !size) return nullptr;
  ka_base::KaArchive* archive = fs->OpenArchive(name, 0, nullptr);
  if (!archive) return nullptr;
  char* buffer = kaReadScriptArchive(*archive, size);
  fs->ReleaseArchive(archive);
  return buffer;
}

void FreeScriptFile(char* buffer) {
  if (g_freeHook) {
    g_freeHook(buffer);
  } else {
    delete[] buffer;
  }
}

int kaScriptInclude(lua_State* L) {
  const char* name = kaLuaCheckLoaded(L);
  if (lua_toboolean(L, 3)) return 1;
  // Drops the value tested above so that the candidate pushed next lands in slot 3.
  lua_settop(L, 2);

  const char* rest = kIncludePath;
  while ((rest = kaLuaPushCandidate(L, rest, name)) != nullptr) {  // 3: the candidate
    const char* candidate = lua_tostring(L, 3);
    int32_t size = 0;
    char* buffer = ReadScriptFile(candidate, &size);
    if (!buffer) {
      lua_settop(L, 2);
      continue;
    }
    const int status = kaLuaDoBuffer(L, buffer, static_cast<size_t>(size), candidate);
    // Released before the status is examined, because luaL_error does not return and would skip a
    // later release.
    FreeScriptFile(buffer);
    // The chunk's results are on top of the candidate, so with none the candidate is answered.
    if (status == 0) return 1;
    // kaLuaDoBuffer has reported Lua's message and removed it: the candidate is on top.
    return luaL_error(L, "error loading package `%s' (%s)", name, lua_tostring(L, -1));
  }
  lua_pushnil(L);
  return 1;
}

}  // namespace ka_script
