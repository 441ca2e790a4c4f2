#include "ka_lua_compat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>

#include "ka_script_ext.h"
#include "ka_script_file.h"

namespace ka_script {

namespace {

constexpr const char* kLoadedKey = "_LOADED";
constexpr const char* kRequiredNameKey = "_REQUIREDNAME";
constexpr const char* kDefaultPath = "?;?.lua";

// Pushes the path "require" searches: the global LUA_PATH, else the environment's, else the
// default.
void PushRequirePath(lua_State* L) {
  lua_getglobal(L, "LUA_PATH");
  if (lua_type(L, -1) == LUA_TSTRING) return;
  lua_pop(L, 1);
  const char* path = std::getenv("LUA_PATH");
  lua_pushstring(L, path ? path : kDefaultPath);
}

int Require(lua_State* L) {
  const char* name = kaLuaCheckLoaded(L);
  if (lua_toboolean(L, 3)) return 1;
  lua_settop(L, 2);

  PushRequirePath(L);  // 3: kept on the stack while its pieces are used
  const char* rest = lua_tostring(L, 3);
  int status = LUA_ERRFILE;
  while (status == LUA_ERRFILE) {
    lua_settop(L, 3);
    rest = kaLuaPushCandidate(L, rest, name);  // 4
    if (!rest) break;
    status = luaL_loadfile(L, lua_tostring(L, 4));  // 5: the chunk or its message
  }
  if (status == LUA_ERRFILE) {
    return luaL_error(L, "could not load package `%s' from path `%s'", name, lua_tostring(L, 3));
  }
  if (status != 0) return luaL_error(L, "error loading package `%s' (%s)", name, lua_tostring(L, -1));

  // The chunk runs with _REQUIREDNAME naming it; the previous value comes back afterwards.
  lua_getglobal(L, kRequiredNameKey);
  lua_insert(L, -2);
  lua_pushvalue(L, 1);
  lua_setglobal(L, kRequiredNameKey);
  lua_call(L, 0, 1);
  lua_insert(L, -2);
  lua_setglobal(L, kRequiredNameKey);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, -2);
  lua_rawset(L, 2);
  return 1;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

int OpenAll(lua_State* L) {
  OpenLibrary(L, luaopen_base, "");  // also "coroutine"
  lua_register(L, "require", Require);
  lua_register(L, "include", kaScriptInclude);
  OpenLibrary(L, luaopen_io, LUA_IOLIBNAME);
  OpenLibrary(L, luaopen_os, LUA_OSLIBNAME);
  OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
  OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
  OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
  OpenLibrary(L, luaopen_ext, "ext");
  // Lua 5.1 records every library it opens among the loaded names; scripts start, as under 5.0,
  // with none, so that "include" and "require" of a file named like a library still read it.
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kLoadedKey);
  lua_setglobal(L, kLoadedKey);
  return 0;
}

// Hands the message on top of the stack to the script's _ALERT, else to standard error, and pops
// it.
void Alert(lua_State* L) {
  if (lua_checkstack(L, 2)) {
    lua_pushstring(L, "_ALERT");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, -2);
      if (lua_pcall(L, 1, 0, 0) != 0) {
        std::fprintf(stderr, "%s\n", kaLuaErrorText(L));
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
      return;
    }
    lua_pop(L, 1);
  }
  std::fprintf(stderr, "%s\n", kaLuaErrorText(L));
  lua_pop(L, 1);
}

}  // namespace

bool kaLuaOpenLibraries(lua_State* L) { return lua_cpcall(L, OpenAll, nullptr) == 0; }

int kaLuaDoBuffer(lua_State* L, const char* buffer, size_t size, const char* name) {
  int status = luaL_loadbuffer(L, buffer, size, name);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status != 0) Alert(L);
  return status;
}

void kaLuaPushLoaded(lua_State* L) { lua_getfield(L, LUA_REGISTRYINDEX, kLoadedKey); }

const char* kaLuaCheckLoaded(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  kaLuaPushLoaded(L);
  if (!lua_istable(L, 2)) luaL_error(L, "`_LOADED' is not a table");
  lua_pushvalue(L, 1);
  lua_rawget(L, 2);
  return name;
}

const char* kaLuaPushCandidate(lua_State* L, const char* path, const char* name) {
  while (*path == ';') ++path;
  if (*path == '\0') return nullptr;
  const char* end = std::strchr(path, ';');
  if (!end) end = path + std::strlen(path);
  lua_pushlstring(L, path, static_cast<size_t>(end - path));
  luaL_gsub(L, lua_tostring(L, -1), "?", name);
  lua_remove(L, -2);
  return end;
}

const char* kaLuaErrorText(lua_State* L) {
  if (lua_gettop(L) < 1) return "";
  const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
  return text ? text : "(error object is not a string)";
}

}  // namespace ka_script
