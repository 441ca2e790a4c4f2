/*
 * Fetches a closure's bound block and sets globals for the adapter templates.
 */
#include "ka_script_adapter.h"

#include <lua.hpp>

namespace ka_script {

const void* ScriptAdapterBlock(lua_State* L, size_t size) {
  const int upvalue = lua_upvalueindex(1);
  // A shorter block would make the adapter's memcpy read past its end.
  if (lua_type(L, upvalue) != LUA_TUSERDATA || lua_objlen(L, upvalue) < size) return nullptr;
  return lua_touserdata(L, upvalue);
}

void ScriptSetGlobalTable(lua_State* L) { lua_settable(L, LUA_GLOBALSINDEX); }

}  // namespace ka_script
