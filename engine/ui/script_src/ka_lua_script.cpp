/*
 * Each script owns one Lua state, and Load either runs a chunk at once through kaLuaDoBuffer or
 * leaves it compiled on the stack for Run.
 */
#include "ka_lua_script.h"

#include <cstring>
#include <lua.hpp>

#include "ka_log.h"
#include "ka_lua_compat.h"

namespace ka_script {

KaScript::KaScript() : m_node(this) {}

KaScript::~KaScript() { m_node.Remove(); }

void KaScript::SetName(const char* name) {
  // Zeroing first keeps the name terminated, since strncpy adds no NUL when it copies all 127
  // characters.
  std::memset(m_name, 0, sizeof m_name);
  if (name) std::strncpy(m_name, name, kNameSize - 1);
}

KaLuaScript::KaLuaScript() : m_state(luaL_newstate()) {
  if (m_state && !kaLuaOpenLibraries(m_state)) {
    lua_close(m_state);
    m_state = nullptr;
  }
}

KaLuaScript::~KaLuaScript() {
  if (m_state) lua_close(m_state);
}

bool KaLuaScript::Load(const char* buffer, int32_t length, bool runNow) {
  if (!m_state || !buffer || length < 0) return false;
  const size_t size = static_cast<size_t>(length);
  if (runNow) return kaLuaDoBuffer(m_state, buffer, size, buffer) == 0;
  m_pending = true;
  return luaL_loadbuffer(m_state, buffer, size, nullptr) == 0;
}

void KaLuaScript::Run() {
  if (!m_pending) return;
  // Cleared before the call, so a nested Run from the script returns at once.
  m_pending = false;
  if (lua_gettop(m_state) < 1) return;
  if (lua_pcall(m_state, 0, 0, 0) != 0) {
    ka_base::KaLog::Error(ka_base::GetEngineLog(), "Execute script error : %s\n", kaLuaErrorText(m_state));
  }
}

}  // namespace ka_script
