// Arbitrary bytes as a script chunk: compiled and run the way include runs a file, on a state
// with the script host's libraries, then every result read into script values (tables with
// cycles and deep nesting included). Files, raw memory and native calls are taken away from the
// state first, and memory and instructions are bounded, so that only the host's own code can fail.
// Precompiled chunks are left out: Lua 5.1 does not verify bytecode, so a crafted one breaks the
// interpreter itself, which is not what this target looks for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <lua.hpp>

#include "ka_lua_compat.h"
#include "ka_script_value.h"

namespace {

constexpr size_t kMemoryBudget = 32 << 20;
constexpr int kInstructionBudget = 200000;

struct Budget {
  size_t used = 0;
};

void* BoundedAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
  auto* budget = static_cast<Budget*>(ud);
  if (newSize == 0) {
    budget->used -= oldSize;
    std::free(block);
    return nullptr;
  }
  if (newSize > oldSize && budget->used + (newSize - oldSize) > kMemoryBudget) return nullptr;
  void* grown = std::realloc(block, newSize);
  if (grown) budget->used += newSize - oldSize;
  return grown;
}

void StopLongRuns(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget spent"); }

int Silent(lua_State*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == LUA_SIGNATURE[0]) return 0;
  Budget budget;
  lua_State* L = lua_newstate(BoundedAlloc, &budget);
  if (!L) return 0;
  if (ka_script::kaLuaOpenLibraries(L)) {
    for (const char* name : {"io", "os", "ext", "require", "include", "dofile", "loadfile"}) {
      lua_pushnil(L);
      lua_setglobal(L, name);
    }
    lua_register(L, "_ALERT", Silent);
    lua_sethook(L, StopLongRuns, LUA_MASKCOUNT, kInstructionBudget);
    if (ka_script::kaLuaDoBuffer(L, reinterpret_cast<const char*>(data), size, "=fuzz") == 0) {
      for (int i = 1; i <= lua_gettop(L); ++i) {
        ka_script::ScriptValue value;
        ka_script::GetScriptArg(L, i, &value);
      }
    }
  }
  lua_close(L);
  return 0;
}
