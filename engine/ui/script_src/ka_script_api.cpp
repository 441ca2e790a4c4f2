/*
 * Passes calls on to the Lua C API and leaves stack discipline to the caller. A few do slightly
 * more: a null text becomes nil, a global is looked up by hand through the globals pseudo-index,
 * and popping is expressed as setting a new stack top. Integers travel as Lua numbers.
 */
#include "ka_script_api.h"

#include <lua.hpp>

namespace ka_script {

void ScriptPushString(lua_State* L, const char* text) {
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
}

void ScriptPushInt(lua_State* L, int32_t value) { lua_pushnumber(L, value); }

void ScriptPushBool(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }

void ScriptPushUInt(lua_State* L, uint32_t value) { lua_pushnumber(L, value); }

void ScriptPushBoolean(lua_State* L, int value) { lua_pushboolean(L, value); }

void ScriptPushNumber(lua_State* L, double value) { lua_pushnumber(L, value); }

void ScriptPushCClosure(lua_State* L, ScriptCFunction function, int count) {
  lua_pushcclosure(L, function, count);
}

void* ScriptNewUserData(lua_State* L, size_t size) { return lua_newuserdata(L, size); }

void* ScriptToUserData(lua_State* L, int index) { return lua_touserdata(L, index); }

void ScriptSetTable(lua_State* L, int index) { lua_settable(L, index); }

void ScriptGetGlobal(lua_State* L, const char* name) {
  // The name goes on the stack as the key and lua_gettable replaces it with the value, so the
  // stack grows by one. A metatable on the globals table takes part in the lookup.
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
}

int ScriptGetTop(lua_State* L) { return lua_gettop(L); }

// A negative top counts from the end: popping 2 sets -3, which makes the third value from the top
// the new top.
void ScriptPop(lua_State* L, int count) { lua_settop(L, -count - 1); }

void ScriptCheckStack(lua_State* L, int room, const char* message) { luaL_checkstack(L, room, message); }

int ScriptType(lua_State* L, int index) { return lua_type(L, index); }

int ScriptPCall(lua_State* L, int args, int results, int handler) { return lua_pcall(L, args, results, handler); }

int ScriptIsNumber(lua_State* L, int index) { return lua_isnumber(L, index); }

int ScriptIsString(lua_State* L, int index) { return lua_isstring(L, index); }

const char* ScriptToString(lua_State* L, int index) { return lua_tostring(L, index); }

double ScriptToNumber(lua_State* L, int index) { return lua_tonumber(L, index); }

}  // namespace ka_script
